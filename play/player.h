// Everything about the game in progress that is not the board: timer, score,
// tallies, best scores, lock-out, start and end phases and the special move.
// One object lives for the whole process (globals.player).
#pragma once

#include <cstdint>

#include "play/board.h"

constexpr int32_t GAME_FRAMES = 4620;       // frames of play in one game
constexpr int32_t READY_FRAMES = 180;       // start phase
constexpr int32_t END_FRAMES = 64;          // end fade
constexpr int32_t LOCKOUT_FRAMES = 300;     // penalty after a miss or a hazard
constexpr int SOUND_SCHEDULE_SIZE = 6000;   // one flag per play frame
constexpr int32_t TALLY_BONUS_STEP = 20;    // a kind's tally passing a multiple pays
constexpr int32_t TALLY_BONUS = 200;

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
    CPlayer();  // starts the banner loading, zeroes best scores, resets
    virtual ~CPlayer();

    int32_t timeLeft;
    int32_t playFrame;
    uint8_t soundSchedule[SOUND_SCHEDULE_SIZE];
    int32_t bestScore[2];   // per GameMode
    int32_t score;
    int32_t tally[PIECE_KINDS];
    int32_t lockout;
    int32_t readyCountdown;
    int32_t endCountdown;
    int readyImage;
    bool specialReady;

    // Starts a new game's state; bestScore and readyImage are kept.
    void Reset();
    // One Play frame, after the board's Tick.
    void Update();
    // Start banner, cursor highlight, end fade.
    void Draw() const;
};
