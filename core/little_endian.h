// Whole numbers as little-endian bytes, the one byte order of every file and
// wire format the game, the rules and the server share (save.dat, replays,
// score records, tickets). Header-only, so the server takes it as it is.
#pragma once

#include <cstdint>

// The low `bytes` bytes of value at `at`, least significant first (1..8).
inline void PutLittleEndian(uint8_t* at, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<uint8_t>(value >> (8 * k));
}

// `bytes` bytes at `at` read least significant first (1..8).
inline uint64_t GetLittleEndian(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = value << 8 | at[k];
    return value;
}
