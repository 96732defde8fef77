// The play screen, drawn through the real frame dispatcher onto the headless
// back buffer with flat-colour stand-in art: pops and their timing, hazards
// shrinking, the wild glow, the cursor highlight, the banner, the end fade and
// the score frame's read-outs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "app/game.h"
#include "core/globals.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "front/play_view.h"
#include "play/game_state.h"
#include "play_support.h"
#include "tests/support/harness.h"

using playtest::Put;

namespace {

constexpr uint32_t kBack = 0xFF306090;  // board background (48, 96, 144)
constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kGrey = 0x202020;
constexpr uint32_t kBanner = 0xFFC08040;
constexpr uint32_t kHint[2] = {0xFFE0C020, 0xFF20C0E0};  // the special move's hint, by character

// Piece tile k: an opaque colour far from the background; tile 0 (empty) is
// see-through.
uint32_t PieceColour(int k) {
    static const uint32_t colours[PIECE_KINDS] = {kTransparent, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                                  0xFFFF00FF, 0xFF00FFFF, 0xFFFF8000, 0xFFFFFFFF,
                                                  0xFF80FF80, 0xFFFF80C0};
    return colours[k];
}
constexpr uint32_t kShadow9 = 0xFF102030;  // the wild piece's shadow, never drawn
uint32_t WildFrameColour(int k) {
    static const uint32_t colours[4] = {0xFFE00000, 0xFF00E000, 0xFF0000E0, 0xFFE0E0E0};
    return colours[k];
}
// Font tile i gets red channel i, so each glyph can be told from its pixels.
uint32_t GlyphColour(int i) { return 0xFF000000u | (uint32_t(i) << 16) | 0x8080u; }

// English texts for the span of a test, from the catalogues the build made,
// as a C.UTF-8 player gets them (the game's own words are Japanese).
struct EnglishTexts {
    EnglishTexts() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", "C.UTF-8", 1);
        started = StartTranslationsIn(KORVA_BINARY_DIR "/locale");
    }
    ~EnglishTexts() {
        StopTranslations();
        for (const char* name : {"LANG", "LANGUAGE"}) unsetenv(name);
    }
    bool started = false;
};

int Px(int column) { return BOARD_LEFT + CELL_PIXELS * column; }
int Py(int row) { return BOARD_TOP + CELL_PIXELS * row; }

int Channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }
// Each channel within `tolerance` of the expected blend of `src` over `dst`.
bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    }
    return true;
}
// src over dst at alpha, per channel.
uint32_t Mix(uint32_t src, uint32_t dst, int alpha) {
    uint32_t out = 0;
    for (int shift : {0, 8, 16}) {
        const int v = (Channel(src, shift) * alpha + Channel(dst, shift) * (255 - alpha) + 127) / 255;
        out |= uint32_t(v) << shift;
    }
    return out;
}
bool NearBlend(uint32_t actual, uint32_t src, uint32_t dst, int alpha, int tolerance = 3) {
    for (int shift : {0, 8, 16}) {
        const double expected = Channel(src, shift) * alpha / 255.0 + Channel(dst, shift) * (255 - alpha) / 255.0;
        if (std::abs(Channel(actual, shift) - expected) > tolerance) return false;
    }
    return true;
}

}  // namespace

