// The platform layer and the small helpers over it: volume rules, the music
// rule, mouse edges, bitmap text placement, screenshots and the frame loop.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>

#include "app/game.h"
#include "core/globals.h"
#include "app/screenshot.h"
#include "core/assets.h"
#include "core/sound_tables.h"
#include "platform/files.h"
#include "platform/harness.h"
#include "platform/video_internal.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "core/text.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;
using test::GameFixture;

// Only the sample after the buttons go from up to down reports a press, so a held button stays
// pressed for exactly one SampleInput call.
TEST(Input, PressIsTheFrameTheButtonWentDown) {
    harness::InjectInput(true);
    // A zeroed InputState has no buttons held from before, which is why a button already down at
    // the first sample counts as a press.
    input = InputState{};
    // Held at start: a press in the first frame.
    harness::SetMouseButtons(1);
    SampleInput();
    EXPECT_TRUE(MousePressed(MOUSE_LEFT));
    SampleInput();
    EXPECT_FALSE(MousePressed(MOUSE_LEFT)) << "held, not pressed again";
    // The sample with no buttons down is needed before the next press; without it, the left button
    // would still count as held and report no new press.
    harness::SetMouseButtons(0);
    SampleInput();
    harness::SetMouseButtons(3);  // left and right together
    SampleInput();
    EXPECT_TRUE(MousePressed(MOUSE_LEFT));
    EXPECT_TRUE(MousePressed(MOUSE_RIGHT));
    EXPECT_FALSE(MousePressed(MOUSE_MIDDLE));
    // Any index other than the three named buttons reports no press, even with buttons down.
    EXPECT_FALSE(MousePressed(7));
    harness::SetMouse(-15, 900);  // off the window: not clamped
    SampleInput();
    EXPECT_EQ(input.mouseX, -15);
    EXPECT_EQ(input.mouseY, 900);
    // Injection is turned off again so later tests read input the normal way.
    harness::InjectInput(false);
}

TEST(Screenshot, Numbering) {
    struct Case {
        std::vector<std::string> names;
        int next;
    } cases[] = {
        {{}, 1},
        {{"001.png", "007.png"}, 8},
        {{"999.png"}, 1000},
        {{"999.png", "1000.png"}, 1001},
        {{"005.PNG"}, 1},         // not ours: wrong case
        {{"abc.png", "12.png"}, 13},
        {{"x.png.png"}, 1},
        {{"0000000000000000000000042.png"}, 1},  // absurd runs are ignored, not overflowed
    };
    // The next number is one past the highest number among names made only of digits followed by a
    // lower-case ".png". Trace: 001 and 007 give 8; 999 and 1000 give 1001, so runs longer than
    // three digits still count; abc.png, 005.PNG and x.png.png match nothing, and the 25-digit run
    // is skipped, leaving 1.
    for (const Case& c : cases) EXPECT_EQ(NextScreenshotNumber(c.names), c.next);
}

