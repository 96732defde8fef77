// Measures the paced frame loop: updates per second over a run of frames and
// the share of one core the process used meanwhile.
//   loop_pacing [frames] [system|absolute-refused|both-refused]
//                          (default 600 frames with the system's own sleeps;
//                           run with SDL_VIDEODRIVER=dummy, offscreen, or
//                           under Xvfb). The other two stand in for a system
//                           whose sleeps fail, as winpthreads' absolute sleep
//                           does under Wine: the pacer's fallbacks then hold
//                           the frames, and the spin they cost is printed.
#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/game.h"
#include "core/globals.h"
#include "platform/pacer.h"
#include "platform/platform.h"

static bool Refuses(int64_t) { return false; }

static double Seconds(clockid_t id) {
    timespec ts;
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    const char* sleeps = argc > 2 ? argv[2] : "system";
    pacer::SystemSleeps broken = pacer::DefaultSleeps();
    if (std::strcmp(sleeps, "absolute-refused") == 0) {
        broken.until = Refuses;
    } else if (std::strcmp(sleeps, "both-refused") == 0) {
        broken.until = Refuses;
        broken.forNs = Refuses;
    } else if (std::strcmp(sleeps, "system") != 0) {
        std::fprintf(stderr, "loop_pacing: sleeps are system, absolute-refused or both-refused\n");
        return 2;
    }
    pacer::SetSleeps(&broken);
    // An empty working folder: the loading scene fades in over black and then
    // waits at its set-up, which is as idle as the game gets.
    auto dir = std::filesystem::temp_directory_path() / "korva-loop-pacing";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    if (StartUp() != 0) {
        std::fprintf(stderr, "platform did not start\n");
        return 1;
    }
    RunFrame();  // first frame anchors the schedule
    int startCount = globals.frameCount;
    double wall0 = Seconds(CLOCK_MONOTONIC), cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < frames; ++i) {
        UpdateScene();
        DrawScene();
        PresentFrame();
        PumpMessages();
    }
    double wall = Seconds(CLOCK_MONOTONIC) - wall0, cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    int counted = globals.frameCount - startCount;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const pacer::Stats stats = pacer::CurrentStats();
    std::printf("driver=%s sleeps=%s frames=%d wall=%.3fs updates/s=%.3f cpu=%.1f%% of one core spin=%.1f ms/s\n",
                driver ? driver : "(default)", sleeps, counted, wall, counted / wall, 100.0 * cpu / wall,
                stats.spinNs / 1e6 / wall);
    ShutDown();
    return 0;
}
