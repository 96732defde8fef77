/*
 * Fetches the two online top-ten lists, fills them into entries and formats their lines for the
 * title screen. CTitle::FetchRankings zeroes one buffer per list, asks for both lists in one call,
 * fills its rankings from the answers, and sets rankingReached from the same answers. When the
 * server was not reached, the scores kept on this computer are read instead. Parsing and validity
 * both require each answer to begin with "1", so either list failing clears both.
 */
#include "front/ranking.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "core/text_fields.h"
#include "front/title.h"
#include "platform/http.h"

// Uses the same agent name and CA file as the ranking fetch, then leaves the fetching to
// HttpFetch.
int HttpGet(const char* url, char* out, int capacity) {
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    return HttpFetch(url, options, out, capacity);
}

void ParseRankingAnswers(const char* answerStandard, const char* answerRespect,
                         RankingEntry lists[RANKING_LISTS][RANKING_ENTRIES]) {
    for (int list = 0; list < RANKING_LISTS; ++list) {
        for (int k = 0; k < RANKING_ENTRIES; ++k) lists[list][k] = RankingEntry{};
    }
    if (answerStandard[0] != '1' || answerRespect[0] != '1') return;

    const std::vector<std::string> lines[RANKING_LISTS] = {SplitText(answerStandard, "\n"),
                                                           SplitText(answerRespect, "\n")};
    // Both lists take the same number of lines. For example, answers of 11 and 7 lines give n = 7,
    // and entries 7 to 9 of both lists stay cleared.
    size_t n = RANKING_ENTRIES;
    for (const auto& l : lines) n = std::min(n, l.size());

    for (size_t i = 0; i < n; ++i) {
        for (int list = 0; list < RANKING_LISTS; ++list) {
            const std::vector<std::string> fields = SplitText(lines[list][i], ",");
            if (fields.size() < 4) continue;  // e.g. the empty piece after a final line feed
            RankingEntry& entry = lists[list][i];
            entry.name = fields[1];
            entry.score = DecimalValue(fields[2]);
            entry.character = DecimalValue(fields[3]);
        }
    }
}

void CTitle::FetchRankings() {
    static char answers[RANKING_LISTS][HTTP_BUFFER_SIZE];
    std::string urls[RANKING_LISTS];
    HttpRequest requests[RANKING_LISTS];
    for (int list = 0; list < RANKING_LISTS; ++list) {
        // The buffers are static, so without this zeroing an answer that keeps nothing would still
        // read as the previous call's text.
        std::memset(answers[list], 0, sizeof answers[list]);
        // The mode number is the list's index, matching the order ParseRankingAnswers reads: list
        // 0 is the standard list.
        urls[list] = settings.rankingServer + "/product/qz41/ranking.cgi?mode=" + std::to_string(list);
        // The request holds only the c_str pointer, so urls must outlive HttpFetchAll.
        requests[list] = HttpRequest{urls[list].c_str(), answers[list], HTTP_BUFFER_SIZE, 0};
    }
    // Both lists at once under one deadline: the page waits for the slower
    // of the two, and never longer than one request's time limit.
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    HttpFetchAll(requests, RANKING_LISTS, options);
    ParseRankingAnswers(answers[0], answers[1], rankings);
    rankingReached = RankingAnswersValid(answers[0], answers[1]);
    if (!rankingReached) localScores = ReadLocalScores();
}

const char* CharacterName(int32_t character) {
    switch (character) {
    case 0: return "Ivo";
    case 1: return "Pellar";
    default: return "?";
    }
}

bool RankingAnswersValid(const char* answerStandard, const char* answerRespect) {
    return answerStandard[0] == '1' && answerRespect[0] == '1';
}

int FormatLocalScoreLine(char* out, size_t capacity, int rank, const LocalScore* entry) {
    if (entry == nullptr) return std::snprintf(out, capacity, "%2d", rank);
    // The day whole (YYYY-MM-DD) in a column of its own: a day of this
    // computer's own scores needs no owner.
    return std::snprintf(out, capacity, "%2d %10s %06d %s", rank, entry->date, static_cast<int>(entry->score),
                         CharacterName(entry->character));
}

int FormatRankingLine(char* out, size_t capacity, int rank, const RankingEntry& entry) {
    // A place nobody holds is left blank, not filled with zeros.
    if (entry.name.empty() && entry.score == 0 && entry.character == 0) return std::snprintf(out, capacity, "%2d", rank);
    // %8s pads a short name but never cuts a long one. The returned length is the whole line's,
    // even when capacity cut it.
    return std::snprintf(out, capacity, "%2d %8s %06d %s", rank, entry.name.c_str(),
                         static_cast<int>(entry.score), CharacterName(entry.character));
}
