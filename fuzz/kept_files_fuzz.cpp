// scores.txt and remembered.txt of any content: decoding never fails, every
// list comes out in order and within its ten places with sane values, and
// what is decoded survives being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/remembered.h"
#include "core/local_scores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const LocalScores scores = DecodeLocalScores(text);
    for (int mode = 0; mode < LOCAL_SCORE_MODES; ++mode) {
        if (scores.count[mode] < 0 || scores.count[mode] > LOCAL_SCORE_ENTRIES) std::abort();
        for (int k = 0; k < scores.count[mode]; ++k) {
            const LocalScore& e = scores.entries[mode][k];
            if (e.score <= 0 || (e.character != 0 && e.character != 1)) std::abort();
            if (k > 0 && scores.entries[mode][k - 1].score < e.score) std::abort();
        }
    }
    const std::string written = EncodeLocalScores(scores);
    if (EncodeLocalScores(DecodeLocalScores(written)) != written) std::abort();

    const Remembered remembered = DecodeRemembered(text);
    if ((remembered.character != 0 && remembered.character != 1) || (remembered.mode != 0 && remembered.mode != 1))
        std::abort();
    if (remembered.hasWindow && (remembered.windowWidth <= 0 || remembered.windowHeight <= 0)) std::abort();
    const std::string again = EncodeRemembered(remembered);
    if (EncodeRemembered(DecodeRemembered(again)) != again) std::abort();
    return 0;
}
