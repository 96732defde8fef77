// Cost of a busy Play frame: update + draw with the software renderer, from
// a Standard game with the shipped art in which a click clears pieces every
// fifth frame (pops and runs on screen), the wild pieces glow, the pointer
// stays over an empty cell (highlight) and the gauges fill.
//   frame_cost [frames]   (default 4000, at most one game's worth; run with
//                          SDL_VIDEODRIVER=dummy, the default here)
// Prints median, p90, p99 and worst of update + draw, as milliseconds and as
// a share of the 16.7 ms frame, in wall-clock time and in the game thread's
// CPU time, and the same for the present on its own.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/globals.h"
#include "play/game_state.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "play/board.h"
#include "play/player.h"
#include "tests/support/scene_bot.h"

namespace fs = std::filesystem;

static double NowMs(clockid_t clock = CLOCK_MONOTONIC) {
    timespec ts;
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static void Report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    const double frame = 1000.0 / 60.0;
    std::printf("%-14s median %.3f ms (%.1f%%)  p90 %.3f ms (%.1f%%)  p99 %.3f ms (%.1f%%)  worst %.3f ms (%.1f%%)\n",
                what, at(0.5), 100 * at(0.5) / frame, at(0.9), 100 * at(0.9) / frame, at(0.99),
                100 * at(0.99) / frame, v.back(), 100 * v.back() / frame);
}

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 4000;
    frames = std::clamp(frames, 100, GAME_FRAMES - 20);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::path dir = fs::temp_directory_path() / ("korva-frame-cost-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", dir, fs::copy_options::recursive);
    fs::current_path(dir);

    harness::SetPacing(false);
    harness::InjectInput(true);
    if (StartUp() != 0) return 1;
    bot::SceneBot player(7u);
    if (!player.ReachTitleMenu() || !player.StartGame(0, MODE_STANDARD)) {
        std::fprintf(stderr, "could not start a game\n");
        return 1;
    }
    harness::SetMouse(8, 470);
    harness::SetMouseButtons(0);
    while (globals.game->player.readyCountdown > 0) RunFrame();

    std::vector<double> work, workCpu, present;
    work.reserve(size_t(frames));
    workCpu.reserve(size_t(frames));
    present.reserve(size_t(frames));
    long popping = 0, glowing = 0, highlighted = 0;
    int x = 240, y = 240;
    for (int i = 0; i < frames && globals.scene == SCENE_PLAY; ++i) {
        int buttons = 0;
        int column, row;
        if (i % 5 == 0 && globals.game->player.lockout == 0 && player.FindClearingCell(column, row)) {
            x = BOARD_LEFT + CELL_PIXELS * column + 12;
            y = BOARD_TOP + CELL_PIXELS * row + 12;
            buttons = 1;
        }
        harness::SetMouse(x, y);
        harness::SetMouseButtons(buttons);
        const double t0 = NowMs(), c0 = NowMs(CLOCK_THREAD_CPUTIME_ID);
        UpdateScene();
        DrawScene();
        const double t1 = NowMs(), c1 = NowMs(CLOCK_THREAD_CPUTIME_ID);
        PresentFrame();
        PumpMessages();
        const double t2 = NowMs();
        work.push_back(t1 - t0);
        workCpu.push_back(c1 - c0);
        present.push_back(t2 - t1);
        for (const Cell& cell : globals.game->block.cells) {
            if (cell.countdown >= 1 && cell.countdown <= REMOVAL_FRAMES) ++popping;
            if (cell.type == PIECE_WILD) ++glowing;
        }
        const int cx = (x - BOARD_LEFT) / CELL_PIXELS, cy = (y - BOARD_TOP) / CELL_PIXELS;
        if (globals.game->block.TypeAt(cx, cy) == PIECE_EMPTY) ++highlighted;
    }
    const double n = double(work.size());
    std::printf("busy Play frames: %zu, per frame on average %.1f pops, %.1f glowing wild pieces, highlight in %.0f%%; "
                "score %d\n",
                work.size(), popping / n, glowing / n, 100.0 * highlighted / n, globals.game->player.score);
    Report("update+draw", work);
    // The same frames in the game thread's own CPU time: what is left when
    // the time other processes took the core away is not counted.
    Report("  (thread cpu)", workCpu);
    Report("present", present);
    ShutDown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
