/*
 * Tests the launcher settings file: 115 bytes beginning with the plain tag "KVMSVKP1", followed by
 * bytes scrambled by offset that hold the music and effect volumes, a link flag and a verifier of
 * up to 16 characters. Reading clamps each volume to at most 100 and treats a short file as
 * zero-padded. Only the first 256 bytes count. Build writes a file and Parse reads it back, so
 * most tests check the round trip.
 */
#include "net/launcher_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/scramble.h"

namespace {

LauncherSettings Parse(const std::vector<uint8_t>& bytes) {
    return ParseLauncherSettings(bytes.data(), bytes.size());
}

std::vector<uint8_t> Build(int music, int effects, int link, const std::string& verifier) {
    const auto file = BuildLauncherSettingsFile(music, effects, link, verifier);
    return std::vector<uint8_t>(file.begin(), file.end());
}

// Unscrambling must invert scrambling for all 256 values at each offset from 0 to 255, the bytes
// the parser reads.
TEST(SettingsScramble, RoundTripsEveryByteAtEveryOffset) {
    for (size_t offset = 0; offset < 256; ++offset) {
        for (int value = 0; value < 256; ++value) {
            const auto plain = static_cast<uint8_t>(value);
            ASSERT_EQ(UnscrambleSettingsByte(ScrambleSettingsByte(plain, offset), offset), plain);
        }
    }
}

// The tag stays readable. Bytes 19 and 20 must not hold the volumes 50 and 60 in plain, and the
// verifier must not appear as text anywhere in the file.
TEST(BuildLauncherSettingsFile, ScramblesOnlyOffsets8To114) {
    const auto file = Build(50, 60, 1, "abcdefgh");
    ASSERT_EQ(file.size(), 115u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "KVMSVKP1");
    EXPECT_NE(file[19], 50);
    EXPECT_NE(file[20], 60);
    EXPECT_EQ(std::string(file.begin(), file.end()).find("abcdefgh"), std::string::npos);
}

struct SettingsCase {
    const char* name;
    int music, effects, link;
    std::string verifier;
    int expectMusic, expectEffects, expectLink;
    const char* expectVerifier;
};

// Volumes over 100 read as 100 (255 and 101), while lower ones stay as written. A link flag of 2
// reads back as 2, and the writer keeps only the first 16 verifier characters.
TEST(ParseLauncherSettings, ReadsTheWrittenValues) {
    const SettingsCase cases[] = {
        {"loud", 255, 255, 0, "", 100, 100, 0, ""},
        {"full", 100, 100, 0, "", 100, 100, 0, ""},
        {"silent", 0, 0, 0, "", 0, 0, 0, ""},
        {"just over", 101, 7, 0, "", 100, 7, 0, ""},
        {"link, no verifier", 80, 70, 1, "", 80, 70, 1, ""},
        {"other flag", 80, 70, 2, "7654321", 80, 70, 2, "7654321"},
        {"16 characters", 50, 50, 1, "0123456789abcdef", 50, 50, 1, "0123456789abcdef"},
        {"writer cuts at 16", 50, 50, 1, "0123456789abcdefXYZ", 50, 50, 1, "0123456789abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LauncherSettings s = Parse(Build(c.music, c.effects, c.link, c.verifier));
        EXPECT_EQ(s.musicVolume, c.expectMusic);
        EXPECT_EQ(s.effectVolume, c.expectEffects);
        EXPECT_EQ(s.linkRequested, c.expectLink);
        EXPECT_STREQ(s.verifier, c.expectVerifier);
    }
}

// A verifier filling all 16 characters is still zero-terminated at index 16.
TEST(ParseLauncherSettings, SixteenCharacterVerifierIsTerminated) {
    const LauncherSettings s = Parse(Build(1, 1, 1, "ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(std::strlen(s.verifier), 16u);
    EXPECT_EQ(s.verifier[16], '\0');
}

// Each cut file, empty ones included, must parse exactly as the same bytes padded with zeros to
// 256.
TEST(ParseLauncherSettings, ShortFileReadsAsZeroPadded) {
    const auto whole = Build(30, 40, 1, "abc");
    for (size_t size : {0u, 1u, 21u, 23u, 40u, 114u}) {
        std::vector<uint8_t> shortFile(whole.begin(), whole.begin() + size);
        std::vector<uint8_t> padded = shortFile;
        padded.resize(256, 0);
        const LauncherSettings a = Parse(shortFile), b = Parse(padded);
        SCOPED_TRACE(size);
        EXPECT_EQ(a.musicVolume, b.musicVolume);
        EXPECT_EQ(a.effectVolume, b.effectVolume);
        EXPECT_EQ(a.linkRequested, b.linkRequested);
        EXPECT_STREQ(a.verifier, b.verifier);
    }
    // The volumes are in the first 21 bytes: a file cut there keeps them.
    const LauncherSettings cut = Parse(std::vector<uint8_t>(whole.begin(), whole.begin() + 21));
    EXPECT_EQ(cut.musicVolume, 30);
    EXPECT_EQ(cut.effectVolume, 40);
    EXPECT_NE(cut.linkRequested, 1) << "a zero byte at offset 22 does not unscramble to a request";
    // A null pointer with size 0 reads the same as an empty vector.
    EXPECT_EQ(ParseLauncherSettings(nullptr, 0).linkRequested, Parse({}).linkRequested);
}

TEST(ParseLauncherSettings, LongFileOnlyItsFirst256BytesCount) {
    // The bytes from 256 on differ between file and other, yet both parse to the same values.
    auto file = Build(25, 35, 1, "xyz");
    file.resize(300, 0xEE);
    std::vector<uint8_t> other = file;
    for (size_t i = 256; i < other.size(); ++i) other[i] = static_cast<uint8_t>(i);
    const LauncherSettings a = Parse(file), b = Parse(other);
    EXPECT_EQ(a.musicVolume, 25);
    EXPECT_EQ(a.effectVolume, 35);
    EXPECT_EQ(a.linkRequested, 1);
    EXPECT_STREQ(a.verifier, "xyz");
    EXPECT_STREQ(b.verifier, "xyz");
    EXPECT_EQ(b.musicVolume, 25);
}

}  // namespace
