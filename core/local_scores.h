// The player's own top ten of each mode, kept on this computer whether or not
// a ranking server is ever reached: score, character and the day of the game.
// A text file in the player's data folder, one "mode score character date"
// line per entry, written whole and atomically.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* LOCAL_SCORES_PATH = "scores.txt";
constexpr int LOCAL_SCORE_MODES = 2;
constexpr int LOCAL_SCORE_ENTRIES = 10;

struct LocalScore {
    int32_t score = 0;
    int32_t character = 0;  // 0 Ivo, 1 Pellar
    char date[11] = "";     // YYYY-MM-DD, local time
};

struct LocalScores {
    LocalScore entries[LOCAL_SCORE_MODES][LOCAL_SCORE_ENTRIES];
    int count[LOCAL_SCORE_MODES] = {0, 0};  // places filled, from the top
};

// Puts a game's score in its place: higher scores first, and among equal
// scores the earlier game first, so a tie never pushes an older entry down.
// Returns the place (0 for the top) or -1 when it does not make the ten;
// scores of 0 or less are never listed.
int AddLocalScore(LocalScores& scores, int mode, int32_t score, int character, const char* date);

std::string EncodeLocalScores(const LocalScores& scores);
// Lines that do not read as an entry are skipped, and each mode's list is put
// in order and cut to ten, so a hand-edited or damaged file never stops the
// game or shows garbage.
LocalScores DecodeLocalScores(const std::string& text);

// The date of a calendar time (seconds since the epoch) in local time.
std::string LocalDate(int64_t seconds);

LocalScores ReadLocalScores();
bool WriteLocalScores(const LocalScores& scores);
// A finished game: adds its score, dated by the calendar clock, and writes
// the file. Returns the place it took, or -1.
int RecordLocalScore(int mode, int32_t score, int character);
