// The frame clock: the monotonic time and a sleep that never ends before its
// deadline, whatever the system's sleeps do.
//
// Each system gives two sleeps (pacer_<system>.cpp): one until an absolute
// time on the monotonic clock, and one for a length of time. Either may fail
// or wake early; the pacer then falls back to the other, and covers the last
// stretch (and a system whose sleeps both fail) with a short spin that yields
// the processor. The spin is bounded per frame, so a machine whose sleeps are
// all broken still gets paced frames at the cost of some processor time, and
// one whose sleeps work never spins more than the last fraction of a
// millisecond.
#pragma once

#include <cstdint>

namespace pacer {

// Nanoseconds on the monotonic clock (arbitrary origin).
int64_t NowNs();

// Returns at or after deadline (NowNs() >= deadline), never before.
void SleepUntil(int64_t deadline);

// What one system provides, so tests can stand in for a broken one.
struct SystemSleeps {
    // Sleeps until deadline on the monotonic clock; false when the system
    // refused (nothing is known of how long it slept).
    bool (*until)(int64_t deadline);
    // Sleeps about ns nanoseconds; false when the system refused.
    bool (*forNs)(int64_t ns);
};
SystemSleeps DefaultSleeps();       // pacer_<system>.cpp
void SetSleeps(const SystemSleeps* sleeps);  // nullptr: the system's own

// The length of a frame: a sixtieth of a second. Tests that play whole
// games through the real window may ask for a faster loop with
// KORVA_TEST_FRAME_RATE (frames a second, 60 or more, or "max" for no
// pacing, answered 0 here): every timer counts frames, so the game plays
// out the same, only sooner. Slower rates are ignored, since they would give
// a player more time to think per frame; a faster one only takes it away.
int64_t FrameNs();

// With KORVA_TEST_FRAME_LOG naming a file, every sixtieth frame appends a
// line "FRAME NANOSECONDS" to it, so a test can measure the pacing of a game
// it did not build (the Windows build under Wine, say). Does nothing else.
void NoteFrame(int64_t frame);

// Counts since the process started, read by tests and the pacing bench.
struct Stats {
    int64_t untilFailures = 0;  // absolute sleeps the system refused
    int64_t forFailures = 0;    // relative sleeps the system refused
    int64_t spinNs = 0;         // time spent spinning
};
Stats CurrentStats();

}  // namespace pacer
