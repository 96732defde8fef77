/*
 * Each mode's top ten is kept in a LocalScores record. AddLocalScore is the only place entries are
 * ranked, so decoding a file and recording a game both pass through it and get the same ordering
 * and cut. RecordLocalScore reads scores.txt, adds the new score and writes the file back only
 * when the score places.
 */
#include "core/local_scores.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/line_file.h"
#include "platform/local_date.h"
#include "platform/platform.h"
#include "platform/seams.h"

namespace {

// Far more than twenty lines need; a bigger file is not ours.
constexpr int64_t kMaxFileSize = 16384;

// The cast cannot lose value as long as the callers' bounds stay within int32 range, which they do
// here.
bool ReadInt(const std::string& word, long long low, long long high, int32_t* out) {
    long long value = 0;
    if (!ReadWholeNumber(word, low, high, value)) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Only the YYYY-MM-DD shape is checked. A value such as 2000-99-99 passes.
bool IsDate(const std::string& word) {
    if (word.size() != 10 || word[4] != '-' || word[7] != '-') return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (i != 4 && i != 7 && (word[i] < '0' || word[i] > '9')) return false;
    return true;
}

}  // namespace

int AddLocalScore(LocalScores& scores, int mode, int32_t score, int character, const char* date) {
    if (mode < 0 || mode >= LOCAL_SCORE_MODES || score <= 0) return -1;
    LocalScore* list = scores.entries[mode];
    int& count = scores.count[mode];
    int place = 0;
    while (place < count && list[place].score >= score) ++place;
    if (place >= LOCAL_SCORE_ENTRIES) return -1;
    // When the list is full, shifting starts from the last slot, so the tenth entry is overwritten
    // and dropped. When there is room, the list grows by one slot.
    const int last = count < LOCAL_SCORE_ENTRIES ? count : LOCAL_SCORE_ENTRIES - 1;
    for (int k = last; k > place; --k) list[k] = list[k - 1];
    LocalScore& entry = list[place];
    entry.score = score;
    // Any character other than 1 is stored as 0, and a date of the wrong shape is stored as empty.
    entry.character = character == 1 ? 1 : 0;
    std::snprintf(entry.date, sizeof entry.date, "%s", date != nullptr && IsDate(date) ? date : "");
    if (count < LOCAL_SCORE_ENTRIES) ++count;
    return place;
}

std::string EncodeLocalScores(const LocalScores& scores) {
    std::string text;
    char line[64];
    for (int mode = 0; mode < LOCAL_SCORE_MODES; ++mode) {
        for (int k = 0; k < scores.count[mode] && k < LOCAL_SCORE_ENTRIES; ++k) {
            const LocalScore& e = scores.entries[mode][k];
            std::snprintf(line, sizeof line, "%d %d %d %s\n", mode, static_cast<int>(e.score),
                          static_cast<int>(e.character), e.date[0] ? e.date : "-");
            text += line;
        }
    }
    return text;
}

LocalScores DecodeLocalScores(const std::string& text) {
    LocalScores scores;
    ForEachLineOfWords(text, [&scores](const std::vector<std::string>& words) {
        // mode score character date
        if (words.size() != 4) return;
        const std::string& date = words[3];
        int32_t m = 0, s = 0, c = 0;
        // The range checks reject a bad mode, a score below 1 or a character other than 0 or 1
        // before anything is stored. Without them AddLocalScore would receive out-of-range values.
        if (!ReadInt(words[0], 0, LOCAL_SCORE_MODES - 1, &m) || !ReadInt(words[1], 1, INT32_MAX, &s) ||
            !ReadInt(words[2], 0, 1, &c) || !(date == "-" || IsDate(date)))
            return;
        // Equal scores keep the file's order, which is the order they came in.
        AddLocalScore(scores, m, s, c, date == "-" ? "" : date.c_str());
    });
    return scores;
}

std::string LocalDate(int64_t seconds) {
    int year = 0, month = 0, day = 0;
    // When the calendar date cannot be worked out the result is "", and AddLocalScore then records
    // the entry undated.
    if (!LocalCalendarDate(seconds, &year, &month, &day)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

LocalScores ReadLocalScores() {
    return DecodeLocalScores(ReadPlayerTextFile(LOCAL_SCORES_PATH, kMaxFileSize));
}

bool WriteLocalScores(const LocalScores& scores) {
    return WritePlayerTextFile(LOCAL_SCORES_PATH, EncodeLocalScores(scores));
}

int RecordLocalScore(int mode, int32_t score, int character) {
    LocalScores scores = ReadLocalScores();
    const int place = AddLocalScore(scores, mode, score, character, LocalDate(CalendarTimeSeconds()).c_str());
    // The file is written only when the score placed, and a failed write is not reported: the
    // place is returned either way.
    if (place >= 0) WriteLocalScores(scores);
    return place;
}
