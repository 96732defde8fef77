// The game in play as one value: the board, the player, the generator's
// state, the mode, the character, the frame's input record and the cues the
// frame left for the front end. The rules take
// it by reference and touch nothing else, so the game keeps one for the whole
// run (globals.game) and every re-play makes its own on its stack: any number
// of re-plays may run at once on different threads without a lock.
#pragma once

#include <cstdint>

#include "play/board.h"
#include "play/player.h"

// What the rules read of a frame's input: where the pointer aims and which
// presses came down in it. The game fills it from its devices, a re-play from
// the replay's events; the rules cannot tell the two apart.
struct PlayInput {
    int mouseX = 0;  // game pixels; the key cursor's cell while the keys lead
    int mouseY = 0;
    bool leftPressed = false;   // went down this frame
    bool rightPressed = false;
    bool escapeDown = false;
    bool keyCursor = false;  // drawing only: the keys lead, so the cell frame shows
};

// The presses the rules act on, in the order they read them in a frame.
enum PressKind : uint8_t { PRESS_ESCAPE = 0, PRESS_LEFT = 1, PRESS_RIGHT = 2 };

struct Press {
    int32_t frame;  // the player's playFrame when the rules read it
    uint8_t kind;   // PressKind
    int column;     // the cell aimed at (for Escape, 0 and 0)
    int row;
};

// Told of each press the moment the rules act on it, under exactly the
// conditions they act on it: the recorder writes what it is told and nothing
// else, so what a replay holds is by construction what the rules used.
class PressHook {
public:
    virtual void OnPress(const Press& press) = 0;

protected:
    ~PressHook() = default;
};

struct GameState {
    CBlock block;
    CPlayer player;
    int mode = MODE_STANDARD;  // GameMode
    int character = 0;         // 0 Ivo, 1 Pellar
    // The puzzle generator's four words; the game seeds them once per run.
    uint32_t randomState[4] = {123456789u, 362436069u, 521288629u, 88675123u};
    PlayInput input;
    PressHook* pressHook = nullptr;
    // What the last frame asked to be heard; emptied as each frame begins.
    PlayCues cues;
};

// A fresh game in the state's mode: the player's Reset, then the deal from
// the state's generator.
void DealNewGame(GameState& game);

// One frame of play as the game's loop runs it: the cues emptied, the
// board's Tick, then the player's Update with the frame's input record. The
// caller plays the cues it leaves.
PlayStep PlayFrame(GameState& game);
