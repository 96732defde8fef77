// Asking before a game that has scored is thrown away: Escape in play opens
// "Leave this game? Y/N" over the board, and the game stands still until it
// is answered. Return, Space, Y or pad A leave (as Escape always did: straight
// to the title, nothing saved); Escape, N, X, Backspace or pad B go back to
// the game. A game with no score yet is left at once, and closing the window
// never asks.
//
// It is part of the play scene, between the frame's input record and the
// rules: the rules only ever see the Escape that leaves, in the frame the
// answer came, so a game left through the question ends, and re-plays,
// exactly like one left with a plain Escape.
#pragma once

struct GameState;

class LeaveQuestion {
public:
    // Once a frame of the play scene, after the frame's input record is read
    // and before the rules run. True when the frame belongs to the question:
    // the rules must not run it.
    bool Update(GameState& game);
    // Over the play screen while the question is open.
    void Draw() const;
    bool Open() const { return open_; }
    // Closed, as at start-up.
    void Reset() { *this = LeaveQuestion{}; }

private:
    bool open_ = false;
    // The Escape that answered "stay" is still held: the rules must not take
    // it for a new one.
    bool swallowEscape_ = false;
    bool yesWasDown_ = false;
    bool noWasDown_ = false;
};
