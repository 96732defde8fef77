/*
 * Support code for tests that run the whole game without a visible window. ScratchFolder makes a
 * freshly named temp directory and makes it the working folder until it is destroyed, so relative
 * paths such as config.txt land there. WritePng and WriteTilesPng save flat-colour images through
 * SDL_image for screen tests. GameFixture resets the global game and input state, turns off
 * pacing, injects input and replaces message boxes, browser, clipboard, clock and HTTP with
 * recorders or fixed answers; TearDown shuts the game down, frees the scenes and removes those
 * replacements. Because folder is a fixture member, it exists before SetUp and outlives TearDown.
 */
#include "tests/support/harness.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <random>
#include <sstream>

#include "app/game.h"
#include "core/globals.h"
#include "app/loading.h"
#include "front/gameover.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "play/board.h"
#include "front/play_view.h"
#include "play/player.h"

namespace fs = std::filesystem;

namespace test {

// Random names are tried until create_directory returns true, which it does only when it made a
// new folder, so two tests never share one.
ScratchFolder::ScratchFolder() {
    previous_ = fs::current_path();
    std::random_device rd;
    for (;;) {
        path_ = fs::temp_directory_path() / ("korva-test-" + std::to_string(rd()));
        if (fs::create_directory(path_)) break;
    }
    fs::current_path(path_);
}

// The error_code overloads keep the destructor from throwing. The working folder is restored
// before removal, and owner rights are added back to the folder so removal still works if a test
// took them away.
ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Missing parent folders are created, and trunc replaces any earlier content.
void ScratchFolder::Write(const std::string& relative, const std::string& bytes) const {
    fs::path p = path_ / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A missing file yields an empty string, since nothing can be copied out of an unopened stream.
std::string ScratchFolder::Read(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool ScratchFolder::Exists(const std::string& relative) const { return fs::exists(path_ / relative); }

// A bare file name has an empty parent, so "." is used instead. The ASSERT leaves only this
// function, so callers still free their surface.
static void SaveSurface(SDL_Surface* s, const std::string& path) {
    fs::create_directories(fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path());
    ASSERT_EQ(IMG_SavePNG(s, path.c_str()), 0) << path;
}

// The surface is ARGB8888, so a 0xAARRGGBB colour fills it as given.
void WritePng(const std::string& path, int width, int height, uint32_t colour) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, colour);
    SaveSurface(s, path);
    SDL_FreeSurface(s);
}

// Tiles fill rows left to right. For example, five colours with across 2 give down = (5 + 1) / 2 =
// 3; tile 4 sits at column 0, row 2, and the unused cell keeps fill 0. An across of 0 or less puts
// every tile in one row.
void WriteTilesPng(const std::string& path, int tileW, int tileH, const std::vector<uint32_t>& colours, int across) {
    int count = int(colours.size());
    if (across <= 0) across = count;
    int down = (count + across - 1) / across;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, tileW * across, tileH * down, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(s, nullptr);
    SDL_FillRect(s, nullptr, 0);
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{(i % across) * tileW, (i / across) * tileH, tileW, tileH};
        SDL_FillRect(s, &r, colours[i]);
    }
    SaveSurface(s, path);
    SDL_FreeSurface(s);
}

// The clock is fixed and HTTP returns an empty body, so results do not depend on the date or the
// network.
void GameFixture::SetUp() {
    globals = GameGlobals{};
    input = InputState{};
    harness::SetPacing(false);
    harness::InjectInput(true);
    SetMessageBoxSeam([this](const std::string& c, const std::string& t) { messageBoxes.push_back({c, t}); });
    SetBrowserSeam([this](const std::string& url) { browserOpened.push_back(url); });
    SetClipboardSeam([this](const std::string& text) {
        clipboard.push_back(text);
        return true;
    });
    SetCalendarClock([] { return int64_t(1700000000); });
    SetHttpSeam([](const std::string&, const HttpOptions&) { return std::string(); });
}

// ShutDown runs only if StartGame succeeded. The browser-start seam is cleared too, though SetUp
// does not install it, because a test may have.
void GameFixture::TearDown() {
    if (started) ShutDown();
    started = false;
    // The game never deletes its scenes (they live as long as the process);
    // a test's process outlives many games, so the fixture does.
    delete globals.title;
    delete globals.gameover;
    delete globals.playView;
    delete globals.game;
    delete globals.loading;
    globals.title = nullptr;
    globals.gameover = nullptr;
    globals.playView = nullptr;
    globals.game = nullptr;
    globals.loading = nullptr;
    SetMessageBoxSeam(nullptr);
    SetBrowserSeam(nullptr);
    SetBrowserStartSeam(nullptr);
    SetClipboardSeam(nullptr);
    SetCalendarClock(nullptr);
    SetHttpSeam(nullptr);
    harness::InjectInput(false);
    // Nothing of this test's window or devices reaches the next.
    harness::ResetPlatformState();
}

void GameFixture::WriteDefaultConfig(const std::string& name) {
    folder.Write("config.txt", "Name : \"" + name + "\";\nBGMVolume : 100;\nSEVolume : 100;\n");
}

// The ASSERT leaves started false on failure, so TearDown skips ShutDown.
void GameFixture::StartGame() {
    ASSERT_EQ(StartUp(), 0);
    started = true;
}

// Stops at the first frame whose RunFrame returns false.
bool GameFixture::RunFrames(int n) {
    for (int i = 0; i < n; ++i)
        if (!RunFrame()) return false;
    return true;
}

// Success needs both the wanted scene and no pending loads; after limit frames only the scene is
// compared, so pending loads no longer count.
bool GameFixture::RunUntilScene(int scene, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (globals.scene == scene && PendingLoads() == 0) return true;
        if (!RunFrame()) return false;
    }
    return globals.scene == scene;
}

void GameFixture::Mouse(int x, int y, int buttons) {
    harness::SetMouse(x, y);
    harness::SetMouseButtons(buttons);
}

// The button index becomes a bit: button 0 gives mask 1, button 2 gives mask 4.
void GameFixture::Click(int x, int y, int button) {
    Mouse(x, y, 1 << button);
    RunFrames(1);
    Mouse(x, y, 0);
    RunFrames(1);
}

void GameFixture::Key(int scanCode, bool down) { harness::SetKey(scanCode, down); }

// The mask drops the top byte, leaving 0x00RRGGBB.
uint32_t GameFixture::Pixel(int x, int y) { return harness::BackBufferPixel(x, y) & 0xFFFFFF; }

}  // namespace test
