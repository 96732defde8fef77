// The 18-byte score record the game sends to register.cgi, and its
// 24-character URL-safe Base64 form. Kept apart from the server so the
// decoder can be fuzzed and tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScoreRecordSize = 18;
constexpr int kScoreRecordTextSize = 24;
constexpr int kPlayerNameMax = 8;

struct ScoreRecord {
    char name[kPlayerNameMax + 1] = {};  // 1..8 of [0-9a-zA-Z], zero-terminated
    int32_t score = 0;                    // never negative once decoded
    uint32_t frameCount = 0;
    uint8_t character = 0;                // 0 Ivo, 1 Pellar
    uint8_t mode = 0;                     // 0 Standard, 1 Respect
};

enum class RecordError {
    None,
    Length,     // not exactly 24 characters
    Alphabet,   // a character outside A-Z a-z 0-9 - _
    Name,       // not 1..8 letters/digits followed by zero bytes
    Score,      // negative
    Character,  // not 0 or 1
    Mode,       // not 0 or 1
};

// Decodes the URL-safe text into a record. Everything the game cannot have
// sent is refused; out is written only when the result is RecordError::None.
RecordError DecodeScoreRecord(std::string_view text, ScoreRecord& out);

// The record as the 18 bytes laid out for the wire (little-endian numbers).
std::array<uint8_t, kScoreRecordSize> PackScoreRecord(const ScoreRecord& record);

// The record in the same URL-safe form the game sends.
std::string EncodeScoreRecord(const ScoreRecord& record);

// True for the bytes a player name may hold.
bool IsNameByte(unsigned char c);

const char* DescribeRecordError(RecordError error);