class PlayDrawTest : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        WriteArt(false);
        StartGame();
        globals.scene = SCENE_PLAY;
        // The pictures loaded again now that the art is in place.
        delete globals.game;
        globals.game = new GameState();
        delete globals.playView;
        globals.playView = new PlayView();
        harness::FinishLoads();
        ASSERT_EQ(PendingLoads(), 0);
        player().readyCountdown = 0;
        playtest::ClearBoard(block());
        playtest::PutBorder(block());
        Mouse(630, 470);
    }
    void WriteArt(bool opaqueWild) {
        const std::string d = folder.path().string() + "/data/";
        test::WritePng(d + "back.png", 432, 432, kBack);
        std::vector<uint32_t> pieces, shadows;
        for (int k = 0; k < PIECE_KINDS; ++k) {
            pieces.push_back(PieceColour(k));
            shadows.push_back(k == PIECE_WILD ? kShadow9 : kTransparent);
        }
        test::WriteTilesPng(d + "obj.png", 24, 24, pieces);
        test::WriteTilesPng(d + "shadow.png", 24, 24, shadows);
        std::vector<uint32_t> wild;
        for (int k = 0; k < 4; ++k) wild.push_back(opaqueWild ? WildFrameColour(k) : kTransparent);
        test::WriteTilesPng(d + "obj_p.png", 24, 24, wild);
        test::WritePng(d + "frame1.png", 8, 8, 0xFF11AA22);
        test::WritePng(d + "frame2.png", 8, 8, 0xFF22BB33);
        test::WritePng(d + "ready.png", 100, 40, kBanner);
        test::WriteTilesPng(d + "hint.png", HINT_W, HINT_H, {kHint[0], kHint[1]});
        std::vector<uint32_t> glyphs;
        for (int i = 0; i < 96; ++i) glyphs.push_back(GlyphColour(i));
        test::WriteTilesPng(d + "ascii.png", 24, 24, glyphs, 16);
    }
    CBlock& block() { return globals.game->block; }
    CPlayer& player() { return globals.game->player; }

    // Number of rows, along screen column x between y0 and y1, whose pixel
    // differs from the reference frame.
    static int SpanY(const std::vector<uint32_t>& now, const std::vector<uint32_t>& ref, int x, int y0, int y1) {
        int first = -1, last = -1;
        for (int y = y0; y <= y1; ++y) {
            if ((now[y * 640 + x] & 0xFFFFFF) != (ref[y * 640 + x] & 0xFFFFFF)) {
                if (first < 0) first = y;
                last = y;
            }
        }
        return first < 0 ? 0 : last - first + 1;
    }
};

TEST_F(PlayDrawTest, BackgroundGridAndPieces) {
    Put(block(), 3, 4, 5);
    DrawScene();
    EXPECT_EQ(Pixel(Px(3) + 12, Py(4) + 12), PieceColour(5) & 0xFFFFFF);
    EXPECT_EQ(Pixel(Px(2) + 12, Py(4) + 12), kBack & 0xFFFFFF) << "empty cells show the board";
    // Half-transparent black grid lines on every inner cell boundary.
    EXPECT_TRUE(NearBlend(Pixel(48, 100), 0, kBack, 128)) << std::hex << Pixel(48, 100);
    EXPECT_TRUE(NearBlend(Pixel(100, 360), 0, kBack, 128));
    EXPECT_EQ(Pixel(49, 100), kBack & 0xFFFFFF);
    EXPECT_EQ(Pixel(24, 100), kBack & 0xFFFFFF) << "no line on the board's own edge";
    EXPECT_EQ(Pixel(460, 100), 0u) << "nothing right of the board but the frame";
}

