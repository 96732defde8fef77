// Start-up of the real game, timed from inside: the frame loop of the game
// with two clocks read, the first presented frame and the first frame that
// shows the title. The launcher passes the CLOCK_MONOTONIC time (seconds) at
// which it started the process; without it the clock starts at main().
//   startup_probe [launch-time]   (run in a copy of game/, under Xvfb or with
//                                  SDL_VIDEODRIVER=offscreen or dummy)
// The first frame is presented without pacing so that its time is the
// present itself; from then on the game paces as usual, so the title time
// includes that frame's wait for its deadline (at most one frame, 16.7 ms).
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "app/game.h"
#include "core/globals.h"
#include "platform/harness.h"
#include "platform/platform.h"

static double Now() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const double launched = argc > 1 ? std::atof(argv[1]) : Now();
    const double entered = Now();
    if (StartUp() != 0) return 1;
    harness::SetPacing(false);
    RunFrame();
    const double firstPresent = Now();
    harness::SetPacing(true);
    double title = 0;
    while (RunFrame()) {
        if (globals.scene == SCENE_TITLE) {
            title = Now();
            break;
        }
    }
    std::printf("main entered %.1f ms, first frame presented %.1f ms, title presented %.1f ms after launch\n",
                1e3 * (entered - launched), 1e3 * (firstPresent - launched), 1e3 * (title - launched));
    ShutDown();
    return title > 0 ? 0 : 1;
}
