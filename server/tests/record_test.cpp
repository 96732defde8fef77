#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/record.h"

namespace {

struct GoodCase {
    const char* text;
    const char* name;
    int32_t score;
    uint32_t frameCount;
    int character;
    int mode;
};

// Texts made from hand-laid bytes (name padded with zeros to 8, then score,
// frame count, character, mode, little-endian), not by our own encoder.
const GoodCase kGood[] = {
    {"YWIAAAAAAADSBAAAZAAAAAEA", "ab", 1234, 100, 1, 0},
    {"YWIAAAAAAAC-DwAAZAAAAAEA", "ab", 4030, 100, 1, 0},
    {"YWIAAAAAAAD_DwAAZAAAAAEA", "ab", 4095, 100, 1, 0},
    {"Wno5YUI4Y1kAAAAA_____wAB", "Zz9aB8cY", 0, 0xFFFFFFFFu, 0, 1},
    {"UQAAAAAAAAD___9_BwAAAAEB", "Q", 2147483647, 7, 1, 1},
    {"YWJjZGVmZ2gFAAAAZAAAAAAA", "abcdefgh", 5, 100, 0, 0},
};

TEST(RecordDecoder, AcceptsWhatTheGameSends) {
    for (const GoodCase& c : kGood) {
        SCOPED_TRACE(c.text);
        ScoreRecord record;
        ASSERT_EQ(DecodeScoreRecord(c.text, record), RecordError::None);
        EXPECT_STREQ(record.name, c.name);
        EXPECT_EQ(record.score, c.score);
        EXPECT_EQ(record.frameCount, c.frameCount);
        EXPECT_EQ(record.character, c.character);
        EXPECT_EQ(record.mode, c.mode);
        // The form is canonical: encoding the record gives the text back.
        EXPECT_EQ(EncodeScoreRecord(record), c.text);
    }
}

TEST(RecordDecoder, PacksTheDocumentedBytes) {
    ScoreRecord record;
    ASSERT_EQ(DecodeScoreRecord("YWIAAAAAAADSBAAAZAAAAAEA", record), RecordError::None);
    const uint8_t expected[SCORE_RECORD_SIZE] = {0x61, 0x62, 0, 0, 0, 0, 0, 0, 0xD2, 0x04,
                                                0,    0,    0x64, 0, 0, 0, 0x01, 0x00};
    auto bytes = PackScoreRecord(record);
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, sizeof expected));
}

struct BadCase {
    std::string text;
    RecordError error;
};

TEST(RecordDecoder, RefusesEverythingElse) {
    const BadCase cases[] = {
        {"", RecordError::Length},
        {"YWIAAAAAAADSBAAAZAAAAAE", RecordError::Length},     // 23
        {"YWIAAAAAAADSBAAAZAAAAAEAA", RecordError::Length},   // 25
        {"YWIAAAAAAADSBAAAZAAAAAEAYWIA", RecordError::Length},
        {"YWIAAAAAAADSBAAAZAAAAAE=", RecordError::Alphabet},  // padding
        {"YWIAAAAAAAC+DwAAZAAAAAEA", RecordError::Alphabet},  // standard alphabet
        {"YWIAAAAAAAD/DwAAZAAAAAEA", RecordError::Alphabet},
        {"YWIAAAAAAADSBAAAZAAAAA A", RecordError::Alphabet},
        {"YWIAAAAAAADSBAAAZAAAAA.A", RecordError::Alphabet},
        {std::string("YWIAAAAAAADSBAAAZAAAAA\0A", 24), RecordError::Alphabet},
        {"YWIAAAAAAADSBAAAZAAAAA\xC3\xA9", RecordError::Alphabet},
        {"AAAAAAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // empty name
        {"YS1iAAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // "a-b"
        {"YSBiAAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // "a b"
        {"YQBiAAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // "a", zero, "b"
        {"YWKAAAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // byte 0x80
        {"PGI-AAAAAAAFAAAAZAAAAAAA", RecordError::Name},  // "<b>"
        {"YWIAAAAAAAD_____ZAAAAAEA", RecordError::Score},  // -1
        {"YWIAAAAAAAAAAACAZAAAAAEA", RecordError::Score},  // INT32_MIN
        {"YWIAAAAAAAAFAAAAZAAAAAIA", RecordError::Character},  // 2
        {"YWIAAAAAAAAFAAAAZAAAAP8A", RecordError::Character},  // 255
        {"YWIAAAAAAAAFAAAAZAAAAAAC", RecordError::Mode},       // 2
        {"YWIAAAAAAAAFAAAAZAAAAAH_", RecordError::Mode},       // 255
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        ScoreRecord record;
        std::strcpy(record.name, "keep");
        record.score = 77;
        EXPECT_EQ(DecodeScoreRecord(c.text, record), c.error);
        // A refused text leaves the caller's record alone.
        EXPECT_STREQ(record.name, "keep");
        EXPECT_EQ(record.score, 77);
    }
}

}  // namespace
