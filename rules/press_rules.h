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

#include "play/replay.h"

constexpr int kPressWindowFrames = 180;
constexpr int kPressesPerWindow = 24;

enum class PressVerdict { Human, SameButtonNextFrame, TooFast };

struct PressSummary {
    PressVerdict verdict = PressVerdict::Human;
    int presses = 0;            // left and right presses (Escape only ends a game)
    int shortestInterval = 0;   // play frames between the two closest presses; 0 when fewer than two
};

PressSummary JudgePresses(const Replay& replay);
const char* PressVerdictText(PressVerdict verdict);
