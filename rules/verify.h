// The score verifier: plays a replay again with the game's own rules (play/),
// headless, and checks the outcome against the 18-byte score record that
// came with it. Linked as korva_rules, which has no window, no drawing and no
// sound: the rules only leave their cues in the state, which nobody plays here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/score_record.h"
#include "play/replay.h"

struct ReplayOutcome {
    bool ended = false;       // the rules ended the game (game over or Escape)
    bool abandoned = false;   // ended by Escape, back to the title
    int32_t score = 0;
    int playFrames = 0;       // the player's playFrame at the end
    int frames = 0;           // Play frames run: start phase + play + end phase
    bool unreadEvents = false;  // presses left over after the game had ended
    int pressesActedOn = 0;     // presses the rules acted on (told to the press hook)
    bool endingChanged = false;  // the replay's older rules would have ended it otherwise
};

struct GameState;

// Shown the state each frame of a re-play leaves, before the next begins:
// how a test reads what one frame did (its score, its sounds).
class FrameWatcher {
public:
    virtual void AfterFrame(int frame, const GameState& game) = 0;

protected:
    ~FrameWatcher() = default;
};

// Deals from the replay's words and runs its frames, at most one whole game's
// 4,864. Each run plays on a game state of its own on the stack, so any
// number may run at once on different threads, without a lock.
ReplayOutcome RunReplay(const Replay& replay, FrameWatcher* watcher = nullptr);

enum class Verdict {
    Verified,
    BadRecord,       // the record is not 18 bytes
    BadReplay,       // the decoder refused it (see replayError)
    WrongGame,       // mode or character differ from the record's
    DidNotEnd,       // abandoned, or presses after its end
    ScoreMismatch,   // the re-play's score differs from the replay's or the record's
    FrameMismatch,   // play frames or frame count do not fit
};
const char* VerdictText(Verdict verdict);

struct Verification {
    Verdict verdict = Verdict::BadReplay;
    ReplayError replayError = ReplayError::None;
    ReplayOutcome outcome;
};

// body: the 18-byte record followed by the replay, as the game posts it.
Verification VerifyScoreBody(const unsigned char* body, size_t size);
