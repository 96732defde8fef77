// How script files are read and which encoding they are taken to be in.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "script/source.h"

namespace {

// Each case pairs raw bytes with whether IsValidUtf8 should accept them, covering truncated,
// overlong, surrogate, out-of-range and stray-continuation sequences next to valid one-, three-
// and four-byte text.
TEST(ScriptSource, Utf8Validation) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain ascii", true},
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},          // two kanji
        {"\xF0\x9F\x8E\xAE", true},                  // four-byte character
        {"\xC3", false},                              // cut short
        {"\xE6\x97", false},                          // cut short
        {"\xC0\xAF", false},                          // overlong '/'
        {"\xE0\x80\xAF", false},                      // overlong '/'
        {"\xED\xA0\x80", false},                      // surrogate
        {"\xF4\x90\x80\x80", false},                  // past U+10FFFF
        {"\x95\x5C", false},                          // Shift-JIS
        {"\x80", false},                              // stray continuation byte
    };
    // The bytes themselves are streamed into the failure message, so a failing case names its
    // input.
    for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(ScriptSource, DetectsEncodingAndDropsTheByteOrderMark) {
    // A leading byte order mark picks Utf8 and is removed from text, so the three mark bytes plus
    // "x" leave just "x".
    const ScriptSource bom = DetectScriptSource("\xEF\xBB\xBFx");
    EXPECT_EQ(bom.encoding, ScriptEncoding::Utf8);
    EXPECT_EQ(bom.text, "x");

    const ScriptSource utf8 = DetectScriptSource("\xE6\x97\xA5");
    EXPECT_EQ(utf8.encoding, ScriptEncoding::Utf8);
    // The test expects 1 at the start of this three-byte character, unlike the two-byte Shift-JIS
    // pair below.
    EXPECT_EQ(ScriptCharLength(utf8, 0), 1u);

    // This six-byte input is not valid UTF-8 and is detected as ShiftJis; the checks walk it at
    // offsets 0, 2, 4 and 5.
    const ScriptSource sjis = DetectScriptSource("\x95\x5C\x95\"\xB1\x81");
    EXPECT_EQ(sjis.encoding, ScriptEncoding::ShiftJis);
    EXPECT_EQ(ScriptCharLength(sjis, 0), 2u);  // lead + 0x5C trail
    EXPECT_EQ(ScriptCharLength(sjis, 2), 1u);  // lead + quote: the quote is no trail byte
    EXPECT_EQ(ScriptCharLength(sjis, 4), 1u);  // half-width katakana
    EXPECT_EQ(ScriptCharLength(sjis, 5), 1u);  // lead byte at the very end
}

// Each test gets its own folder under the system temp directory, named by the run's random seed
// and the test name, so separate tests and runs do not share files.
class ScriptFileRead : public ::testing::Test {
protected:
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("korva_script_source_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clearing first removes anything left by an earlier run that stopped before TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // EXPECT rather than ASSERT is used because ASSERT cannot appear in a function that returns a
    // value; the path is returned even if opening failed, so the read that follows reports the
    // problem.
    std::string Write(const char* name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return path;
    }
};

TEST_F(ScriptFileRead, ReadsBytesUnchanged) {
    // The length is given explicitly so the zero byte and the 0xFF after it stay in the string;
    // the CR LF, zero and 0xFF must all come back byte for byte.
    const std::string bytes("a\r\nb\0\xFF", 6);
    std::string out;
    EXPECT_EQ(ReadScriptFile(Write("f.txt", bytes).c_str(), &out), ScriptReadResult::Ok);
    EXPECT_EQ(out, bytes);
}

TEST_F(ScriptFileRead, MissingFileAndFolderCannotBeOpened) {
    // Seeding the output with "stale" shows that a failed read empties it rather than leaving old
    // content.
    std::string out = "stale";
    EXPECT_EQ(ReadScriptFile((dir / "missing.txt").string().c_str(), &out), ScriptReadResult::CannotOpen);
    EXPECT_EQ(out, "");
    // Naming a folder instead of a file is reported the same way as a missing file.
    EXPECT_EQ(ReadScriptFile(dir.string().c_str(), &out), ScriptReadResult::CannotOpen);
}

// Exactly kScriptFileLimit bytes are accepted and read in full; one byte more gives TooLarge.
TEST_F(ScriptFileRead, RefusesFilesPastTheLimit) {
    std::string out;
    EXPECT_EQ(ReadScriptFile(Write("max.txt", std::string(kScriptFileLimit, ' ')).c_str(), &out),
              ScriptReadResult::Ok);
    EXPECT_EQ(out.size(), kScriptFileLimit);
    EXPECT_EQ(ReadScriptFile(Write("big.txt", std::string(kScriptFileLimit + 1, ' ')).c_str(), &out),
              ScriptReadResult::TooLarge);
}

}  // namespace
