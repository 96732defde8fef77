// Stand-in art and sounds for the scene tests, and ways to read the screen
// back: every picture is one flat colour, and every glyph of the bitmap font
// has a colour of its own, so a drawn text line can be read back character by
// character.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "front/upload_queue.h"
#include "core/globals.h"
#include "play/game_state.h"
#include "app/loading.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/title.h"
#include "play/board.h"
#include "front/play_view.h"
#include "play/player.h"
#include "core/assets.h"
#include "core/sound_tables.h"
#include "platform/harness.h"
#include "platform/translate.h"
#include "tests/support/harness.h"

namespace fronttest {

// 0x00RRGGBB of the flat pictures (drawn opaque).
constexpr uint32_t LOADBACK = 0xFFFFFF;  // white: a pixel's channel is the fade's alpha
constexpr uint32_t SPINNER = 0x00FF00;
constexpr uint32_t TITLE = 0x204060;
constexpr uint32_t LOGO = 0xA0A000;
constexpr uint32_t STORY = 0x603020;
constexpr uint32_t START = 0x406080;
constexpr uint32_t RULE0 = 0x801000;     // rule page k: RULE0 + k
constexpr uint32_t RANK0 = 0x105010;     // ranking list k: RANK0 + k
constexpr uint32_t RANK_LOCAL0 = 0x106020;  // this computer's list k, server not reached
constexpr uint32_t NOW_LOADING = 0xC000C0;
constexpr uint32_t GAMEOVER = 0x506070;
constexpr int NOW_LOADING_W = 100, NOW_LOADING_H = 60;

// Logo: transparent except the band of rows 16..31, so its bob can be seen.
constexpr int LOGO_BAND_TOP = 16, LOGO_BAND_BOTTOM = 31;

// Glyph of byte c (33..127): r 0x30, g c, b 0x50. The space glyph is empty.
constexpr uint32_t GlyphColour(int c) { return 0x300050u | (uint32_t(c) << 8); }

// A silent PCM WAV: 8-bit mono at 8000 Hz, `seconds` long.
inline std::string WavBytes(int seconds) {
    std::string w = "RIFF";
    const uint32_t dataBytes = 8000u * seconds;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(char(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back(char(v)); w.push_back(char(v >> 8)); };
    put32(36 + dataBytes);
    w += "WAVEfmt ";
    put32(16); put16(1); put16(1); put32(8000); put32(8000); put16(1); put16(8);
    w += "data";
    put32(dataBytes);
    w += std::string(dataBytes, char(0x80));
    return w;
}

// Effects are short; the music lasts longer than any test, so "playing" can be
// asked of it at any point.
inline void WriteSounds(const test::ScratchFolder& folder) {
    const std::string music = WavBytes(60), effect = WavBytes(1);
    for (const char* f : {"data/bgm_title.mp3", "bgm_main.mp3", "data/bgm_main.mp3"}) folder.Write(f, music);
    for (const char* f : {"data/ok.wav", "data/cansel.wav", "data/click.wav", "data/bu.wav", "data/end.wav",
                          "data/bomb1.wav", "data/bomb2.wav"})
        folder.Write(f, effect);
}

inline void WriteFont() {
    std::vector<uint32_t> tiles(96, 0);
    for (int i = 1; i < 96; ++i) tiles[i] = 0xFF000000u | GlyphColour(32 + i);
    test::WriteTilesPng("data/ascii.png", 24, 24, tiles, 16);
}

// The pictures of the loading, title and game-over scenes.
inline void WriteFrontArt() {
    test::WritePng("data/loadback.png", 640, 480, 0xFF000000u | LOADBACK);
    test::WritePng("data/loading.png", 32, 32, 0xFF000000u | SPINNER);
    test::WritePng("data/title.png", 640, 480, 0xFF000000u | TITLE);
    std::vector<uint32_t> logoRows(30, 0);
    logoRows[1] = 0xFF000000u | LOGO;
    test::WriteTilesPng("data/logo.png", 640, 16, logoRows, 1);
    test::WritePng("data/arasuji.png", 640, 480, 0xFF000000u | STORY);
    test::WritePng("data/start.png", 640, 480, 0xFF000000u | START);
    for (int k = 0; k < 5; ++k)
        test::WritePng("data/rule" + std::to_string(k + 1) + ".png", 640, 480, 0xFF000000u | (RULE0 + k));
    for (int k = 0; k < 2; ++k)
        test::WritePng("data/rank" + std::to_string(k + 1) + ".png", 640, 480, 0xFF000000u | (RANK0 + k));
    for (int k = 0; k < 2; ++k)
        test::WritePng("data/ranklocal" + std::to_string(k + 1) + ".png", 640, 480, 0xFF000000u | (RANK_LOCAL0 + k));
    test::WritePng("data/nl.png", NOW_LOADING_W, NOW_LOADING_H, 0xFF000000u | NOW_LOADING);
    test::WritePng("data/gameover.png", 640, 480, 0xFF000000u | GAMEOVER);
    WriteFont();
}

// An option not chosen: black at DIMMED_ALPHA over an opaque colour.
inline uint32_t Dimmed(uint32_t colour) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF;
        out |= (c * (255 - DIMMED_ALPHA) / 255) << shift;
    }
    return out;
}

