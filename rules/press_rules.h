// Presses a hand can make. A replay is refused before it is re-played when
// it holds a press by the same button in two consecutive play frames (a
// button has to be let go between two presses, and the game samples once a
// frame), or when its presses come faster than a person can keep up.
//
// The limit: at most kPressesPerWindow presses in any kPressWindowFrames
// frames (8 a second, held over 3 s). Single-finger tapping at full effort
// runs at about 5 to 7 taps a second in adults (see the README for the
// sources); aiming at a cell between presses only slows a hand down.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "play/replay.h"

constexpr int kPressWindowFrames = 180;
constexpr int kPressesPerWindow = 24;

// A hand's pace across the board: between two left presses (the clicks on
// the board) at least the time a hand needs to bring the pointer from one
// cell to the other, by the mouse or by the key cursor, whichever is
// quicker, and never less than kPressFloorFrames. Sources in the README.
//
// The mouse: Fitts' law in its Shannon form, MT = a + b log2(D/W + 1), with
// the mouse's pointing figures of MacKenzie, Sellen & Buxton (1991),
// a = -107 ms and b = 223 ms/bit, D the distance between the cells' centres
// and W one cell; half of it, as those are the means of ordinary users.
constexpr double kFittsInterceptMs = -107.0;
constexpr double kFittsSlopeMs = 223.0;
constexpr double kFittsAllowance = 0.5;
// The key cursor: a cell per key press, at most kKeyTapsPerSecond taps a
// second (trained pianists' fastest tapping), or held, the game's own key
// repeat: a step at once, the next after kKeyRepeatDelay frames, then one
// every kKeyRepeatEvery frames (platform/input.cpp), in both directions at
// once.
constexpr double kKeyTapsPerSecond = 7.0;
constexpr int kKeyRepeatDelay = 16;
constexpr int kKeyRepeatEvery = 4;
// Two clicks on the board, whatever the distance: 15 a second, two hands'
// alternating taps and more.
constexpr int kPressFloorFrames = 4;

// The fewest frames a hand takes between left presses on these two cells
// (inline: the suite's players pace themselves by them too).
inline int PointingFrames(int fromColumn, int fromRow, int toColumn, int toRow) {
    const double dx = toColumn - fromColumn, dy = toRow - fromRow;
    const double distance = std::sqrt(dx * dx + dy * dy);  // in cells, a cell being the target's width
    const double ms = kFittsAllowance * (kFittsInterceptMs + kFittsSlopeMs * std::log2(distance + 1.0));
    return ms <= 0.0 ? 0 : int(std::floor(ms * 60.0 / 1000.0));
}

inline int KeyCursorFrames(int fromColumn, int fromRow, int toColumn, int toRow) {
    const int steps = std::max(std::abs(toColumn - fromColumn), std::abs(toRow - fromRow));
    if (steps <= 1) return 0;
    const int tapped = int(std::floor(double(steps - 1) * 60.0 / kKeyTapsPerSecond));
    const int held = kKeyRepeatDelay + (steps - 2) * kKeyRepeatEvery;
    return std::min(tapped, held);
}

inline int LeastFramesBetween(int fromColumn, int fromRow, int toColumn, int toRow) {
    return std::max(kPressFloorFrames, std::min(PointingFrames(fromColumn, fromRow, toColumn, toRow),
                                                KeyCursorFrames(fromColumn, fromRow, toColumn, toRow)));
}


enum class PressVerdict { Human, SameButtonNextFrame, TooFast, TooFarTooSoon };

struct PressSummary {
    PressVerdict verdict = PressVerdict::Human;
    int presses = 0;            // left and right presses (Escape only ends a game)
    int shortestInterval = 0;   // play frames between the two closest presses; 0 when fewer than two
};

PressSummary JudgePresses(const Replay& replay);
const char* PressVerdictText(PressVerdict verdict);
