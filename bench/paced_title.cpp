// The paced frame loop on the idle title: the real game from a copy of
// game/, pacing on, the pointer parked off every button. Once the title's
// menu is up, counts updates and the process's CPU time over a stretch of
// wall-clock time.
//   paced_title [seconds]   (default 60; run with SDL_VIDEODRIVER=offscreen,
//                            dummy, or x11 under Xvfb; audio defaults to dummy)
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game.h"
#include "core/globals.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

static double Seconds(clockid_t id) {
    timespec ts;
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    fs::path dir = fs::temp_directory_path() / ("korva-paced-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", dir, fs::copy_options::recursive);
    fs::current_path(dir);

    harness::InjectInput(true);
    harness::SetMouse(8, 470);
    if (StartUp() != 0) {
        std::fprintf(stderr, "platform did not start\n");
        return 1;
    }
    while (!(globals.scene == SCENE_TITLE && PendingLoads() == 0 && globals.title &&
             globals.title->timer > TITLE_INTRO_FRAMES))
        if (!RunFrame()) return 1;

    const int startCount = globals.frameCount;
    const int64_t startPresents = harness::PresentCount();
    const double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    double wall = 0;
    int late = 0;  // frames that came more than half a frame after their time
    double previous = wall0;
    while ((wall = Seconds(CLOCK_MONOTONIC) - wall0) < seconds) {
        if (!RunFrame()) break;
        const double now = Seconds(CLOCK_MONOTONIC);
        if (now - previous > 1.5 / 60.0) ++late;
        previous = now;
    }
    const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const int updates = globals.frameCount - startCount;
    const long presents = long(harness::PresentCount() - startPresents);
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("driver=%s idle title: %.1f s, %d updates, %ld presents, updates/s=%.3f (%+.2f%% from 60), "
                "late frames %d, cpu=%.1f%% of one core, peak resident %.1f MiB\n",
                driver ? driver : "(default)", wall, updates, presents, updates / wall,
                100.0 * (updates / wall - 60.0) / 60.0, late, 100.0 * cpu / wall, usage.ru_maxrss / 1024.0);
    ShutDown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
