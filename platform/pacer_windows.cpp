// The frame clock on Windows: the performance counter, and a waitable timer.
//
// A high-resolution waitable timer (Windows 10 1803 and later) wakes within
// a fraction of a millisecond; where the system refuses one (older Windows,
// Wine), an ordinary waitable timer is used, and the pacer spins the last
// stretch. Sleep() is the relative fallback. winpthreads' clock_nanosleep is
// not used: under Wine it fails at once, which ran the game unpaced.
#include <windows.h>

#include "platform/pacer.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace pacer {
namespace {

struct WindowsClock {
    LARGE_INTEGER frequency{};
    HANDLE timer = nullptr;
    bool timerTried = false;
} W;

HANDLE Timer() {
    if (!W.timerTried) {
        W.timerTried = true;
        W.timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS);
        if (!W.timer) W.timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return W.timer;
}

bool WaitFor(int64_t ns) {
    HANDLE timer = Timer();
    if (!timer) return false;
    LARGE_INTEGER due;
    due.QuadPart = -(ns / 100);  // relative, in 100 ns units
    if (due.QuadPart >= 0) return true;
    if (!SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) return false;
    return WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
}

bool SleepUntilMonotonic(int64_t deadline) { return WaitFor(deadline - NowNs()); }

bool SleepFor(int64_t ns) {
    // Sleep's granularity is the system tick (up to 15.6 ms): sleep only the
    // whole milliseconds below what is asked and let the pacer spin the rest.
    const DWORD ms = DWORD(ns / 1000000);
    Sleep(ms > 1 ? ms - 1 : 0);
    return true;
}

}  // namespace

int64_t NowNs() {
    if (W.frequency.QuadPart == 0) QueryPerformanceFrequency(&W.frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const int64_t f = W.frequency.QuadPart;
    const int64_t c = count.QuadPart;
    return (c / f) * 1000000000LL + (c % f) * 1000000000LL / f;
}

SystemSleeps DefaultSleeps() { return SystemSleeps{SleepUntilMonotonic, SleepFor}; }

}  // namespace pacer
