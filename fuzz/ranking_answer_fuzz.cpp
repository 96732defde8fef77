// Two ranking answers from an untrusted server: parsing must never read past
// them, and every line they can produce must fit the drawing buffer whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front/ranking.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first zero byte (or the middle) divides the input into the two answers,
    // each kept as the 4096-byte answer buffer would keep it.
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(data, 0, size);
    const size_t cut = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size / 2;
    std::string answers[2] = {std::string(bytes, cut),
                              std::string(bytes + cut + (zero ? 1 : 0), size - cut - (zero ? 1 : 0))};
    for (std::string& answer : answers) {
        if (answer.size() > HTTP_BUFFER_SIZE - 1) answer.resize(HTTP_BUFFER_SIZE - 1);
    }

    RankingEntry lists[RANKING_LISTS][RANKING_ENTRIES];
    ParseRankingAnswers(answers[0].c_str(), answers[1].c_str(), lists);

    char line[RANKING_LINE_CAPACITY];
    for (int list = 0; list < RANKING_LISTS; ++list) {
        for (int k = 0; k < RANKING_ENTRIES; ++k) {
            const int length = FormatRankingLine(line, sizeof line, k + 1, lists[list][k]);
            if (length < 0 || static_cast<size_t>(length) >= sizeof line) std::abort();
            if (lists[list][k].name.size() > answers[list].size()) std::abort();
        }
    }
    return 0;
}
