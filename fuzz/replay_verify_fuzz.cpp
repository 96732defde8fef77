// The whole verification of a registration body (record + replay) on
// arbitrary bytes, re-play included, with the replay's checksum put right so
// that accepted replays are common. A re-play never runs past one game.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "play/replay.h"
#include "rules/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> body(data, data + size);
    if (size >= SCORE_RECORD_SIZE + 4) {
        const uint32_t crc = Crc32(body.data() + SCORE_RECORD_SIZE, size - SCORE_RECORD_SIZE - 4);
        for (int k = 0; k < 4; ++k) body[size - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
    }
    const Verification v = VerifyScoreBody(body.data(), body.size());
    if (v.outcome.frames > REPLAY_MAX_FRAMES) std::abort();
    if (v.verdict == Verdict::Verified) {
        if (!v.outcome.ended || v.outcome.abandoned || v.outcome.unreadEvents) std::abort();
    }
    return 0;
}
