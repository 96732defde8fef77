// Asking before a game that has scored is thrown away: Escape in play opens
// "Leave this game? Y/N" over the board, and the game stands still until it
// is answered. Return, Y or pad A leave (as Escape always did: straight to the
// title, nothing saved); Escape, N, X, Backspace or pad B go back to the
// game. A game with no score yet is left at once, and closing the window
// never asks.
#pragma once

struct LeaveQuestion {
    bool open = false;
    bool leaving = false;   // this frame's rules see the Escape that leaves
    bool yesWasDown = false;
    bool noWasDown = false;
};

extern LeaveQuestion leaveQuestion;

// Once a frame in the play scene, after the input is sampled and before the
// keys, the recorder and the rules look at it. True when the frame belongs
// to the question: the game must not run it.
bool UpdateLeaveQuestion();
// After the rules ran in a frame that left through the question.
void FinishLeaveQuestion();
// Over the play screen while the question is open.
void DrawLeaveQuestion();
// Closed, as at the start of every game.
void ResetLeaveQuestion();