TEST(AtomicWrite, ReplacesWholeOrNothing) {
    test::ScratchFolder folder;
    ASSERT_TRUE(WriteFileAtomic("a.bin", "12345678", 8));
    EXPECT_EQ(folder.Read("a.bin"), "12345678");
    // The second write is shorter than the first. Reading back exactly "xy" shows the file was
    // replaced whole, with no tail left from the old eight bytes.
    ASSERT_TRUE(WriteFileAtomic("a.bin", "xy", 2));
    EXPECT_EQ(folder.Read("a.bin"), "xy");
    // A folder that does not exist: the write fails and leaves nothing behind.
    EXPECT_FALSE(WriteFileAtomic("missing/a.bin", "1", 1));
    // Every entry in the scratch folder is counted, so a temporary file left by the failed write
    // would raise the count above the one a.bin.
    int files = 0;
    for (auto& e : fs::directory_iterator(folder.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file may stay behind";
}

TEST(Files, ReadNeverPassesTheBuffer) {
    test::ScratchFolder folder;
    folder.Write("data/x.bin", std::string("abcdefghij"));
    char buffer[6] = {'-', '-', '-', '-', '-', '-'};
    // The asset is named with backslashes but stored with a slash. AssetSize gives the full 10
    // bytes whatever buffer is used later.
    EXPECT_EQ(AssetSize("data\\x.bin"), 10);
    EXPECT_TRUE(ReadAssetInto("data\\x.bin", buffer, 4));
    // Only the 4 requested bytes are written. The last two '-' show that nothing lands past them,
    // not even a terminating NUL.
    EXPECT_EQ(std::string(buffer, 6), "abcd--");
    EXPECT_FALSE(ReadAssetInto("data\\none.bin", buffer, 4));
    EXPECT_FALSE(AssetExists("data"));  // a folder is not an asset
}

TEST(Http, AnswerIsCutAndTerminated) {
    SetHttpSeam([](const std::string&, const HttpOptions&) { return std::string(5000, 'x'); });
    char out[4096];
    // The seam answers 5000 bytes into a 4096-byte buffer. 4095 are copied, the last byte is kept
    // for the NUL, and the count copied is returned.
    EXPECT_EQ(HttpFetch("http://127.0.0.1:1/", HttpOptions{}, out, sizeof out), 4095);
    EXPECT_EQ(out[4095], 0);
    SetHttpSeam(nullptr);
    // Nothing listens on port 1: no bytes, still a terminated text.
    out[0] = 'q';
    EXPECT_EQ(HttpFetch("http://127.0.0.1:1/", HttpOptions{}, out, sizeof out), 0);
    EXPECT_EQ(out[0], 0);
}

class PlatformFrames : public GameFixture {
protected:
    // A stand-in font whose every glyph cell is fully white, on a black screen.
    void StartWithWhiteFont() {
        // There are 96 all-white cells of 24x24 pixels, so every character the font can draw is a
        // solid white square.
        std::vector<uint32_t> white(96, 0xFFFFFFFF);
        test::WriteTilesPng("data/ascii.png", 24, 24, white, 16);
        ASSERT_EQ(PlatformInit(), 0);
        started = true;
        // The font loads through the asynchronous loader; FinishLoads completes it before any text
        // is drawn.
        LoadFont();
        harness::FinishLoads();
        // A black screen means any white pixel checked below came from the text.
        DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    }
};

TEST_F(PlatformFrames, BitmapTextCellsSitOnTheirAdvance) {
    StartWithWhiteFont();
    // Six cells 24 pixels wide sit 18 pixels apart, so neighbouring cells overlap. Rows run from
    // 50 to 73, so y 74 lies just below every cell.
    DrawBitmapText("000000", 100, 50);
    // Cells at 100, 118, ... 190: the last covers 190..213.
    EXPECT_EQ(Pixel(100, 50), 0xFFFFFFu);
    EXPECT_EQ(Pixel(213, 73), 0xFFFFFFu);
    EXPECT_EQ(Pixel(214, 60), 0u);
    EXPECT_EQ(Pixel(99, 60), 0u);
    EXPECT_EQ(Pixel(150, 74), 0u);
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    // The newline moves down 28 pixels and back to x 300. The first line's cells end at row 223,
    // and the second starts at 228.
    DrawBitmapText("12\n34", 300, 200);
    EXPECT_EQ(Pixel(300, 228), 0xFFFFFFu) << "second line 28 pixels lower, back at x";
    EXPECT_EQ(Pixel(300, 226), 0u) << "the lines' cells do not touch";
}

TEST_F(PlatformFrames, HighBytesLeaveAGapAndDrawNothing) {
    StartWithWhiteFont();
    // The two bytes of the UTF-8 "é" each advance 18 pixels without drawing anything, so "A"
    // starts at 2 × 18 = 36.
    DrawBitmapText("\xC3\xA9" "A", 0, 0);
    EXPECT_EQ(Pixel(10, 10), 0u);
    EXPECT_EQ(Pixel(35, 10), 0u);
    EXPECT_EQ(Pixel(36, 10), 0xFFFFFFu) << "A after two 18-pixel gaps";
}

TEST_F(PlatformFrames, DrawBoxEdgesAndBlend) {
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    // The box runs from its first corner up to its second corner, which it does not include, so
    // 10..19 is filled on each axis.
    DrawBox(10, 10, 20, 20, MakeColor(255, 0, 0), true);
    EXPECT_EQ(Pixel(10, 10), 0xFF0000u);
    EXPECT_EQ(Pixel(19, 19), 0xFF0000u);
    EXPECT_EQ(Pixel(20, 19), 0u) << "right edge exclusive";
    EXPECT_EQ(Pixel(19, 20), 0u) << "bottom edge exclusive";
    SetBlend(BlendMode::Alpha, 300);  // clamped to 255: opaque
    DrawBox(30, 30, 40, 40, MakeColor(0, 255, 0), true);
    EXPECT_EQ(Pixel(35, 35), 0x00FF00u);
    SetBlend(BlendMode::Alpha, 128);
    // White at alpha 128 over black comes out near 128 in each channel; the check allows a
    // rounding of ±2.
    DrawBox(50, 50, 60, 60, MakeColor(255, 255, 255), true);
    uint32_t half = Pixel(55, 55);
    EXPECT_NEAR(int(half & 0xFF), 128, 2);
    SetBlend(BlendMode::None, 0);
    // false draws only the outline: x 70 lies on the left edge, and 75,75 is inside.
    DrawBox(70, 70, 80, 80, MakeColor(0, 0, 255), false);
    EXPECT_EQ(Pixel(70, 75), 0x0000FFu);
    EXPECT_EQ(Pixel(75, 75), 0u) << "outline only";
}

// An idle screen costs next to nothing: a frame drawn like the last one is
// counted and paced, but neither drawn again nor scaled and shown; any
// change, a new picture or a look at the back buffer mid-frame still gets
// the right pixels.
TEST_F(PlatformFrames, AFrameLikeTheOneShownIsCountedButNotShownAgain) {
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    harness::SetPacing(false);
    const auto draw = [](int x) {
        DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
        DrawBox(x, 10, x + 10, 20, MakeColor(255, 0, 0), true);
    };
    // The first frame is shown once. The counts taken after it are the baseline for the checks
    // that follow.
    draw(10);
    PresentFrame();
    const int64_t presents = harness::PresentCount(), shown = harness::ShownCount();
    for (int k = 0; k < 5; ++k) {
        // The same calls as the frame already shown: PresentCount grows with each of the five, but
        // ShownCount does not.
        draw(10);
        PresentFrame();
    }
    EXPECT_EQ(harness::PresentCount(), presents + 5) << "every frame counts";
    EXPECT_EQ(harness::ShownCount(), shown) << "the same frame is not shown again";
    EXPECT_EQ(Pixel(15, 15), 0xFF0000u) << "the back buffer still holds it";

    // Moving the red box to x 30 changes the frame, so the next PresentFrame shows it.
    draw(30);
    EXPECT_EQ(Pixel(35, 15), 0xFF0000u) << "read mid-frame: the frame's draws so far";
    EXPECT_EQ(Pixel(15, 15), 0u);
    PresentFrame();
    EXPECT_EQ(harness::ShownCount(), shown + 1) << "a changed frame is shown";

    // Same draws again, but a blend setting differs: another frame.
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    // Only the blend setting of the red box differs from the last shown frame. That alone makes it
    // a new frame, and the box comes out half red over black.
    SetBlend(BlendMode::Alpha, 128);
    DrawBox(30, 10, 40, 20, MakeColor(255, 0, 0), true);
    SetBlend(BlendMode::None, 0);
    PresentFrame();
    EXPECT_EQ(harness::ShownCount(), shown + 2);
    EXPECT_NEAR(int(Pixel(35, 15) >> 16), 128, 2);

    // A picture that arrives changes the frame although the calls are alike.
    test::WritePng("data/red.png", 8, 8, 0xFFFF0000);
    const int image = LoadImageAsync("data\\red.png");
    // In the first pass the image is still pending and draws nothing. FinishLoads then delivers
    // it, so the second pass makes the same calls but gets a different picture, which must be
    // shown.
    for (int k = 0; k < 2; ++k) {
        draw(30);
        DrawImage(100, 100, image, false);
        PresentFrame();
        harness::FinishLoads();
    }
    draw(30);
    DrawImage(100, 100, image, false);
    PresentFrame();
    // The 8x8 image at 100,100 covers 100..107, so 104,104 is inside it.
    EXPECT_EQ(Pixel(104, 104), 0xFF0000u) << "the picture that arrived is drawn";
    FreeImage(image);
}

TEST_F(PlatformFrames, MissingAndPendingImagesDrawNothing) {
    test::WritePng("data/red.png", 8, 8, 0xFFFF0000);
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    // A missing file gives -1 at once rather than a handle.
    EXPECT_EQ(LoadImage("data\\none.png"), -1);
    int h = LoadImageAsync("data\\red.png");
    ASSERT_GE(h, 0);
    // After FinishLoads nothing is pending and the handle is ready to draw.
    harness::FinishLoads();
    EXPECT_EQ(PendingLoads(), 0);
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    DrawImage(4, 4, h, true);
    // Both -1 and a handle never handed out are passed over without drawing.
    DrawImage(100, 100, -1, true);
    DrawImage(100, 100, 12345, true);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000u);
    // The image at 4,4 covers 4..11, so 12,12 lies just outside it.
    EXPECT_EQ(Pixel(12, 12), 0u);
    int w = 0, hh = 0;
    GetImageSize(h, &w, &hh);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(hh, 8);
    FreeImage(h);
    DrawImage(40, 40, h, true);
    EXPECT_EQ(Pixel(40, 40), 0u) << "a freed handle draws nothing";
}

TEST_F(PlatformFrames, MusicIsNeverRestartedAndEffectsUseTheirVolume) {
    // Tiny valid WAV files stand in for every sound.
    auto wav = [] {
        std::string w = "RIFF";
        uint32_t dataBytes = 2000;
        auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(char(v >> (8 * i))); };
        auto put16 = [&](uint16_t v) { w.push_back(char(v)); w.push_back(char(v >> 8)); };
        put32(36 + dataBytes);
        w += "WAVEfmt ";
        // The fmt chunk is 16 bytes: PCM format 1, one channel, 22050 Hz, 44100 bytes per second,
        // 2-byte blocks and 16 bits; silence follows.
        put32(16); put16(1); put16(1); put32(22050); put32(44100); put16(2); put16(16);
        w += "data";
        put32(dataBytes);
        w += std::string(dataBytes, '\0');
        return w;
    }();
    for (const char* f : {"data/bgm_title.mp3", "bgm_main.mp3", "data/ok.wav", "data/cansel.wav", "data/click.wav",
                          "data/bu.wav", "data/end.wav", "data/bomb1.wav", "data/bomb2.wav"})
        folder.Write(f, wav);
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    LoadBgm();
    LoadSoundEffects();
    // After loading, the title music is at volume 127 and the OK effect at 84.
    EXPECT_EQ(harness::SoundStatsOf(bgmHandles[BGM_TITLE]).lastVolume, 127);
    EXPECT_EQ(harness::SoundStatsOf(soundEffectHandles[SE_OK]).lastVolume, 84);
    // SetSoundEffectVolume changes the volume of each effect and keeps the setting in
    // globals.seVolume, but leaves the music handles as they were.
    SetSoundEffectVolume(50);
    EXPECT_EQ(harness::SoundStatsOf(soundEffectHandles[SE_BOMB2]).lastVolume, 42);
    EXPECT_EQ(harness::SoundStatsOf(bgmHandles[BGM_TITLE]).lastVolume, 127) << "effects leave the music alone";
    EXPECT_EQ(globals.seVolume, 50);

    PlayBgm(BGM_TITLE);
    PlayBgm(BGM_TITLE);
    // The second PlayBgm of a track already playing is ignored, so it is counted as one play.
    EXPECT_EQ(harness::SoundStatsOf(bgmHandles[BGM_TITLE]).plays, 1) << "a playing track is not restarted";
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    // Starting another track stops the one that was playing.
    PlayBgm(BGM_MAIN);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 0);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_MAIN]), 1);
    StopAllBgm();
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_MAIN]), 0);
    PlayBgm(BGM_TITLE);
    EXPECT_EQ(harness::SoundStatsOf(bgmHandles[BGM_TITLE]).plays, 2) << "a stopped track starts again";
    // An invalid handle answers -1, neither playing nor stopped.
    EXPECT_EQ(IsSoundPlaying(-1), -1);
    PlayBgm(77);  // never loaded: nothing happens
}

