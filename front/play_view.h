// The play screen's pictures and their drawing: the board, the player's layer
// over it (start banner, the special move's aim, the cursors, the end fade,
// the word on how the game ended) and the score frame around it. The rules
// hold no picture: this draws whatever GameState it is given, so a re-play
// with no window runs the very same rules. One lives for the whole process
// (globals.playView).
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

// The special move's aim: a thin outline round its cells.
constexpr int SPECIAL_AIM_ALPHA = 200;

class PlayView {
public:
    PlayView();  // starts its pictures loading
    ~PlayView();
    PlayView(const PlayView&) = delete;
    PlayView& operator=(const PlayView&) = delete;

    int backImage = -1;
    int pieceImages[PIECE_KINDS];
    int shadowImages[PIECE_KINDS];
    int wildImages[4];
    int readyImage = -1;             // the start banner
    int frameImages[2];              // by character
    int hintImages[2] = {-1, -1};    // the special move's R-CLICK hint, by character

    // Background, grid, pieces, removal pops and the wild piece's glow.
    void DrawBoard(const CBlock& block) const;
    // Start banner, the special move's aim, cursor highlight, end fade and
    // the word on how the game ended.
    void DrawPlayer(const GameState& game) const;
    // Frame picture by character, best score and score, the time bar and
    // (Standard only) one gauge per plain kind.
    void DrawFrame(const GameState& game) const;
    // All three, in that order.
    void Draw(const GameState& game) const;
};
