// The online ranking: the game's one HTTP GET, the two top-ten lists and how
// one of their lines reads on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_fields.h"

// Every answer goes into a zero-filled buffer of this size; at most size - 1
// bytes of it are kept, so the buffer always reads as a terminated text.
constexpr int HTTP_BUFFER_SIZE = 4096;

constexpr int RANKING_LISTS = 2;     // one per GameMode
constexpr int RANKING_ENTRIES = 10;  // lines per list

struct RankingEntry {
    std::string name;       // as the server sent it
    int32_t score = 0;
    int32_t character = 0;  // 0 Ivo, 1 Pellar; anything else has no name
};

// Blocking GET of url with our product code as the agent name. Copies the body
// (whatever the status) into out from its start and returns the number of
// bytes kept; out[result] is 0. Nothing kept (0) when the server is down.
int HttpGet(const char* url, char* out, int capacity);

// Fills both lists from two answers (list 0 from answerStandard). Both are
// cleared first; they stay cleared unless both answers begin with "1". The
// lists take the first n lines of their answer, n being the smaller line count
// of the two answers and at most 10. A line with fewer than four
// comma-separated fields leaves its entry cleared.
void ParseRankingAnswers(const char* answerStandard, const char* answerRespect,
                         RankingEntry lists[RANKING_LISTS][RANKING_ENTRIES]);

// True when both answers are ranking lists (begin with "1"): the server was
// reached and answered as one.
bool RankingAnswersValid(const char* answerStandard, const char* answerRespect);
struct LocalScore;
// A line of the top ten kept on this computer, "%2d %10s %06d %s": rank, the
// day (YYYY-MM-DD), score and character; nullptr gives an empty place (just
// its number).
int FormatLocalScoreLine(char* out, size_t capacity, int rank, const LocalScore* entry);
// "Ivo", "Pellar", or "?" for a value that is neither.
const char* CharacterName(int32_t character);

// Longest line FormatRankingLine can produce for a name the ranking parser can
// hold (a name is cut from one answer buffer), plus its terminator.
constexpr size_t RANKING_LINE_CAPACITY = HTTP_BUFFER_SIZE + 64;

// Writes "%2d %8s %06d %s" of rank, name, score and character name into out
// (an empty entry, nobody's place, is just "%2d" of the rank)
// (never past capacity; always terminated when capacity > 0). Returns the
// length the whole line has.
int FormatRankingLine(char* out, size_t capacity, int rank, const RankingEntry& entry);