TEST_F(PlatformFrames, HeldPGivesOneScreenshotPerPress) {
    WriteDefaultConfig();
    StartGame();
    Key(KEY_P, true);
    // Holding P for five frames writes only the first shot, because the screenshot is taken on the
    // press, not while the key is held.
    RunFrames(5);
    EXPECT_TRUE(folder.Exists("ss/001.png"));
    EXPECT_FALSE(folder.Exists("ss/002.png"));
    Key(KEY_P, false);
    RunFrames(1);
    Key(KEY_P, true);
    RunFrames(1);
    EXPECT_TRUE(folder.Exists("ss/002.png"));
    std::string png = folder.Read("ss/001.png");
    ASSERT_GT(png.size(), 24u);
    // PNG header: width and height are big-endian at bytes 16..23.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    // The shot is 640x480, the size of the screen the game draws on.
    EXPECT_EQ(be32(16), 640u);
    EXPECT_EQ(be32(20), 480u);
}

TEST_F(PlatformFrames, QuitEndsTheLoopAfterTheFrameIsPresented) {
    WriteDefaultConfig();
    StartGame();
    RunFrames(3);
    int64_t presented = harness::PresentCount();
    int32_t frames = globals.frameCount;
    globals.quitRequested = true;
    // With a quit request, RunFrame still presents the frame and counts it, then returns false.
    EXPECT_FALSE(RunFrame());
    EXPECT_EQ(harness::PresentCount(), presented + 1);
    EXPECT_EQ(globals.frameCount, frames + 1);
    globals.quitRequested = false;
    harness::RequestClose();
    EXPECT_FALSE(RunFrame()) << "a closed window ends the loop too";
}

