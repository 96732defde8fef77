// Re-plays a replay through the real board and player code, frame by frame as
// the game's loop runs them: the board's Tick, then the player's Update, with
// the input record holding exactly the presses the replay names for that
// frame. The game's own state lives in the game; a re-play makes its own.
#include "rules/verify.h"

#include <cstring>

#include "play/game_state.h"

namespace {

class PressCounter final : public PressHook {
public:
    void OnPress(const Press&) override { ++count; }
    int count = 0;
};

bool InPlayPhase(const CPlayer& player) {
    return player.readyCountdown == 0 && player.endCountdown == 0 && player.clearedHold == 0;
}

// The replay's presses for this frame, put where the rules read input: the
// same record the game fills from its devices.
void FeedPresses(const Replay& replay, size_t& next, GameState& game) {
    game.input = PlayInput{};
    // The rules read presses only in the play phase; a replay names each by
    // the play frame it fell in.
    if (!InPlayPhase(game.player)) return;
    while (next < replay.events.size() && replay.events[next].frame == game.player.playFrame) {
        const ReplayEvent& event = replay.events[next++];
        if (event.kind == REPLAY_ESCAPE) {
            game.input.escapeDown = true;
            continue;
        }
        (event.kind == REPLAY_LEFT ? game.input.leftPressed : game.input.rightPressed) = true;
        game.input.mouseX = CellPixel(event.column, BOARD_LEFT);
        game.input.mouseY = CellPixel(event.row, BOARD_TOP);
    }
}

}  // namespace

ReplayOutcome RunReplay(const Replay& replay, FrameWatcher* watcher) {
    ReplayOutcome outcome;
    // The generator's all-zero state would hold the deal forever; the decoder
    // refuses it, and so does a replay built by hand.
    if ((replay.randomWords[0] | replay.randomWords[1] | replay.randomWords[2] |
         replay.randomWords[3]) == 0) {
        return outcome;
    }
    GameState game;
    game.mode = replay.mode;
    game.character = replay.character;
    std::memcpy(game.randomState, replay.randomWords, sizeof game.randomState);
    PressCounter presses;
    game.pressHook = &presses;
    DealNewGame(game);

    size_t next = 0;
    for (int frame = 0; frame < REPLAY_MAX_FRAMES; ++frame) {
        FeedPresses(replay, next, game);
        const PlayStep step = PlayFrame(game);
        if (watcher != nullptr) watcher->AfterFrame(frame, game);
        if (step != PlayStep::Playing) {
            outcome.ended = true;
            outcome.abandoned = step == PlayStep::BackToTitle;
            outcome.frames = frame + 1;
            break;
        }
    }
    if (!outcome.ended) outcome.frames = REPLAY_MAX_FRAMES;
    outcome.score = game.player.score;
    outcome.playFrames = game.player.playFrame;
    outcome.unreadEvents = next != replay.events.size();
    outcome.pressesActedOn = presses.count;
    outcome.endingChanged = ReplayEndingChanged(replay, game.player.endReason);
    return outcome;
}

const char* VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Verified: return "verified";
    case Verdict::BadRecord: return "bad record";
    case Verdict::BadReplay: return "bad replay";
    case Verdict::WrongGame: return "replay of another mode or character";
    case Verdict::DidNotEnd: return "replay does not end as a finished game";
    case Verdict::ScoreMismatch: return "score does not match the re-play";
    case Verdict::FrameMismatch: return "frames do not match the re-play";
    }
    return "unknown";
}

Verification VerifyScoreBody(const unsigned char* body, size_t size) {
    Verification result;
    if (body == nullptr || size < SCORE_RECORD_SIZE) {
        result.verdict = Verdict::BadRecord;
        return result;
    }
    Replay replay;
    result.replayError = DecodeReplay(body + SCORE_RECORD_SIZE, size - SCORE_RECORD_SIZE, replay);
    if (result.replayError != ReplayError::None) {
        result.verdict = Verdict::BadReplay;
        return result;
    }
    const ScoreRecord record = UnpackScoreRecord(body);
    if (record.character != replay.character || record.mode != replay.mode) {
        result.verdict = Verdict::WrongGame;
        return result;
    }
    if (replay.ending != REPLAY_GAME_OVER) {
        result.verdict = Verdict::DidNotEnd;
        return result;
    }

    result.outcome = RunReplay(replay);
    const ReplayOutcome& run = result.outcome;
    if (run.endingChanged) {
        result.verdict = Verdict::BadReplay;
        result.replayError = ReplayError::OtherRules;
    } else if (!run.ended || run.abandoned || run.unreadEvents) {
        result.verdict = Verdict::DidNotEnd;
    } else if (run.score != replay.score || run.score != record.score) {
        result.verdict = Verdict::ScoreMismatch;
    } else if (run.playFrames != replay.playFrames ||
               // The record's count is taken at the REGISTER click, which
               // comes on the game-over screen, after every frame of the game.
               uint64_t(record.frameCount) < uint64_t(replay.startFrame) + uint64_t(run.frames)) {
        result.verdict = Verdict::FrameMismatch;
    } else {
        result.verdict = Verdict::Verified;
    }
    return result;
}
