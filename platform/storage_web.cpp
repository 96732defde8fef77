// Files and the frame's sleep in the browser.
//
// The player's files (config.txt, save.dat, replays, the key) live in the
// page's IndexedDB through IDBFS, mounted over the home folder before the
// game starts (packaging/web/index.html). IDBFS keeps them in memory and
// copies them to the database only when asked. Every file the game writes
// lands with a rename (the atomic write in platform/files.cpp, the screenshot
// in platform/draw.cpp), so the link routes rename through here (-Wl,--wrap)
// and each landing is followed by a copy to the database: a closed tab loses
// nothing that was written.
//
// A screenshot lands the same way, and a browser player cannot open the
// folder it lands in: the page hands it over as a download too.
//
// The frame loop sleeps with clock_nanosleep, which in a browser would spin
// on the page's only thread. Routed here too, it becomes emscripten_sleep:
// with ASYNCIFY the game's stack is put aside and the page runs meanwhile
// (drawing, input, audio, fetch), exactly for the time asked.
#include <emscripten.h>
#include <time.h>

#include <cerrno>
#include <cstdint>

extern "C" {
int __real_rename(const char* from, const char* to);
int __wrap_rename(const char* from, const char* to);
int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remain);
}

namespace {

EM_JS(void, PageFileLanded, (const char* path), {
    if (Module.korvaFileLanded) Module.korvaFileLanded(UTF8ToString(path));
});

int64_t Nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; }

}  // namespace

int __wrap_rename(const char* from, const char* to) {
    const int result = __real_rename(from, to);
    if (result == 0 && to) PageFileLanded(to);
    return result;
}

int __wrap_clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remain) {
    if (!request || request->tv_nsec < 0 || request->tv_nsec >= 1000000000L) return EINVAL;
    int64_t wait = Nanoseconds(*request);
    if (flags & TIMER_ABSTIME) {
        timespec now;
        if (clock_gettime(clock, &now) != 0) return EINVAL;
        wait -= Nanoseconds(now);
    }
    if (wait > 0) emscripten_sleep(unsigned((wait + 999999) / 1000000));
    if (remain) *remain = timespec{0, 0};
    return 0;
}