TEST_F(PlayDrawTest, DepthTwoRunPieceWaitsEightFramesThenPopsSixteen) {
    // Right of the click at (5, 5): three 3s in a row; left: one 3.
    for (int c : {9, 10, 11}) Put(block(), c, 5, 3);
    Put(block(), 2, 5, 3);
    const int cx = Px(11) + 12, cy = Py(5) + 12;
    // Reference: the same screen once every pop has ended.
    std::vector<std::vector<uint32_t>> frames;
    Mouse(Px(5) + 12, Py(5) + 12, 1);
    RunFrames(1);
    frames.push_back(harness::ReadBackBuffer());
    Mouse(Px(5) + 12, Py(5) + 12, 0);
    for (int f = 1; f < 30; ++f) {
        RunFrames(1);
        frames.push_back(harness::ReadBackBuffer());
    }
    ASSERT_EQ(block().CellAt(11, 5).removedType, 3);
    const std::vector<uint32_t>& settled = frames.back();
    EXPECT_EQ(settled[cy * 640 + cx] & 0xFFFFFF, kBack & 0xFFFFFF);

    static const double growth[16] = {1.0,   1.4,   1.6,   1.733, 1.833, 1.913, 1.98,  2.037,
                                      2.087, 2.132, 2.172, 2.208, 2.241, 2.272, 2.3,   2.327};
    for (int f = 0; f < 30; ++f) {
        SCOPED_TRACE(f);
        const uint32_t centre = frames[f][cy * 640 + cx] & 0xFFFFFF;
        // Measured right of where the piece before it can reach (x <= 304).
        const int span = SpanY(frames[f], settled, cx + 8, cy - 40, cy + 40);
        if (f < 8 || f >= 24) {
            EXPECT_EQ(centre, kBack & 0xFFFFFF);
            EXPECT_EQ(span, 0);
        } else {
            const int step = f - 8;
            const int alpha = std::min(255, 16 * (16 - step));
            // While the piece before it swells over this one (frames 11-19)
            // the colour underneath is not the board's.
            if (f < 11 || f > 19) {
                EXPECT_TRUE(NearBlend(centre, PieceColour(3), kBack, alpha)) << std::hex << centre;
            }
            EXPECT_NEAR(span, 24 * growth[step], 1.0) << "step " << step;
        }
    }
    // The first pop frame is exact: opaque, 24 pixels, on the cell.
    EXPECT_EQ(frames[8][(Py(5) - 1) * 640 + cx + 8] & 0xFFFFFF, settled[(Py(5) - 1) * 640 + cx + 8] & 0xFFFFFF);
    EXPECT_EQ(frames[8][Py(5) * 640 + cx + 8] & 0xFFFFFF, PieceColour(3) & 0xFFFFFF);
    EXPECT_EQ(frames[8][(Py(5) + 23) * 640 + cx + 8] & 0xFFFFFF, PieceColour(3) & 0xFFFFFF);
}

TEST_F(PlayDrawTest, HazardShrinksToASixteenth) {
    Put(block(), 8, 3, PIECE_HAZARD);
    const int cx = Px(8) + 12, cy = Py(3) + 12;
    std::vector<std::vector<uint32_t>> frames;
    Mouse(Px(8) + 12, Py(8) + 12, 1);
    for (int f = 0; f < 20; ++f) {
        RunFrames(1);
        Mouse(Px(8) + 12, Py(8) + 12, 0);
        frames.push_back(harness::ReadBackBuffer());
    }
    ASSERT_EQ(block().CellAt(8, 3).removedType, PIECE_HAZARD);
    const std::vector<uint32_t>& settled = frames.back();
    struct Case {
        int frame;
        double size, tolerance;
    };
    for (const Case& c : {Case{0, 24.0, 0.0}, Case{4, 18.0, 1.0}, Case{8, 12.0, 1.0}, Case{12, 6.0, 1.0}}) {
        EXPECT_NEAR(SpanY(frames[c.frame], settled, cx, cy - 20, cy + 20), c.size, c.tolerance) << c.frame;
    }
    // The last frame: 1.5 pixels at alpha 16, hardly a trace.
    EXPECT_LE(SpanY(frames[15], settled, cx, cy - 20, cy + 20), 2);
    // Opaque on the first frame, though the hazard started a lock-out: the
    // lock-out leaves the board bare.
    EXPECT_EQ(frames[0][cy * 640 + cx] & 0xFFFFFF, PieceColour(7) & 0xFFFFFF) << std::hex << frames[0][cy * 640 + cx];
    EXPECT_EQ(SpanY(frames[16], settled, cx, cy - 20, cy + 20), 0);
}

TEST_F(PlayDrawTest, WildGlowPeaksAndTroughsEvery72Frames) {
    Put(block(), 6, 6, PIECE_WILD);
    struct Case {
        int age;
        int level;
    };
    const Case cases[] = {{18, 255}, {18 + 72, 255}, {18 + 72 * 500, 255}, {54, 1},
                          {54 + 72 * 3, 1}, {54 + 72 * 1000, 1}, {0, 128}, {36, 128}};
    for (const Case& c : cases) {
        block().CellAt(6, 6).age = c.age;
        DrawScene();
        const uint32_t expected = (uint32_t(c.level) << 16) | (uint32_t(c.level) << 8);
        EXPECT_NEAR(static_cast<int>(Pixel(Px(6) + 12, Py(6) + 14) >> 16), c.level, 1) << c.age;
        EXPECT_EQ(Pixel(Px(6) + 12, Py(6) + 14) & 0xFF, 0u);
        if (c.level == 255 || c.level == 1) {
            EXPECT_EQ(Pixel(Px(6) + 12, Py(6) + 14), expected) << c.age;
        }
        // The glow box spans x 4..19 and y 8..20 of the cell; no shadow elsewhere.
        const uint32_t glow = Pixel(Px(6) + 12, Py(6) + 14);
        EXPECT_EQ(Pixel(Px(6) + 4, Py(6) + 8), glow) << c.age;
        EXPECT_EQ(Pixel(Px(6) + 19, Py(6) + 20), glow) << c.age;
        EXPECT_EQ(Pixel(Px(6) + 20, Py(6) + 14), kBack & 0xFFFFFF);
        EXPECT_EQ(Pixel(Px(6) + 12, Py(6) + 21), kBack & 0xFFFFFF);
        EXPECT_EQ(Pixel(Px(6) + 2, Py(6) + 2), kBack & 0xFFFFFF);
    }
}