// The highlight's glow over an opaque colour (inside its gold rim).
inline uint32_t Highlighted(uint32_t colour) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFF;
        const uint32_t h = (HIGHLIGHT_COLOUR >> shift) & 0xFF;
        out |= ((h * HIGHLIGHT_ALPHA + c * (255 - HIGHLIGHT_ALPHA)) / 255) << shift;
    }
    return out;
}

// Equal within a rounding step per channel.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    }
    return true;
}

// Reads `count` characters of bitmap text drawn at (x, y): each cell is sampled
// where only its own glyph can reach (the next glyph starts 18 pixels on).
inline std::string ReadText(int x, int y, int count) {
    std::string text;
    for (int k = 0; k < count; ++k) {
        const uint32_t p = harness::BackBufferPixel(x + 18 * k + 12, y + 12) & 0xFFFFFF;
        const bool glyph = (p & 0xFF00FF) == 0x300050 && ((p >> 8) & 0xFF) > 32;
        text += glyph ? char((p >> 8) & 0xFF) : ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The game's words in English, as a C.UTF-8 player reads them, for the
// length of a test that reads drawn words (without the catalogues the game
// draws its own Japanese).
class EnglishTexts {
public:
    EnglishTexts() {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", "C.UTF-8", 1);
        started_ = StartTranslationsIn(KORVA_BINARY_DIR "/locale");
    }
    ~EnglishTexts() {
        StopTranslations();
        unsetenv("LANG");
    }
    bool started() const { return started_; }

private:
    bool started_ = false;
};

// Scene tests start the real game in a scratch folder with the stand-in art.
class FrontFixture : public test::GameFixture {
protected:
    void SetUp() override {
        test::GameFixture::SetUp();
        savedSettings = settings;
        settings = Settings{};
        WriteDefaultConfig();
        WriteSounds(folder);
    }
    void TearDown() override {
        // Uploads left waiting by one test are not sent during the next.
        ForgetUploadsInMemory();
        test::GameFixture::TearDown();
        settings = savedSettings;
    }

    // From start-up through the loading scene to the title's first frame.
    void StartToTitle() {
        StartGame();
        // The set-up frame, then every picture in before the loading scene
        // looks again, so the hand-over comes 32 frames later on any machine.
        RunFrames(LOADING_FADE_FRAMES + 1);
        harness::FinishLoads();
        ASSERT_TRUE(RunUntilScene(SCENE_TITLE, LOADING_FADE_FRAMES + 2));
        ASSERT_NE(globals.title, nullptr);
    }

    int Plays(int effect) { return harness::SoundStatsOf(soundEffectHandles[effect]).plays; }
    int BgmPlays(int track) { return harness::SoundStatsOf(bgmHandles[track]).plays; }

    // Mouse held at (x, y) with these buttons for one frame, then released for one.
    void Press(int x, int y, int buttons) {
        Mouse(x, y, buttons);
        RunFrames(1);
        Mouse(x, y, 0);
    }

    Settings savedSettings;
};

}  // namespace fronttest
