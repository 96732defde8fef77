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

#include "core/base64.h"
#include "core/little_endian.h"
#include "core/player_name.h"

constexpr size_t SCORE_RECORD_SIZE = 18;
constexpr size_t SCORE_RECORD_TEXT_SIZE = 24;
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


// The record's bytes; a name is cut at 8 bytes, or at its first zero.
inline PackedScoreRecord PackScoreRecord(const ScoreRecord& record) {
    PackedScoreRecord bytes{};
    for (size_t i = 0; i < PLAYER_NAME_MAX && record.name[i] != 0; ++i) {
        bytes[RECORD_NAME_AT + i] = uint8_t(record.name[i]);
    }
    PutLittleEndian(bytes.data() + RECORD_SCORE_AT, static_cast<uint32_t>(record.score), 4);
    PutLittleEndian(bytes.data() + RECORD_FRAME_COUNT_AT, record.frameCount, 4);
    bytes[RECORD_CHARACTER_AT] = record.character;
    bytes[RECORD_MODE_AT] = record.mode;
    return bytes;
}

// The fields of 18 bytes as they stand: nothing is checked here (the server's
// decoder judges a name, a score and the two small fields).
inline ScoreRecord UnpackScoreRecord(const uint8_t* bytes) {
    ScoreRecord record;
    for (size_t i = 0; i < PLAYER_NAME_MAX && bytes[RECORD_NAME_AT + i] != 0; ++i) {
        record.name[i] = static_cast<char>(bytes[RECORD_NAME_AT + i]);
    }
    record.score = static_cast<int32_t>(GetLittleEndian(bytes + RECORD_SCORE_AT, 4));
    record.frameCount = static_cast<uint32_t>(GetLittleEndian(bytes + RECORD_FRAME_COUNT_AT, 4));
    record.character = bytes[RECORD_CHARACTER_AT];
    record.mode = bytes[RECORD_MODE_AT];
    return record;
}

// The 24 characters of the URL-safe alphabet; they go into a query unescaped.
inline std::string ScoreRecordText(const uint8_t* bytes) { return Base64Encode(bytes, SCORE_RECORD_SIZE, BASE64_URL); }

// 24 digits of 6 bits are exactly 18 bytes, so there is no padding and no
// spare bits: every accepted text has one record and vice versa. False for
// any other length or a character outside the alphabet; out is then untouched.
inline bool ScoreRecordFromText(std::string_view text, PackedScoreRecord& out) {
    if (text.size() != SCORE_RECORD_TEXT_SIZE) return false;
    PackedScoreRecord bytes{};
    size_t size = 0;
    if (!Base64Decode(text, bytes.data(), bytes.size(), size, BASE64_URL) || size != SCORE_RECORD_SIZE) return false;
    out = bytes;
    return true;
}