TEST_F(PlatformFrames, AResizedWindowScalesByWholePixelsWithBarsAndTheMouseFollows) {
    // Injection is off, so the mouse position comes from the SDL events pushed below.
    harness::InjectInput(false);
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    // This needs a display shorter than 960 pixels, which is 2 × 480, so that the scale of 2
    // cannot fit.
    ASSERT_LT(usable.h, 960) << "the test needs a display too small for 2x";
    SetWindowScale(2);
    int w = 0, h = 0;
    SDL_GetWindowSize(video::window, &w, &h);
    EXPECT_EQ(w, 640) << "a scale the display cannot hold is cut to one it can";
    EXPECT_EQ(h, 480);

    // The window is resized and a size-change event is pushed, so PumpMessages works out the scale
    // and bars again.
    const auto resize = [](int width, int height) {
        SDL_SetWindowSize(video::window, width, height);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
        e.window.windowID = SDL_GetWindowID(video::window);
        e.window.data1 = width;
        e.window.data2 = height;
        SDL_PushEvent(&e);
        PumpMessages();
    };
    // A motion event in window pixels is pushed, and the position the game reads back is returned.
    const auto mouse = [](int wx, int wy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = wx;
        e.motion.y = wy;
        SDL_PushEvent(&e);
        PumpMessages();
        std::pair<int, int> at;
        GetMousePosition(&at.first, &at.second);
        return at;
    };
    struct Case {
        int width, height;  // the window, as the player made it
        int wx, wy;         // the pointer in it
        int x, y;           // where the game sees it
    } cases[] = {
        {1000, 700, 180, 110, 0, 0},  // 1x, bars of 180 and 110
        {1000, 700, 180 + 101, 110 + 61, 101, 61},
        {1000, 700, 179, 109, -1, -1},  // on the bars: off the screen
        {1000, 700, 180 + 640, 110 + 480, 640, 480},
        {1280, 960, 101, 61, 50, 30},  // 2x, no bars
        {1280, 960, -1, 959, -1, 479},
        {1400, 1000, 60 + 2 * 320, 20 + 2 * 240, 320, 240},  // 2x with bars
    };
    // The scale is the largest whole number that fits, and the bars are half of what is left over.
    // At 1000x700 the scale is 1, with bars of (1000-640)/2 = 180 and (700-480)/2 = 110. At
    // 1400x1000 the scale is 2, with bars of 60 and 20. Window x -1 at scale 2 still maps to -1,
    // not 0, and 640,480 is not clamped to the screen.
    for (const Case& c : cases) {
        resize(c.width, c.height);
        SDL_GetWindowSize(video::window, &w, &h);
        ASSERT_EQ(w, c.width);
        const auto [x, y] = mouse(c.wx, c.wy);
        EXPECT_EQ(x, c.x) << c.width << "x" << c.height << " at " << c.wx << "," << c.wy;
        EXPECT_EQ(y, c.y) << c.width << "x" << c.height << " at " << c.wx << "," << c.wy;
    }
    harness::InjectInput(true);
}

TEST_F(PlatformFrames, TheWindowAndDevicesStateResetsInOneCallOnceClosed) {
    WriteDefaultConfig();
    StartGame();
    RunFrames(3);
    ASSERT_GT(harness::PresentCount(), 0);
    // While the window is open, ResetPlatformState refuses and keeps the present count.
    EXPECT_FALSE(harness::ResetPlatformState()) << "an open window keeps its state";
    EXPECT_GT(harness::PresentCount(), 0);
    ShutDown();
    started = false;
    EXPECT_GT(harness::PresentCount(), 0) << "closing alone leaves the count";
    // Only after ShutDown does a single reset clear the count to zero.
    EXPECT_TRUE(harness::ResetPlatformState());
    EXPECT_EQ(harness::PresentCount(), 0);
}
