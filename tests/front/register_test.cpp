// The score record sent to the ranking server, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/gameover.h"

namespace {

// Copies the packed record into a vector so gtest can compare and print it byte by byte.
std::vector<unsigned char> Bytes(const PackedScoreRecord& record) {
    return {record.begin(), record.end()};
}

TEST(ScoreRecord, LaysOutNameScoreFramesCharacterAndModeLittleEndian) {
    const PackedScoreRecord record = MakeScoreRecord("ab", 1234, 100, 1, 0);
    // Eight name bytes padded with zeros, the score 1234 as D2 04 00 00, the frames 100 as 64 00
    // 00 00, then one byte for the character and one for the mode: 18 bytes in all.
    const std::vector<unsigned char> expected = {0x61, 0x62, 0, 0, 0, 0, 0, 0, 0xD2, 0x04,
                                                 0,    0,    0x64, 0, 0, 0, 0x01, 0x00};
    EXPECT_EQ(Bytes(record), expected);
}

TEST(ScoreRecord, EightCharacterNameNegativeScoreAndLargeFrameCount) {
    const PackedScoreRecord record = MakeScoreRecord("Zz345678", -2, 0x01020304, 0, 1);
    // A score of -2 is stored in two's complement as FE FF FF FF, and the frame count 0x01020304
    // comes out with its bytes reversed.
    const std::vector<unsigned char> expected = {'Z',  'z',  '3',  '4',  '5',  '6', '7',  '8', 0xFE,
                                                 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0,   1};
    EXPECT_EQ(Bytes(record), expected);
}

TEST(ScoreRecord, ANameLongerThanTheFieldIsCutAndNeverSpillsIntoTheScore) {
    const PackedScoreRecord record = MakeScoreRecord("abcdefghijkl", 7, 0, 0, 0);
    // The name is cut to eight bytes with no terminator, so the score still starts at byte 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), 8), "abcdefgh");
    EXPECT_EQ(record[8], 7);
    EXPECT_EQ(record[9], 0);
}

TEST(ScoreRecordQuery, UrlSafeBase64OfTheRecord) {
    struct Case {
        int32_t score;
        const char* query;
    } cases[] = {
        {1234, "YWIAAAAAAADSBAAAZAAAAAEA"},
        {4030, "YWIAAAAAAAC-DwAAZAAAAAEA"},  // standard form has "+"
        {4095, "YWIAAAAAAAD_DwAAZAAAAAEA"},  // standard form has "/"
    };
    // Scores 4030 (bytes BE 0F) and 4095 (bytes FF 0F) produce '-' and '_', the URL-safe forms of
    // '+' and '/'.
    for (const Case& c : cases) {
        EXPECT_EQ(ScoreRecordText(MakeScoreRecord("ab", c.score, 100, 1, 0).data()), c.query)
            << "score " << c.score;
    }
}

TEST(RegisterAddress, PutsTheQueryUnderTheServersRegisterPath) {
    // The query is the same text as the 1234 case above, placed after the server under
    // /product/qz41/register.cgi?data=.
    EXPECT_EQ(RegisterAddress("http://127.0.0.1:8417", MakeScoreRecord("ab", 1234, 100, 1, 0)),
              "http://127.0.0.1:8417/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA");
}

}  // namespace
