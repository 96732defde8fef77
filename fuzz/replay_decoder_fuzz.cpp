// The replay decoder on arbitrary bytes, as the ranking server receives them.
// The checksum is put right before decoding, so the fuzzer gets past it into
// the header and events. Whatever the decoder accepts must be within every
// limit and must encode back to exactly the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "play/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    if (size >= 4) {
        const uint32_t crc = Crc32(bytes.data(), size - 4);
        for (int k = 0; k < 4; ++k) bytes[size - 4 + k] = static_cast<unsigned char>(crc >> (8 * k));
    }
    Replay replay;
    if (DecodeReplay(bytes.data(), bytes.size(), replay) != ReplayError::None) return 0;

    if (size > REPLAY_MAX_BYTES) std::abort();
    if (replay.mode > 1 || replay.character > 1) std::abort();
    if (replay.playFrames < 1 || replay.playFrames > REPLAY_PLAY_FRAMES) std::abort();
    if (replay.events.size() > size_t(REPLAY_MAX_EVENTS)) std::abort();
    int previous = -1;
    int rights = 0;
    for (const ReplayEvent& e : replay.events) {
        if (e.frame < previous || e.frame >= replay.playFrames) std::abort();
        previous = e.frame;
        if (e.kind == REPLAY_LEFT && (e.column < 0 || e.column > 17 || e.row < 0 || e.row > 17)) std::abort();
        if (e.kind == REPLAY_RIGHT && ++rights > 1) std::abort();
    }
    std::vector<unsigned char> again;
    EncodeReplay(replay, again);
    if (again != bytes) std::abort();
    return 0;
}
