// The frame clock on POSIX systems (and the browser, where the link routes
// clock_nanosleep to the page's own sleep): CLOCK_MONOTONIC.
//
// clock_nanosleep returns its error number (EINTR when a signal woke it);
// some C libraries return -1 and set errno instead. Any answer other than 0
// or EINTR counts as a refusal, so the pacer falls back rather than run the
// frames unpaced.
#include <time.h>

#include <cerrno>

#include "platform/pacer.h"

namespace pacer {
namespace {

timespec ToTimespec(int64_t ns) {
    timespec ts;
    ts.tv_sec = time_t(ns / 1000000000LL);
    ts.tv_nsec = long(ns % 1000000000LL);
    return ts;
}

bool SleepUntilMonotonic(int64_t deadline) {
    const timespec ts = ToTimespec(deadline);
    const int r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    return r == 0 || (r == EINTR);
}

bool SleepFor(int64_t ns) {
    const timespec ts = ToTimespec(ns);
    return nanosleep(&ts, nullptr) == 0 || errno == EINTR;
}

}  // namespace

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

SystemSleeps DefaultSleeps() { return SystemSleeps{SleepUntilMonotonic, SleepFor}; }

}  // namespace pacer