TEST_F(PlayDrawTest, HighlightRedGreyOrNone) {
    Put(block(), 3, 3, 2);
    const uint32_t red = 0xFFFF0000;
    struct Case {
        const char* name;
        int x, y, lockout, ready, end;
        int column, row;   // cell to look at
        int expect;        // 0 none, 1 red, 2 grey
    };
    const Case cases[] = {
        {"empty cell", Px(7) + 5, Py(7) + 20, 0, 0, 0, 7, 7, 1},
        {"occupied cell", Px(3) + 12, Py(3) + 12, 0, 0, 0, 3, 3, 0},
        {"left border pixel", 24, Py(7) + 12, 0, 0, 0, 0, 7, 0},
        {"top border pixel", Px(7) + 12, 24, 0, 0, 0, 7, 0, 0},
        {"first pixel inside", 25, 25, 0, 0, 0, 0, 0, 1},
        {"right of the board", 456, Py(7) + 12, 0, 0, 0, 17, 7, 0},
        {"lock-out", Px(7) + 12, Py(7) + 12, 120, 0, 0, 7, 7, 2},
        {"lock-out's last frame", Px(7) + 12, Py(7) + 12, 1, 0, 0, 7, 7, 2},
        {"end phase, no fade yet", Px(7) + 12, Py(7) + 12, 0, 0, 64, 7, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        player().lockout = c.lockout;
        player().readyCountdown = c.ready;
        player().endCountdown = c.end;
        harness::SetMouse(c.x, c.y);
        SampleInput();
        ReadPlayInput(game().input);  // what the frame's update hands the play scene
        DrawScene();
        const int type = block().TypeAt(c.column, c.row);
        const uint32_t under = type == 0 ? kBack : PieceColour(type);
        const uint32_t at = Pixel(Px(c.column) + 12, Py(c.row) + 12);
        // A lock-out greys the highlight and nothing else.
        const auto veiled = [&](uint32_t colour) { return colour & 0xFFFFFF; };
        if (c.expect == 0) {
            EXPECT_EQ(at, under & 0xFFFFFF) << std::hex << at;
        }
        if (c.expect == 1) {
            EXPECT_TRUE(NearBlend(at, red, kBack, 128)) << std::hex << at;
        }
        if (c.expect == 2) {
            EXPECT_TRUE(Near(at, veiled(Mix(kGrey, kBack, 128)))) << std::hex << at;
        }
        // The box covers exactly its cell.
        if (c.expect != 0) {
            EXPECT_TRUE(Near(Pixel(Px(c.column) + 25, Py(c.row) + 12), veiled(kBack)));
            EXPECT_NE(Pixel(Px(c.column) + 23, Py(c.row) + 12), veiled(kBack));
        }
    }
    // Under the end fade the highlighted cell still differs from its neighbour.
    player().endCountdown = 20;
    harness::SetMouse(Px(7) + 12, Py(7) + 12);
    SampleInput();
    ReadPlayInput(game().input);
    DrawScene();
    EXPECT_NE(Pixel(Px(7) + 12, Py(7) + 12), Pixel(Px(8) + 12, Py(7) + 12));
}

TEST_F(PlayDrawTest, StartBannerHidesTheBoardAndZooms) {
    Put(block(), 2, 2, 4);
    harness::SetMouse(Px(5) + 12, Py(5) + 12);
    SampleInput();
    ReadPlayInput(game().input);
    struct Case {
        int ready;
        double scale;
        int alpha;
    };
    const Case cases[] = {{150, 2.7, 120}, {117, 1.05, 252}, {116, 1.0, 255}, {33, 1.0, 255},
                          {32, 1.0, 128}, {16, 2.6, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ready);
        player().readyCountdown = c.ready;
        DrawScene();
        EXPECT_EQ(Pixel(Px(2) + 12, Py(2) + 12), kGrey) << "board hidden";
        EXPECT_EQ(Pixel(Px(5) + 12, Py(5) + 12), kGrey) << "no highlight";
        int left = -1, right = -1;
        for (int x = 0; x < 640; ++x) {
            if (Pixel(x, 240) != kGrey && x >= 24 && x < 456) {
                if (left < 0) left = x;
                right = x;
            }
        }
        const double width = right - left + 1;
        const double expected = std::min(100 * c.scale, 432.0);
        EXPECT_NEAR(width, expected, 2.0);
        EXPECT_TRUE(NearBlend(Pixel(240, 240), kBanner, kGrey, c.alpha)) << std::hex << Pixel(240, 240);
    }
    player().readyCountdown = 180;
    DrawScene();
    EXPECT_EQ(Pixel(240, 240), kGrey) << "the banner starts invisible";
}

TEST_F(PlayDrawTest, EndFadeDarkensBoardButNotTheScoreFrame) {
    struct Case {
        int end;
        int alpha;
    };
    for (const Case& c : {Case{64, 0}, Case{60, 15}, Case{32, 127}, Case{1, 251}}) {
        player().endCountdown = c.end;
        DrawScene();
        EXPECT_TRUE(NearBlend(Pixel(Px(5) + 12, Py(5) + 12), 0, kBack, c.alpha))
            << c.end << " " << std::hex << Pixel(Px(5) + 12, Py(5) + 12);
        EXPECT_EQ(Pixel(480, 258), TIME_BAR_COLOUR) << "time bar drawn above the fade";
    }
}

TEST_F(PlayDrawTest, ScoreFrameReadOuts) {
    player().score = 1234;
    player().bestScore[0] = 98765;
    player().bestScore[1] = 5;
    DrawScene();
    EXPECT_EQ(Pixel(3, 3), 0x11AA22u) << "frame picture of character 0";
    auto glyphAt = [&](int x, int y) { return static_cast<int>(Pixel(x + 2, y + 12) >> 16) + 32; };
    const char* best = "098765";
    const char* score = "001234";
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(glyphAt(480 + 18 * i, 140), best[i]) << i;
        EXPECT_EQ(glyphAt(480 + 18 * i, 192), score[i]) << i;
    }
    game().character = 1;
    game().mode = MODE_RESPECT;
    DrawScene();
    EXPECT_EQ(Pixel(3, 3), 0x22BB33u) << "frame picture of character 1";
    EXPECT_EQ(glyphAt(480 + 18 * 5, 140), '5') << "best score of the mode in play";
}

