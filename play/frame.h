// The score frame around the board: frame picture, best score, score, time
// bar and the per-kind gauges. One object lives for the whole process
// (globals.frame); it draws the game state it is given.
#pragma once

#include "play/board.h"

struct GameState;

// Where a hint tile goes, and how faint it is once the move is used.
constexpr int HINT_X = 472;
constexpr int HINT_Y = 50;
constexpr int HINT_W = 68;
constexpr int HINT_H = 64;
constexpr int HINT_USED_ALPHA = 80;

// The seconds left are drawn right-aligned to this x, on the TIME label's row.
constexpr int TIME_SECONDS_RIGHT = 624;
constexpr int TIME_SECONDS_Y = 220;

// The lock-out's count, on the frame just below the board, so no cell is
// hidden: "WAIT n" centred under the board on a dark plate.
constexpr int LOCKOUT_NOTE_Y = 456;

// The time bar's fill before its closing seconds (0xRRGGBB).
constexpr unsigned TIME_BAR_COLOUR = 0x3C9A3C;

class CFrame {
public:
    CFrame();  // starts its pictures loading
    virtual ~CFrame();

    int frameImages[2];              // by character
    int hintImages[2] = {-1, -1};    // the special move's R-CLICK hint, by character
    int pieceImages[PIECE_KINDS];
    int shadowImages[PIECE_KINDS];

    void Draw(const GameState& game) const;
};
