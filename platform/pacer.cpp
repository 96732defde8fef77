// The frame sleep's fallbacks, shared by every system (see pacer.h).
#include "platform/pacer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pacer {
namespace {

// Under this much left, a system sleep is more likely to overshoot the
// deadline than to help: the pacer spins instead. The sleeps are asked for
// the deadline itself; a coarse one (Windows' Sleep) leaves its own margin.
constexpr int64_t kSpinBelowNs = 100000;
// The most a frame spins while the system's sleeps keep failing. Beyond
// it, the pacer sleeps on in small steps with whatever works, or yields.
constexpr int64_t kSpinBudgetNs = 2000000;

constexpr int64_t kSixtiethNs = 1000000000LL / 60;

struct PacerState {
    SystemSleeps sleeps{nullptr, nullptr};
    bool haveSleeps = false;
    Stats stats;
    bool testSettingsRead = false;
    int64_t frameNs = kSixtiethNs;
    FILE* frameLog = nullptr;
} P;

void ReadTestSettings() {
    if (P.testSettingsRead) return;
    P.testSettingsRead = true;
    if (const char* rate = std::getenv("KORVA_TEST_FRAME_RATE")) {
        if (std::strcmp(rate, "max") == 0) {
            P.frameNs = 0;
        } else {
            char* end = nullptr;
            const long fps = std::strtol(rate, &end, 10);
            if (end != rate && *end == '\0' && fps >= 60 && fps <= 100000) P.frameNs = 1000000000LL / fps;
        }
    }
    if (const char* path = std::getenv("KORVA_TEST_FRAME_LOG")) {
        if (*path) P.frameLog = std::fopen(path, "a");
    }
}

const SystemSleeps& Sleeps() {
    if (!P.haveSleeps) {
        P.sleeps = DefaultSleeps();
        P.haveSleeps = true;
    }
    return P.sleeps;
}

// A sleep that says it slept but returned within microseconds, three times
// running, is as good as a refusal (seen: a C library whose absolute sleep
// answered at once).
bool Instant(int64_t before, int* strikes) {
    if (NowNs() - before >= 20000) {
        *strikes = 0;
        return false;
    }
    return ++*strikes >= 3;
}

}  // namespace

void SetSleeps(const SystemSleeps* sleeps) {
    if (sleeps) {
        P.sleeps = *sleeps;
        P.haveSleeps = true;
    } else {
        P.haveSleeps = false;
    }
}

Stats CurrentStats() { return P.stats; }

int64_t FrameNs() {
    ReadTestSettings();
    return P.frameNs;
}

void NoteFrame(int64_t frame) {
    ReadTestSettings();
    if (!P.frameLog || frame % 60 != 0) return;
    std::fprintf(P.frameLog, "%lld %lld\n", static_cast<long long>(frame), static_cast<long long>(NowNs()));
    std::fflush(P.frameLog);
}

void SleepUntil(int64_t deadline) {
    const SystemSleeps& s = Sleeps();
    bool untilWorks = true;
    bool forWorks = true;
    int untilInstants = 0;
    int forInstants = 0;
    int64_t spun = 0;
    for (;;) {
        const int64_t now = NowNs();
        const int64_t left = deadline - now;
        if (left <= 0) return;
        if (left > kSpinBelowNs && untilWorks) {
            // An absolute sleep that wakes early (a signal, a coarse timer)
            // is simply asked again; one that refuses, or keeps answering
            // at once without sleeping, is not asked again this frame.
            const bool ok = s.until(deadline);
            if (!ok || Instant(now, &untilInstants)) {
                untilWorks = false;
                ++P.stats.untilFailures;
            }
            continue;
        }
        if (left > kSpinBelowNs && forWorks) {
            const bool ok = s.forNs(left);
            if (!ok || Instant(now, &forInstants)) {
                forWorks = false;
                ++P.stats.forFailures;
            }
            continue;
        }
        // The last stretch, or no sleep works at all: yield until the
        // deadline. Past the budget, keep yielding rather than start the
        // frame early, but tell the relative sleep to try again in case its
        // failure was passing.
        std::this_thread::yield();
        const int64_t after = NowNs();
        spun += after - now;
        P.stats.spinNs += after - now;
        if (spun > kSpinBudgetNs && !forWorks) {
            forWorks = true;
            spun = 0;
        }
    }
}

}  // namespace pacer