// A recorded game played back for watching: its score never becomes the
// watcher's best, it is never a NEW BEST, and no best is shown beside it
// (the watcher's would read as the game's own, 000000 on a fresh computer).
TEST_F(PlayDrawTest, AWatchedGameRaisesNoBestAndShowsNone) {
    auto glyphAt = [&](int x, int y) { return static_cast<int>(Pixel(x + 2, y + 12) >> 16) + 32; };
    struct Case {
        const char* name;
        bool watching;
    };
    for (const Case& c : {Case{"played", false}, Case{"watched", true}}) {
        SCOPED_TRACE(c.name);
        DealNewGame(game());
        player().watching = c.watching;
        player().bestScore[MODE_STANDARD] = 0;
        player().bestAtStart[MODE_STANDARD] = 0;
        player().readyCountdown = 0;
        player().score = 1230;
        Mouse(630, 470);
        RunFrames(1);
        EXPECT_EQ(player().bestScore[MODE_STANDARD], c.watching ? 0 : 1230);
        EXPECT_EQ(player().IsNewBest(MODE_STANDARD), !c.watching);
        EXPECT_EQ(glyphAt(480, 140) == '0', !c.watching) << "BEST read-out";
        EXPECT_EQ(glyphAt(480 + 18 * 5, 192), '0') << "the score is shown either way";
    }
}

