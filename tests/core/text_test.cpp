// The bitmap font's wide glyphs: UTF-8 text draws the kana and kanji listed
// in data/wide.txt from data/wide.png, a whole 24-pixel cell each, beside
// the ASCII glyphs' 18-pixel advance; anything without a glyph (and any
// broken sequence) leaves an 18-pixel gap per byte and never reads past the
// text.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/text.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

namespace {

constexpr uint32_t kAscii = 0xFFFFFF;  // every ASCII cell white
constexpr uint32_t kWide[3] = {0xFF0000, 0x00FF00, 0x0000FF};  // あ, い, 漢

class WideText : public test::GameFixture {
protected:
    void Start(const char* list) {
        test::WriteTilesPng("data/ascii.png", 24, 24, std::vector<uint32_t>(96, 0xFF000000u | kAscii), 16);
        test::WriteTilesPng("data/wide.png", 24, 24,
                            {0xFF000000u | kWide[0], 0xFF000000u | kWide[1], 0xFF000000u | kWide[2]}, 16);
        folder.Write("data/wide.txt", list);
        ASSERT_EQ(PlatformInit(), 0);
        started = true;
        LoadFont();
        harness::FinishLoads();
        Clear();
    }
    void Clear() { DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true); }
};

TEST_F(WideText, KanaAndKanjiTakeWholeCellsBesideAscii) {
    Start("\xE3\x81\x82\xE3\x81\x84\xE6\xBC\xA2\n");
    // "Aあ漢B": A at 0 (18), あ at 18 (24), 漢 at 42 (24), B at 66.
    DrawBitmapText("A\xE3\x81\x82\xE6\xBC\xA2" "B", 0, 0);
    EXPECT_EQ(Pixel(17, 10), kAscii);
    EXPECT_EQ(Pixel(18, 10), kWide[0]);
    EXPECT_EQ(Pixel(41, 10), kWide[0]);
    EXPECT_EQ(Pixel(42, 10), kWide[2]);
    EXPECT_EQ(Pixel(65, 10), kWide[2]);
    EXPECT_EQ(Pixel(66, 10), kAscii);
    EXPECT_EQ(Pixel(90, 10), 0u);
    EXPECT_EQ(BitmapTextWidth("A\xE3\x81\x82\xE6\xBC\xA2" "B"), 90);
    EXPECT_EQ(BitmapTextWidth("000000"), 18 * 5 + 24);
    EXPECT_EQ(BitmapTextWidth("\xE3\x81\x82\xE3\x81\x84"), 48);
    EXPECT_EQ(BitmapTextWidth("AB\n\xE3\x81\x82\xE3\x81\x84\xE6\xBC\xA2"), 72) << "the widest line";
}

TEST_F(WideText, WhatHasNoGlyphLeavesAGapPerByte) {
    Start("\xE3\x81\x82\xE3\x81\x84\xE6\xBC\xA2\n");
    struct Case {
        const char* name;
        const char* text;
        int aAt;  // where the A after it lands
    } cases[] = {
        {"a letter not in the list (é)", "\xC3\xA9" "A", 36},
        {"kana not in the list (う)", "\xE3\x81\x86" "A", 54},
        {"a cut sequence", "\xE3\x81" "A", 36},
        {"an overlong form of '/'", "\xC0\xAF" "A", 36},
        {"a stray continuation byte", "\x81" "A", 18},
        {"a surrogate", "\xED\xA0\x80" "A", 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        DrawBitmapText(c.text, 0, 0);
        for (int x = 0; x < c.aAt; x += 6) EXPECT_EQ(Pixel(x, 10), 0u) << x;
        EXPECT_EQ(Pixel(c.aAt, 10), kAscii);
    }
    Clear();
    // A sequence cut by the text's end reads nothing past it.
    const char cut[] = {'A', '\xE6', '\xBC', 0, '\xA2', 0};
    DrawBitmapText(cut, 0, 0);
    EXPECT_EQ(Pixel(24, 10), 0u);
    EXPECT_EQ(BitmapTextWidth(cut), 18 * 3 + 6);
}

TEST_F(WideText, ADamagedListKeepsWhatCameBeforeTheDamage) {
    // い comes after 漢 out of order: the list ends before it.
    Start("\xE3\x81\x82\xE6\xBC\xA2\xE3\x81\x84\xFF");
    DrawBitmapText("\xE3\x81\x82\xE6\xBC\xA2\xE3\x81\x84" "A", 0, 0);
    EXPECT_EQ(Pixel(10, 10), kWide[0]);
    EXPECT_EQ(Pixel(30, 10), kWide[1]) << "漢 is the list's second entry: the sheet's second tile";
    EXPECT_EQ(Pixel(50, 10), 0u) << "い has no glyph";
    EXPECT_EQ(Pixel(48 + 54, 10), kAscii);
}

}  // namespace
