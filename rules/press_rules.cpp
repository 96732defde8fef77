/*
 * Checks a replay's left and right presses, in event order, against the hand limits of
 * press_rules.h, and counts them and their shortest gap. Escape is skipped.
 */
#include "rules/press_rules.h"


PressSummary JudgePresses(const Replay& replay) {
    PressSummary summary;
    // Starting at -2 keeps a first press at frame 0 from counting as a repeat, since 0 - (-2) = 2.
    int lastFrame[3] = {-2, -2, -2};  // by event kind
    int previousPress = -1;
    const ReplayEvent* previousLeft = nullptr;
    // Frames of the presses still inside the sliding window, oldest first.
    int window[kPressesPerWindow + 1];
    int held = 0, oldest = 0;
    for (const ReplayEvent& event : replay.events) {
        if (event.kind == REPLAY_ESCAPE) continue;
        const int frame = event.frame;
        // This is set whatever verdict came before, so it can replace TooFast or TooFarTooSoon;
        // the later checks only set theirs while the verdict is still Human.
        if (frame - lastFrame[event.kind] <= 1) summary.verdict = PressVerdict::SameButtonNextFrame;
        lastFrame[event.kind] = frame;
        if (event.kind == REPLAY_LEFT) {
            if (previousLeft != nullptr && summary.verdict == PressVerdict::Human &&
                frame - previousLeft->frame <
                    LeastFramesBetween(previousLeft->column, previousLeft->row, event.column, event.row)) {
                summary.verdict = PressVerdict::TooFarTooSoon;
            }
            previousLeft = &event;
        }
        if (previousPress >= 0) {
            const int interval = frame - previousPress;
            if (summary.presses == 1 || interval < summary.shortestInterval) summary.shortestInterval = interval;
        }
        previousPress = frame;
        ++summary.presses;

        // The ring has kPressesPerWindow + 1 slots. Presses 180 or more frames older are dropped
        // and this one is added. A 25th press within 180 frames of the oldest kept marks TooFast,
        // and the oldest is then dropped so the ring never overflows.
        while (held > 0 && frame - window[oldest] >= kPressWindowFrames) {
            oldest = (oldest + 1) % (kPressesPerWindow + 1);
            --held;
        }
        window[(oldest + held) % (kPressesPerWindow + 1)] = frame;
        if (++held > kPressesPerWindow && summary.verdict == PressVerdict::Human) {
            summary.verdict = PressVerdict::TooFast;
        }
        if (held > kPressesPerWindow) {
            oldest = (oldest + 1) % (kPressesPerWindow + 1);
            --held;
        }
    }
    return summary;
}

const char* PressVerdictText(PressVerdict verdict) {
    switch (verdict) {
    case PressVerdict::Human: return "presses a hand can make";
    case PressVerdict::SameButtonNextFrame: return "one button pressed in two consecutive frames";
    case PressVerdict::TooFast: return "presses faster than a hand can keep up";
    case PressVerdict::TooFarTooSoon: return "presses farther apart than a hand moves in their time";
    }
    // This is reached only for a value outside the enum.
    return "unknown";
}