TEST_F(PlayDrawTest, TimeBarIsTimeLeftOver32) {
    struct Case {
        int timeLeft;
        int width;
    };
    for (const Case& c : {Case{4620, 144}, Case{320, 10}, Case{64, 2}, Case{63, 1}, Case{31, 0}, Case{0, 0}}) {
        SCOPED_TRACE(c.timeLeft);
        player().timeLeft = c.timeLeft;
        DrawScene();
        // The outline is on x 480 and 623, y 248 and 267; the fill from x 480
        // (over the outline where it reaches), green, red in the last ten
        // seconds: never the outline's grey, so the bar reads in its slot.
        const uint32_t fill = c.timeLeft > 0 && c.timeLeft <= LAST_SECONDS_FRAMES ? 0xC8281Eu : TIME_BAR_COLOUR;
        ASSERT_NE(fill, kGrey);
        const auto at = [&](int x) { return x - 480 < c.width ? fill : kGrey; };
        EXPECT_EQ(Pixel(480, 258), at(480));
        EXPECT_EQ(Pixel(623, 258), at(623));
        EXPECT_EQ(Pixel(550, 248), at(550));
        EXPECT_EQ(Pixel(550, 267), at(550));
        int filled = 0;
        for (int x = 481; x < 623; ++x) filled += Pixel(x, 258) == fill;
        EXPECT_EQ(filled, std::max(0, std::min(c.width, 143) - 1));
    }
}

TEST_F(PlayDrawTest, GaugesShowTallyMod20InStandardOnly) {
    const int kinds[7] = {1, 2, 3, 4, 5, 6, 8};
    const int tallies[7] = {7, 20, 39, 0, 1, 19, 45};
    for (int i = 0; i < 7; ++i) player().tally[kinds[i]] = tallies[i];
    player().tally[7] = 13;
    DrawScene();
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(kinds[i]);
        const int y = 288 + 24 * i;
        EXPECT_EQ(Pixel(480 + 12, y + 12), PieceColour(kinds[i]) & 0xFFFFFF);
        EXPECT_EQ(Pixel(512, y + 10), kGrey);
        EXPECT_EQ(Pixel(611, y + 10), kGrey);
        int filled = 0;
        for (int x = 513; x < 611; ++x) filled += Pixel(x, y + 10) == kGrey;
        EXPECT_EQ(filled, std::max(0, 5 * (tallies[i] % 20) - 1));
    }
    game().mode = MODE_RESPECT;
    DrawScene();
    for (int y = 280; y < 470; ++y)
        for (int x = 470; x < 640; x += 3) ASSERT_EQ(Pixel(x, y), 0u) << x << "," << y;
}

class WildAnimationTest : public PlayDrawTest {
protected:
    void SetUp() override {
        PlayDrawTest::SetUp();
        // Replace the see-through wild frames with opaque ones: the play
        // screen's pictures are loaded again.
        delete globals.playView;
        WriteArt(true);
        globals.playView = new PlayView();
        harness::FinishLoads();
        playtest::ClearBoard(block());
    }
};

TEST_F(WildAnimationTest, FourFramesOf15AndWildPopUsesFrame1) {
    Put(block(), 4, 4, PIECE_WILD);
    for (const auto& [age, frame] : std::vector<std::pair<int, int>>{{0, 0}, {14, 0}, {15, 1}, {44, 2}, {59, 3}, {60, 0}, {75, 1}}) {
        block().CellAt(4, 4).age = age;
        DrawScene();
        EXPECT_EQ(Pixel(Px(4) + 12, Py(4) + 12), WildFrameColour(frame) & 0xFFFFFF) << age;
    }
    block().CellAt(4, 4) = Cell{0, PIECE_WILD, 3, 16};
    DrawScene();
    EXPECT_EQ(Pixel(Px(4) + 12, Py(4) + 12), WildFrameColour(1) & 0xFFFFFF);
}

