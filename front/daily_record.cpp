/*
 * Keeps the daily-deal streak record in one small text file. It converts between seconds, UTC day
 * numbers and "YYYY-MM-DD" text, parses and writes the record strictly, and works out the record
 * that follows a finished game. LocalDailyRecord reads the file into process state the first time
 * it is called. NoteDailyGameFinished updates that state and writes it back whole.
 * ForgetLocalDailyRecord clears the state so the next LocalDailyRecord call reads the file again.
 */
#include "front/daily_record.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "core/paths.h"
#include "platform/files.h"

namespace {

// Five digits at most, which is why the parser only accepts "streak " lines of 8 to 12 characters.
constexpr int kMaxStreak = 99999;
// The file is a few dozen bytes; anything much longer is not it.
constexpr size_t kMaxFileBytes = 256;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Counts the year from March, so a leap day falls at a year's end. For the epoch, y becomes
    // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 × 146097 + 135080 − 719468 gives 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: 146097 is the number of days in 400 years, and 719468 moves day 0
// to the start of the March-based era.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// Rounds toward negative infinity where plain division truncates. FloorDiv(−1, 86400) is −1, not
// 0, so UtcDate(−1) falls on the day before the epoch.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Does not check bounds: each caller first makes sure that from + count fits inside text.
bool Digits(std::string_view text, size_t from, size_t count, int64_t& value) {
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The next "\n"-ended line, or false.
bool NextLine(std::string_view& text, std::string_view& line) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return false;
    line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return true;
}

// An empty or malformed date on either side gives false, so a record that was never written starts
// a new streak.
bool YesterdayOf(const std::string& last, const std::string& today) {
    int64_t a = 0, b = 0;
    return UtcDayNumber(last, a) && UtcDayNumber(today, b) && a + 1 == b;
}

// Set before the file is read, so a missing or rejected file is not read again on every call.
bool loaded = false;
DailyRecord local;

std::string FilePath() { return PlayerDataFile(kDailyFileName); }

}  // namespace

std::string UtcDate(int64_t seconds) {
    int64_t y;
    int m, d;
    CivilFromDays(FloorDiv(seconds, 86400), y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(y), m, d);
    return text;
}

bool UtcDayNumber(std::string_view date, int64_t& day) {
    int64_t y, m, d;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !Digits(date, 0, 4, y) || !Digits(date, 5, 2, m) ||
        !Digits(date, 8, 2, d) || m < 1 || m > 12 || d < 1) {
        return false;
    }
    // Month and day have only been range-checked (day 1..99). The round trip below rejects days
    // that do not exist: a 30th of February comes back as a March date and fails.
    const int64_t n = DaysFromCivil(y, int(m), int(d));
    // A day past the month's end would roll into the next month.
    int64_t y2;
    int m2, d2;
    CivilFromDays(n, y2, m2, d2);
    if (y2 != y || m2 != m || d2 != d) return false;
    day = n;
    return true;
}

// Always 1..86400: at a midnight the full 86400 remain, and one second before it 1 remains.
int64_t SecondsToNextDeal(int64_t seconds) { return 86400 - (seconds - FloorDiv(seconds, 86400) * 86400); }

bool ParseDailyRecord(std::string_view text, DailyRecord& out) {
    std::string_view line;
    // A file longer than kMaxFileBytes, or one without a leading "KVD1" line, is rejected before
    // any field is read.
    if (text.size() > kMaxFileBytes || !NextLine(text, line) || line != "KVD1") return false;
    DailyRecord record;
    int64_t day = 0, streak = 0;
    // Fills a local record, so out is left untouched on every path that returns false.
    if (!NextLine(text, line) || line.substr(0, 5) != "last " || !UtcDayNumber(line.substr(5), day)) return false;
    record.last = std::string(line.substr(5));
    // Rejecting a leading '0' keeps one spelling for each number. With the length limits, this
    // allows 1 to 5 digits.
    if (!NextLine(text, line) || line.size() < 8 || line.size() > 12 || line.substr(0, 7) != "streak " ||
        line[7] == '0' || !Digits(line, 7, line.size() - 7, streak) || streak < 1 || streak > kMaxStreak) {
        return false;
    }
    record.streak = int(streak);
    // "played" and one or two distinct modes, in order.
    if (!NextLine(text, line) || !text.empty()) return false;
    if (line == "played 0") record.played[0] = true;
    else if (line == "played 1") record.played[1] = true;
    else if (line == "played 0 1") record.played[0] = record.played[1] = true;
    else return false;
    out = record;
    return true;
}

// Writes the same line format that ParseDailyRecord reads, in the same order, so written output
// can be parsed back.
std::string DailyRecordText(const DailyRecord& record) {
    std::string text = "KVD1\nlast " + record.last + "\nstreak " + std::to_string(record.streak) + "\nplayed";
    for (int m = 0; m < kDailyModes; ++m) {
        if (record.played[m]) text += " " + std::to_string(m);
    }
    return text + "\n";
}

DailyRecord AfterDailyGame(const DailyRecord& record, const std::string& today, int mode) {
    DailyRecord next;
    next.last = today;
    // A second game on the same day keeps the streak and that day's played flags. A new day starts
    // with no modes played.
    if (record.last == today) {
        next = record;
    } else {
        // Only a game on the day right after last extends the streak; a gap or an empty last
        // restarts it at 1.
        next.streak = YesterdayOf(record.last, today) ? record.streak + 1 : 1;
    }
    if (next.streak > kMaxStreak) next.streak = kMaxStreak;
    // Guards a copied same-day record whose streak is 0 or out of range.
    if (next.streak < 1) next.streak = 1;
    // Any mode other than 1 is stored in slot 0, and PlayedOn reads it the same way.
    next.played[mode == 1 ? 1 : 0] = true;
    return next;
}

int StreakOn(const DailyRecord& record, const std::string& today) {
    // Yesterday's streak still counts, so it shows before today's game is played.
    if (record.last == today || YesterdayOf(record.last, today)) return record.streak;
    return 0;
}

bool PlayedOn(const DailyRecord& record, const std::string& today, int mode) {
    return record.last == today && record.played[mode == 1 ? 1 : 0];
}

const DailyRecord& LocalDailyRecord() {
    if (!loaded) {
        loaded = true;
        local = DailyRecord{};
        const std::string path = FilePath();
        if (!path.empty()) {
            std::ifstream in(path, std::ios::binary);
            std::string text;
            char chunk[kMaxFileBytes + 1];
            // Reads one byte past the limit, so an oversized file gives more than kMaxFileBytes
            // bytes and the parser rejects it. A missing file reads 0 bytes and leaves the default
            // record.
            in.read(chunk, sizeof chunk);
            text.assign(chunk, size_t(in.gcount()));
            DailyRecord read;
            if (ParseDailyRecord(text, read)) local = read;
        }
    }
    return local;
}

void NoteDailyGameFinished(const std::string& today, int mode) {
    // The in-memory record changes even when there is no path or the folder cannot be made, so
    // this run still counts the game.
    local = AfterDailyGame(LocalDailyRecord(), today, mode);
    const std::string path = FilePath();
    if (path.empty() || !EnsurePlayerDataFolder()) return;
    const std::string text = DailyRecordText(local);
    WriteFileAtomic(path.c_str(), text.data(), text.size());
}

void ForgetLocalDailyRecord() {
    loaded = false;
    local = DailyRecord{};
}
