#include "server/record.h"

#include <cstring>

namespace {

const char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int DigitValue(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

uint32_t ReadLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

}  // namespace

bool IsNameByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

RecordError DecodeScoreRecord(std::string_view text, ScoreRecord& out) {
    if (text.size() != kScoreRecordTextSize) return RecordError::Length;

    // 24 digits of 6 bits are exactly 18 bytes, so there is no padding and
    // no spare bits: every accepted text has one record and vice versa.
    uint8_t bytes[kScoreRecordSize];
    for (int group = 0; group < kScoreRecordTextSize / 4; ++group) {
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            int v = DigitValue(static_cast<unsigned char>(text[group * 4 + k]));
            if (v < 0) return RecordError::Alphabet;
            bits = bits << 6 | uint32_t(v);
        }
        bytes[group * 3 + 0] = uint8_t(bits >> 16);
        bytes[group * 3 + 1] = uint8_t(bits >> 8);
        bytes[group * 3 + 2] = uint8_t(bits);
    }

    int nameLength = 0;
    while (nameLength < kPlayerNameMax && bytes[nameLength] != 0) {
        if (!IsNameByte(bytes[nameLength])) return RecordError::Name;
        ++nameLength;
    }
    if (nameLength == 0) return RecordError::Name;
    for (int i = nameLength; i < kPlayerNameMax; ++i) {
        if (bytes[i] != 0) return RecordError::Name;
    }

    int32_t score = static_cast<int32_t>(ReadLe32(bytes + 8));
    if (score < 0) return RecordError::Score;
    if (bytes[16] > 1) return RecordError::Character;
    if (bytes[17] > 1) return RecordError::Mode;

    ScoreRecord record;
    std::memcpy(record.name, bytes, size_t(nameLength));
    record.name[nameLength] = 0;
    record.score = score;
    record.frameCount = ReadLe32(bytes + 12);
    record.character = bytes[16];
    record.mode = bytes[17];
    out = record;
    return RecordError::None;
}

std::array<uint8_t, kScoreRecordSize> PackScoreRecord(const ScoreRecord& record) {
    std::array<uint8_t, kScoreRecordSize> bytes{};
    for (int i = 0; i < kPlayerNameMax && record.name[i] != 0; ++i) {
        bytes[size_t(i)] = uint8_t(record.name[i]);
    }
    WriteLe32(bytes.data() + 8, static_cast<uint32_t>(record.score));
    WriteLe32(bytes.data() + 12, record.frameCount);
    bytes[16] = record.character;
    bytes[17] = record.mode;
    return bytes;
}

std::string EncodeScoreRecord(const ScoreRecord& record) {
    auto bytes = PackScoreRecord(record);
    std::string text;
    text.reserve(kScoreRecordTextSize);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t bits = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        text += kAlphabet[bits >> 18 & 63];
        text += kAlphabet[bits >> 12 & 63];
        text += kAlphabet[bits >> 6 & 63];
        text += kAlphabet[bits & 63];
    }
    return text;
}

const char* DescribeRecordError(RecordError error) {
    switch (error) {
        case RecordError::None: return "ok";
        case RecordError::Length: return "data must be 24 characters";
        case RecordError::Alphabet: return "data is not URL-safe Base64";
        case RecordError::Name: return "name must be 1 to 8 letters or digits";
        case RecordError::Score: return "score must not be negative";
        case RecordError::Character: return "character must be 0 or 1";
        case RecordError::Mode: return "mode must be 0 or 1";
    }
    return "bad record";
}