TEST_F(PlayDrawTest, CorruptedCellsAndGlobalsDrawWithoutHarm) {
    Put(block(), 1, 1, 99);
    Put(block(), 2, 1, -5);
    block().CellAt(3, 1) = Cell{0, 77, 0, 10};
    block().CellAt(4, 1) = Cell{PIECE_WILD, 0, -100, 0};
    game().character = 9;
    game().mode = -2;
    player().tally[1] = -7;
    player().timeLeft = -500;
    DrawScene();
    EXPECT_EQ(Pixel(Px(1) + 12, Py(1) + 12), kBack & 0xFFFFFF);
    EXPECT_EQ(Pixel(Px(3) + 12, Py(1) + 12), kBack & 0xFFFFFF);
    EXPECT_EQ(Pixel(3, 3), 0x11AA22u) << "an unknown character shows the first frame picture";
}

namespace {

// Text drawn with the test font reads back by each glyph's red channel.
std::string ReadGlyphs(int x, int y, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        const uint32_t p = harness::BackBufferPixel(x + 18 * k + 2, y + 12);
        text += (p & 0xFFFF) == 0x8080 ? char(((p >> 16) & 0xFF) + 32) : '?';
    }
    return text;
}

}  // namespace

TEST_F(PlayDrawTest, LockOutCountsItsSecondsBelowTheBoardAndHidesNoCell) {
    // "WAIT 5" centred under the board, on the frame's bottom edge (in
    // Japanese the game's own words, あと5秒).
    const int noticeX = 240 - (18 * 5 + 24) / 2, noticeY = LOCKOUT_NOTE_Y;
    EnglishTexts english;
    ASSERT_TRUE(english.started);
    Put(block(), 9, 9, 3);  // a piece where the old notice sat, mid-board
    Mouse(630, 470);
    RunFrames(1);
    std::vector<uint32_t> before = harness::ReadBackBuffer();
    // A miss: the rays meet only the border's 1 and 4.
    Mouse(Px(8) + 12, Py(8) + 12, 1);
    RunFrames(1);
    Mouse(630, 470);
    RunFrames(1);  // the pointer off the board again: no highlight
    ASSERT_EQ(player().lockout, LOCKOUT_FRAMES - 2);
    // Every pixel of the board is as it was: no veil, no plate over cells
    // (the click removed nothing, so nothing else changed).
    const std::vector<uint32_t> locked = harness::ReadBackBuffer();
    int changed = 0;
    for (int y = BOARD_TOP; y < BOARD_TOP + BOARD_SIZE * CELL_PIXELS; ++y)
        for (int x = BOARD_LEFT; x < BOARD_LEFT + BOARD_SIZE * CELL_PIXELS; ++x)
            if ((locked[y * 640 + x] & 0xFFFFFF) != (before[y * 640 + x] & 0xFFFFFF)) ++changed;
    EXPECT_EQ(changed, 0) << "the lock-out hides part of the board";
    EXPECT_EQ(ReadGlyphs(noticeX, noticeY, 6), "WAIT 5");
    StopTranslations();
    DrawScene();
    EXPECT_NE(ReadGlyphs(noticeX, noticeY, 6), "WAIT 5") << "Japanese: the game's own words";
    EXPECT_STREQ(Tr("あと%d秒"), "あと%d秒");
    ASSERT_TRUE(StartTranslationsIn(KORVA_BINARY_DIR "/locale"));
    // The count goes down by whole seconds: 5 until 240 frames are left.
    RunFrames(LOCKOUT_FRAMES - 2 - 241);
    EXPECT_EQ(ReadGlyphs(noticeX, noticeY, 6), "WAIT 5");
    RunFrames(1);
    EXPECT_EQ(ReadGlyphs(noticeX, noticeY, 6), "WAIT 4");
    RunFrames(239);
    ASSERT_EQ(player().lockout, 1);
    EXPECT_EQ(ReadGlyphs(noticeX, noticeY, 6), "WAIT 1");
    RunFrames(1);
    EXPECT_EQ(player().lockout, 0);
    EXPECT_NE(ReadGlyphs(noticeX, noticeY, 6), "WAIT 1") << "the count is gone with the lock-out";
}

