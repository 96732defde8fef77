// What this computer remembers of the daily deal: the days the player
// played it in a row (the streak) and which of today's deals are used up.
// One small file beside the other player files (daily.txt), written whole
// and atomically, read strictly: anything else in it is not the file, and
// the game starts again from nothing rather than guess.
//
//   KVD1
//   last YYYY-MM-DD       the last day a daily game was finished
//   streak N              days in a row up to that day (1..99999)
//   played M M            the modes finished on that day (0, 1 or both)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr const char* kDailyFileName = "daily.txt";
constexpr int kDailyModes = 2;

// The UTC day of a moment, "YYYY-MM-DD"; and the days since 1970-01-01 of
// such a text (false for anything that is not a real date in that form).
std::string UtcDate(int64_t seconds);
bool UtcDayNumber(std::string_view date, int64_t& day);
// Seconds until the next UTC midnight, when the next deal comes (1..86400).
int64_t SecondsToNextDeal(int64_t seconds);

struct DailyRecord {
    std::string last;  // "" when no daily game was ever finished here
    int streak = 0;
    bool played[kDailyModes] = {};
};

bool ParseDailyRecord(std::string_view text, DailyRecord& out);
std::string DailyRecordText(const DailyRecord& record);
// The record after a daily game of mode was finished on today.
DailyRecord AfterDailyGame(const DailyRecord& record, const std::string& today, int mode);
// The streak as it stands on today: the record's while its last day is
// today or yesterday, else none.
int StreakOn(const DailyRecord& record, const std::string& today);
// Whether today's deal of mode was already finished here.
bool PlayedOn(const DailyRecord& record, const std::string& today, int mode);

// The process's record: read from the player's data folder at first use,
// written back when a daily game is finished.
const DailyRecord& LocalDailyRecord();
void NoteDailyGameFinished(const std::string& today, int mode);
// Tests: forget what was read, so the file is read again.
void ForgetLocalDailyRecord();
