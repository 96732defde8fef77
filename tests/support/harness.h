// Headless fixture for tests that drive whole frames: a fresh working folder,
// injected mouse and keys, no pacing, captured message boxes and exits, and
// back-buffer reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "play/game_state.h"

namespace test {

struct MessageBoxRecord {
    std::string caption;
    std::string text;
};

// A scratch folder that becomes the working folder for the test's lifetime.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

// Flat-colour stand-in art, so screen tests do not depend on the shipped
// pictures. colour is 0xAARRGGBB.
void WritePng(const std::string& path, int width, int height, uint32_t colour);
// A strip of `count` tiles of tileW x tileH, tile i filled with colours[i].
void WriteTilesPng(const std::string& path, int tileW, int tileH, const std::vector<uint32_t>& colours,
                   int across = 0);

// Installs the seams every game test wants: message boxes recorded, no
// pacing, injected input. Restores on destruction.
class GameFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a config.txt that passes validation (Name "tester").
    void WriteDefaultConfig(const std::string& name = "tester");
    // StartUp() of the real game (platform, loading scene, font).
    void StartGame();
    // Runs n whole frames; returns false if the loop wanted to end earlier.
    bool RunFrames(int n);
    // Runs frames until the scene is `scene` (at most limit frames).
    bool RunUntilScene(int scene, int limit = 2000);
    // Mouse at (x, y) with the given buttons for the next frames.
    void Mouse(int x, int y, int buttons = 0);
    // Press and hold for one frame, then release for one frame.
    void Click(int x, int y, int button = 0);
    void Key(int scanCode, bool down);
    uint32_t Pixel(int x, int y);  // 0x00RRGGBB
    // The game's state (once the loading scene has set the game up).
    GameState& game() { return *globals.game; }

    ScratchFolder folder;
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<std::string> browserOpened;
    std::vector<std::string> clipboard;
    bool started = false;
};

}  // namespace test
