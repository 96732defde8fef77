// The wire formats the game, the rules and the ranking server share, defined
// once: the 18-byte score record (layout, size and its 24-character text),
// the limit on a replay.cgi body and the four paths under the server's
// address. Header-only, so the server and the headless rules take it without
// linking the game.
//
// The record, all numbers little-endian:
//   name (8 bytes, zero-padded)  score (int32)  frameCount (uint32)
//   character (1 byte)  mode (1 byte)
// It travels in the URL-safe Base64 alphabet: 24 characters, no padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t SCORE_RECORD_SIZE = 18;
constexpr size_t SCORE_RECORD_TEXT_SIZE = 24;
constexpr size_t PLAYER_NAME_MAX = 8;
constexpr size_t RECORD_NAME_AT = 0;
constexpr size_t RECORD_SCORE_AT = 8;
constexpr size_t RECORD_FRAME_COUNT_AT = 12;
constexpr size_t RECORD_CHARACTER_AT = 16;
constexpr size_t RECORD_MODE_AT = 17;

// A replay.cgi body: the record, then the replay.
constexpr size_t REPLAY_BODY_MAX = 16 * 1024;

constexpr const char RANKING_PATH[] = "/product/qz41/ranking.cgi";
constexpr const char REGISTER_PATH[] = "/product/qz41/register.cgi";
constexpr const char REPLAY_PATH[] = "/product/qz41/replay.cgi";
// A ranked game's ticket (core/ticket.h).
constexpr const char TICKET_PATH[] = "/product/qz41/ticket.cgi";

struct ScoreRecord {
    char name[PLAYER_NAME_MAX + 1] = {};  // zero-terminated
    int32_t score = 0;
    uint32_t frameCount = 0;
    uint8_t character = 0;  // 0 Ivo, 1 Pellar
    uint8_t mode = 0;       // 0 Standard, 1 Respect
};

using PackedScoreRecord = std::array<uint8_t, SCORE_RECORD_SIZE>;

namespace score_record_detail {

inline uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void WriteLe32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = uint8_t(v >> (8 * k));
}

inline int DigitValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace score_record_detail

// The record's bytes; a name is cut at 8 bytes, or at its first zero.
inline PackedScoreRecord PackScoreRecord(const ScoreRecord& record) {
    using namespace score_record_detail;
    PackedScoreRecord bytes{};
    for (size_t i = 0; i < PLAYER_NAME_MAX && record.name[i] != 0; ++i) {
        bytes[RECORD_NAME_AT + i] = uint8_t(record.name[i]);
    }
    WriteLe32(bytes.data() + RECORD_SCORE_AT, static_cast<uint32_t>(record.score));
    WriteLe32(bytes.data() + RECORD_FRAME_COUNT_AT, record.frameCount);
    bytes[RECORD_CHARACTER_AT] = record.character;
    bytes[RECORD_MODE_AT] = record.mode;
    return bytes;
}

// The fields of 18 bytes as they stand: nothing is checked here (the server's
// decoder judges a name, a score and the two small fields).
inline ScoreRecord UnpackScoreRecord(const uint8_t* bytes) {
    using namespace score_record_detail;
    ScoreRecord record;
    for (size_t i = 0; i < PLAYER_NAME_MAX && bytes[RECORD_NAME_AT + i] != 0; ++i) {
        record.name[i] = static_cast<char>(bytes[RECORD_NAME_AT + i]);
    }
    record.score = static_cast<int32_t>(ReadLe32(bytes + RECORD_SCORE_AT));
    record.frameCount = ReadLe32(bytes + RECORD_FRAME_COUNT_AT);
    record.character = bytes[RECORD_CHARACTER_AT];
    record.mode = bytes[RECORD_MODE_AT];
    return record;
}

// The 24 characters of the URL-safe alphabet; they go into a query unescaped.
inline std::string ScoreRecordText(const uint8_t* bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve(SCORE_RECORD_TEXT_SIZE);
    for (size_t i = 0; i < SCORE_RECORD_SIZE; i += 3) {
        const uint32_t bits = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text += alphabet[(bits >> shift) & 63u];
    }
    return text;
}

// 24 digits of 6 bits are exactly 18 bytes, so there is no padding and no
// spare bits: every accepted text has one record and vice versa. False for
// any other length or a character outside the alphabet; out is then untouched.
inline bool ScoreRecordFromText(std::string_view text, PackedScoreRecord& out) {
    using namespace score_record_detail;
    if (text.size() != SCORE_RECORD_TEXT_SIZE) return false;
    PackedScoreRecord bytes{};
    for (size_t group = 0; group < SCORE_RECORD_TEXT_SIZE / 4; ++group) {
        uint32_t bits = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int v = DigitValue(static_cast<unsigned char>(text[group * 4 + k]));
            if (v < 0) return false;
            bits = bits << 6 | uint32_t(v);
        }
        bytes[group * 3 + 0] = uint8_t(bits >> 16);
        bytes[group * 3 + 1] = uint8_t(bits >> 8);
        bytes[group * 3 + 2] = uint8_t(bits);
    }
    out = bytes;
    return true;
}
