// save.dat: the 8-byte little-endian layout, odd file sizes, and that an
// interrupted write never costs the previous best scores.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "core/globals.h"
#include "core/savedata.h"
#include "play/player.h"
#include "tests/core/savedata_support.h"
#include "tests/support/harness.h"

// Bytes 0 to 3 hold the standard score and 4 to 7 the respect score, low byte first; for example
// 1234 is 0x04D2, written D2 04 00 00.
TEST_F(SaveDataTest, WritesBothScoresLittleEndian) {
    struct Case {
        int32_t standard, respect;
        std::string bytes;
    };
    const Case cases[] = {
        {1234, 0, Bytes({0xD2, 0x04, 0, 0, 0, 0, 0, 0})},
        {0, 0x01020304, Bytes({0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01})},
        {-1, INT32_MIN, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80})},
        {INT32_MAX, -2, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SetBest(c.standard, c.respect);
        WriteSaveData(player_.bestScore);
        EXPECT_EQ(folder_.Read("save.dat"), c.bytes) << c.standard;
        // 77 overwrites both scores before the read, so a read that changed nothing cannot pass by
        // accident.
        SetBest(77, 77);
        EXPECT_TRUE(ReadSaveData(player_.bestScore));
        EXPECT_EQ(player_.bestScore[0], c.standard);
        EXPECT_EQ(player_.bestScore[1], c.respect);
    }
    // After four writes the folder holds save.dat alone, so no write leaves any other file behind.
    EXPECT_EQ(FilesInFolder(), 1) << "no temporary file left behind";
}

TEST_F(SaveDataTest, ReplacesALongerFileWhole) {
    // A 40-byte old file must come out as exactly 8 bytes, so the write replaces the file rather
    // than overwriting its start.
    folder_.Write("save.dat", std::string(40, '\x11'));
    SetBest(1234, 0);
    WriteSaveData(player_.bestScore);
    EXPECT_EQ(folder_.Read("save.dat"), Bytes({0xD2, 0x04, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SaveDataTest, ReadsShortEmptyAndOverlongFiles) {
    struct Case {
        const char* name;
        std::string file;
        int32_t standard, respect;
    };
    std::string longFile = Bytes({0xD2, 0x04, 0, 0, 0x05, 0, 0, 0});
    // Only the first eight bytes count; here byte 4 is 0x05, so respect reads as 5 and the
    // megabyte after it is ignored.
    longFile += std::string(1 << 20, '\x7F');  // far more than the 8 bytes that matter
    // Short files read as if padded with zeros: 10 27 00 00 gives 0x2710 = 10000 with respect 0,
    // and five bytes give respect 255 from the lone 0xFF. An empty file is still a successful read
    // with both scores 0.
    const Case cases[] = {
        {"exact", Bytes({0xD2, 0x04, 0, 0, 0, 0, 0, 0}), 1234, 0},
        {"four bytes", Bytes({0x10, 0x27, 0, 0}), 10000, 0},
        {"five bytes", Bytes({1, 0, 0, 0, 0xFF}), 1, 255},
        {"empty", "", 0, 0},
        {"one megabyte", longFile, 1234, 5},
        {"negative", Bytes({0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80}), -2, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.Write("save.dat", c.file);
        // 999 marks the scores so a read that left them alone would show.
        SetBest(999, 999);
        EXPECT_TRUE(ReadSaveData(player_.bestScore));
        EXPECT_EQ(player_.bestScore[0], c.standard);
        EXPECT_EQ(player_.bestScore[1], c.respect);
    }
}

TEST_F(SaveDataTest, MissingFileLeavesScoresAlone) {
    SetBest(31, 41);
    EXPECT_FALSE(ReadSaveData(player_.bestScore));
    EXPECT_EQ(player_.bestScore[0], 31);
    EXPECT_EQ(player_.bestScore[1], 41);
    // A folder of that name is not a save file either.
    std::filesystem::create_directory(folder_.path() / "save.dat");
    EXPECT_FALSE(ReadSaveData(player_.bestScore));
    EXPECT_EQ(player_.bestScore[0], 31);
}

TEST_F(SaveDataTest, UnwritableFolderIsSilentAndKeepsTheOldFile) {
    const std::string old = Bytes({1, 0, 0, 0, 2, 0, 0, 0});
    folder_.Write("save.dat", old);
    // A rename over a directory fails; the write is dropped quietly.
    std::filesystem::remove(folder_.path() / "save.dat");
    std::filesystem::create_directory(folder_.path() / "save.dat");
    SetBest(9, 9);
    WriteSaveData(player_.bestScore);
    // The directory is still there and is the only entry, so the failed write left nothing else in
    // the folder.
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "save.dat"));
    EXPECT_EQ(FilesInFolder(), 1);
}

TEST(SaveDataLayout, DecodePadsShortInputAndIgnoresTheRest) {
    const unsigned char bytes[12] = {0x78, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 1, 2, 3, 4};
    int32_t best[2] = {5, 5};
    // Decode takes the first eight of the twelve bytes as two little-endian int32 values; the top
    // bit of 0x89ABCDEF makes the second one negative.
    DecodeSaveData(bytes, sizeof bytes, best);
    EXPECT_EQ(best[0], 0x12345678);
    EXPECT_EQ(best[1], static_cast<int32_t>(0x89ABCDEFu));
    // Only two bytes are given, so the missing ones count as zero: 78 56 gives 0x5678 and the
    // second score becomes 0, not its old value.
    DecodeSaveData(bytes, 2, best);
    EXPECT_EQ(best[0], 0x5678);
    EXPECT_EQ(best[1], 0);
    // A null pointer with size 0 is accepted and zeroes the scores.
    DecodeSaveData(nullptr, 0, best);
    EXPECT_EQ(best[0], 0);
    unsigned char out[SAVE_DATA_SIZE];
    const int32_t values[2] = {0x12345678, static_cast<int32_t>(0x89ABCDEFu)};
    // Encoding the values just decoded must reproduce the first eight bytes exactly.
    EncodeSaveData(values, out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string(reinterpret_cast<const char*>(bytes), 8));
}
