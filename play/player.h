// Everything about the game in progress that is not the board: timer, score,
// tallies, best scores, lock-out, start and end phases and the special move.
// It lives in a GameState (play/game_state.h), which its Update is given.
#pragma once

#include <cstdint>

#include "play/board.h"
#include "play/cues.h"

constexpr int32_t GAME_FRAMES = 4620;       // frames of play in one game
constexpr int32_t READY_FRAMES = 180;       // start phase
constexpr int32_t END_FRAMES = 64;          // end fade
constexpr int32_t LOCKOUT_FRAMES = 300;     // penalty after a miss or a hazard
constexpr int SOUND_SCHEDULE_SIZE = 6000;   // one flag per play frame
constexpr int32_t TALLY_BONUS_STEP = 20;    // a kind's tally passing a multiple pays
constexpr int32_t TALLY_BONUS = 200;
constexpr int32_t CLEARED_HOLD_FRAMES = 120; // "board cleared" or "no pairs left" shows this long before the end phase
constexpr int32_t LAST_SECONDS_FRAMES = 600; // the time bar's closing stretch

// How a game came to its end phase, so the screens can say it.
enum EndReason : int32_t {
    END_NONE = 0,       // still playing
    END_TIME_UP = 1,
    END_BOARD_CLEARED = 2,  // Respect: every piece gone; the time left was paid
    END_NO_PAIRS = 3,       // Respect: no empty cell can remove anything any more
};

// What a frame of play ended in, for the game's loop to act on: the rules
// change no scene and save nothing themselves.
enum class PlayStep : int {
    Playing,      // the game goes on
    GameOver,     // the end phase is over: save the best scores, show the game over
    BackToTitle,  // Escape: leave without saving
};

struct GameState;

// The play screen's keys in one frame, as the front end read them from the
// keys and pads: the cursor's four steps, the left-click key (Return, Space,
// A), the special-move key (X, Backspace, B), and whether the keys lead the
// pointer since the mouse last moved or clicked.
struct PlayKeys {
    bool left = false, right = false, up = false, down = false;
    bool press = false;
    bool back = false;
    bool keysLead = false;
};

// What those keys make of the frame's pointer, for the front end to put into
// the devices' record before the frame's input is read.
struct KeyAim {
    bool aimed = false;       // the pointer goes to (x, y), the key cursor's cell
    int x = 0;
    int y = 0;
    bool leftClick = false;   // at (x, y)
    bool rightClick = false;  // at (x, y) when aimed, else under the mouse
    bool mouseLeads = false;  // the keys gave up the lead: the key frame hides
};

// One cell of the special move around the cursor's cell.
struct SpecialCell {
    int columnOffset;
    int rowOffset;
    int delay;  // pop delay for the blast (0 or 1)
};
constexpr int SPECIAL_CELLS = 13;
extern const SpecialCell specialPattern[SPECIAL_CELLS];

class CPlayer {
public:
    CPlayer();  // zeroes best scores, resets

    int32_t timeLeft;
    int32_t playFrame;
    uint8_t soundSchedule[SOUND_SCHEDULE_SIZE];
    int32_t bestScore[2];   // per GameMode
    int32_t score;
    int32_t tally[PIECE_KINDS];
    int32_t lockout;
    int32_t readyCountdown;
    int32_t endCountdown;
    bool specialReady;
    int32_t endReason;        // EndReason
    int32_t clearBonus;       // what clearing the board paid (frames left then)
    int32_t clearedHold;      // frames left of the "board cleared" or "no pairs left" pause
    int32_t bestAtStart[2];   // bestScore when this game began, per GameMode
    int32_t cursorColumn;     // the key cursor's cell (keys and pad play)
    int32_t cursorRow;
    // Where the player last pointed: true when the key cursor moved (or
    // clicked) after the mouse last moved or clicked. X or Backspace alone
    // does not point: the special move goes where the player was aiming.
    bool aimByKeys;
    // A recorded game played back for watching: it raises no best score and
    // is never a new best, since the bests are the watcher's own.
    bool watching;
    int32_t gameSerial;       // +1 at every Reset: tells one game's results from the next

    // True once the game's score beats the best score `mode` had before it.
    bool IsNewBest(int mode) const;
    // Whole seconds left on the clock, rounded up; 0 once time is up.
    int32_t SecondsLeft() const;
    int32_t LockoutSecondsLeft() const;

    // Starts a new game's state; bestScore is kept.
    void Reset();
    // Before the frame's rules run: moves the key cursor and says where the
    // keys aim the frame's pointer: while they lead, at the cursor's cell (the
    // left-click key a left click there, the special-move key a right click);
    // otherwise the special-move key fires under the mouse. The front end
    // reads the keys and applies the answer (front/player_keys.cpp).
    KeyAim ApplyKeys(const PlayKeys& keys);
    // One Play frame of `game` (whose player this is), after the board's Tick.
    // Reads only game.input for presses, and tells game.pressHook of each
    // press it acts on.
    PlayStep Update(GameState& game);

private:
    void StartEndPhase(PlayCues& cues);  // end sound, music off, the 64-frame fade begins
    // The phases before and after play; true when they took the frame.
    bool RunPhases(PlayStep& step, PlayCues& cues);
    void ResolveLeftPress(GameState& game, int column, int row, bool& boardChanged);
    void CheckRespectEnd(GameState& game);
    void ApplySpecialMove(GameState& game, int column, int row);
    void AdvanceClock(int mode, PlayCues& cues);
};