TEST_F(PlayDrawTest, TheSpecialMovesAimIsOutlinedWhileItCanBeUsed) {
    // The outline runs round the 13 cells: on the left edge of the cell two
    // to the left of the aim, never inside a cell or on the aimed cell.
    const int column = 8, row = 8;
    struct Case {
        const char* name;
        int mode;
        bool ready;
        bool shown;
    };
    // Pixels compared with the same screen drawn with no aim at all.
    const int points[4][2] = {{Px(column - 2), Py(row) + 12},       // the outline's left edge
                              {Px(column) + 12, Py(row - 2)},       // its top
                              {Px(column - 2) + 12, Py(row) + 12},  // inside a cell of the move
                              {Px(column - 1), Py(row) + 12}};      // between two of its cells
    const auto look = [&](int mode, bool ready) {
        game().mode = mode;
        player().specialReady = ready;
        harness::SetMouse(Px(column) + 12, Py(row) + 12);
        SampleInput();
        ReadPlayInput(game().input);
        DrawScene();
        std::vector<uint32_t> out;
        for (const auto& p : points) out.push_back(Pixel(p[0], p[1]));
        return out;
    };
    const std::vector<uint32_t> bare = look(MODE_RESPECT, false);
    for (const Case& c : {Case{"Standard, move ready", MODE_STANDARD, true, true},
                          Case{"move used", MODE_STANDARD, false, false},
                          Case{"Respect", MODE_RESPECT, true, false}}) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> seen = look(c.mode, c.ready);
        EXPECT_EQ(seen[0] != bare[0], c.shown) << std::hex << seen[0];
        EXPECT_EQ(seen[1] != bare[1], c.shown) << std::hex << seen[1];
        EXPECT_EQ(seen[2], bare[2]) << "cells stay clear inside";
        EXPECT_EQ(seen[3], bare[3]) << "no line between the move's own cells";
    }
}

TEST_F(PlayDrawTest, TimeBarShowsSecondsLeftAndTurnsRedForTheLastTen) {
    struct Case {
        int timeLeft;
        const char* seconds;
        bool red;
    };
    for (const Case& c : {Case{4620, "77", false}, Case{601, "11", false}, Case{600, "10", true},
                          Case{541, "10", true}, Case{61, "2", true}, Case{1, "1", true}, Case{0, "0", false}}) {
        SCOPED_TRACE(c.timeLeft);
        player().timeLeft = c.timeLeft;
        DrawScene();
        const int length = static_cast<int>(std::string(c.seconds).size());
        const int x = TIME_SECONDS_RIGHT - (length == 2 ? 42 : 24);
        EXPECT_EQ(ReadGlyphs(x, TIME_SECONDS_Y, length), c.seconds);
        const uint32_t fill = Pixel(481, 258);
        if (c.timeLeft >= 64) {
            EXPECT_EQ(fill, c.red ? 0xC8281Eu : TIME_BAR_COLOUR) << std::hex << fill;
        }
        // The plate behind the seconds is red only in the closing stretch.
        EXPECT_EQ(Pixel(x - 2, TIME_SECONDS_Y + 12) == 0xC8281Eu, c.red);
    }
}

TEST_F(PlayDrawTest, SpecialMoveHintOnlyInStandardAndDimmedOnceUsed) {
    struct Case {
        int mode, character;
        bool ready;
        int alpha;  // 0: not drawn
    };
    for (const Case& c : {Case{MODE_STANDARD, 0, true, 255}, Case{MODE_STANDARD, 1, true, 255},
                          Case{MODE_STANDARD, 1, false, HINT_USED_ALPHA}, Case{MODE_RESPECT, 0, true, 0},
                          Case{MODE_RESPECT, 1, false, 0}}) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.character << " " << c.ready);
        game().mode = c.mode;
        game().character = c.character;
        player().specialReady = c.ready;
        DrawScene();
        const uint32_t at = Pixel(HINT_X + HINT_W / 2, HINT_Y + HINT_H / 2);
        // The stand-in frame picture is 8 x 8, so black lies under the hint.
        EXPECT_TRUE(NearBlend(at, kHint[c.character], 0, c.alpha)) << std::hex << at;
    }
}
