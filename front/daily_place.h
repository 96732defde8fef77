// A daily game's place in its day's list, from lists.cgi, asked in the
// background once the game is verified: "#3 of 211", and the id of its
// kept replay, which the share link watches.
#pragma once

#include <string>
#include <string_view>

constexpr const char kListsPath[] = "/product/qz41/lists.cgi";
// Where the ranking server serves the browser build (its "Play now").
constexpr const char kPlayFolderPath[] = "/product/qz41/play/";
constexpr size_t kReplayIdMax = 32;

struct ListPlace {
    int place = 0;  // from 1
    int total = 0;
    std::string id;  // the kept replay's id: 1..32 of [A-Za-z0-9_-]
};

// Reads the "total" line and the "you" line for name; false for anything
// that is not such an answer, or one without a place for name.
bool ParseListPlace(std::string_view answer, const std::string& name, ListPlace& out);
std::string DailyListAddress(const std::string& rankingServer, int mode, const std::string& date,
                             const std::string& name);
// The browser build playing a kept replay: PLAY_FOLDER/?watch=ID.
std::string WatchAddress(const std::string& rankingServer, const std::string& id);

// Every frame while the place is wanted: starts a request when none is under
// way (after no answer, not again for a few seconds) and takes in answers.
void AskForDailyPlace(int mode, const std::string& date);
bool DailyPlaceKnown();
const ListPlace& DailyPlace();
// A new game: its place is not known yet.
void ForgetDailyPlace();
