// Re-plays a replay through the real board and player code, frame by frame as
// the game's loop runs them: the board's Tick, then the player's Update, with
// the input record holding exactly the presses the replay names for that frame.
#include "rules/verify.h"

#include <cstring>
#include <mutex>

#include "core/globals.h"
#include "platform/input.h"
#include "play/board.h"
#include "play/player.h"
#include "rules/null_platform.h"

namespace {

std::mutex rulesLock;

// The centre of cell (column, row) as the rules divide it back: truncating
// division means aims left of or above the board need a point a half cell
// outside, not inside, the cell's nominal square.
int CellPixel(int cell, int origin) {
    return cell >= 0 ? origin + CELL_PIXELS * cell + CELL_PIXELS / 2
                     : origin + CELL_PIXELS * cell - CELL_PIXELS / 2;
}

void SetPress(int button, bool pressed) {
    input.mouseDown[button] = pressed ? 1 : 0;
    input.mouseDownPrev[button] = 0;
}

}  // namespace

ReplayOutcome RunReplay(const Replay& replay) {
    ReplayOutcome outcome;
    // The generator's all-zero state would hold the deal forever; the decoder
    // refuses it, and so does a replay built by hand.
    if ((replay.randomWords[0] | replay.randomWords[1] | replay.randomWords[2] |
         replay.randomWords[3]) == 0) {
        return outcome;
    }
    std::lock_guard<std::mutex> hold(rulesLock);
    // Built once: their constructors only ask for pictures, which the null
    // platform does not have.
    static CBlock* block = new CBlock();
    static CPlayer* player = new CPlayer();

    const GameGlobals saved = globals;
    globals.mode = replay.mode;
    globals.character = replay.character;
    std::memcpy(globals.randomState, replay.randomWords, sizeof globals.randomState);
    globals.block = block;
    globals.player = player;
    globals.title = nullptr;
    player->bestScore[0] = player->bestScore[1] = 0;
    player->Reset();
    block->Deal();
    globals.scene = SCENE_PLAY;

    size_t next = 0;
    const size_t count = replay.events.size();
    for (int frame = 0; frame < REPLAY_MAX_FRAMES; ++frame) {
        SetPress(MOUSE_LEFT, false);
        SetPress(MOUSE_RIGHT, false);
        SetPress(MOUSE_MIDDLE, false);
        SetNullEscape(false);
        // The rules read presses only in the play phase; a replay names each
        // by the play frame it fell in.
        if (player->readyCountdown == 0 && player->endCountdown == 0) {
            while (next < count && replay.events[next].frame == player->playFrame) {
                const ReplayEvent& event = replay.events[next++];
                if (event.kind == REPLAY_ESCAPE) {
                    SetNullEscape(true);
                    continue;
                }
                SetPress(event.kind == REPLAY_LEFT ? MOUSE_LEFT : MOUSE_RIGHT, true);
                input.mouseX = CellPixel(event.column, BOARD_LEFT);
                input.mouseY = CellPixel(event.row, BOARD_TOP);
            }
        }
        block->Tick();
        player->Update();
        if (globals.scene != SCENE_PLAY) {
            outcome.ended = true;
            outcome.abandoned = globals.scene == SCENE_TITLE;
            outcome.frames = frame + 1;
            break;
        }
    }
    if (!outcome.ended) outcome.frames = REPLAY_MAX_FRAMES;
    outcome.score = player->score;
    outcome.playFrames = player->playFrame;
    outcome.unreadEvents = next != count;
    SetNullEscape(false);
    SetPress(MOUSE_LEFT, false);
    SetPress(MOUSE_RIGHT, false);
    globals = saved;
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
    if (body == nullptr || size < SCORE_RECORD_BYTES) {
        result.verdict = Verdict::BadRecord;
        return result;
    }
    Replay replay;
    result.replayError = DecodeReplay(body + SCORE_RECORD_BYTES, size - SCORE_RECORD_BYTES, replay);
    if (result.replayError != ReplayError::None) {
        result.verdict = Verdict::BadReplay;
        return result;
    }
    const unsigned char* record = body;
    auto le32 = [&](int at) {
        return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 |
               uint32_t(record[at + 2]) << 16 | uint32_t(record[at + 3]) << 24;
    };
    const int32_t recordScore = static_cast<int32_t>(le32(8));
    const uint32_t recordFrames = le32(12);
    if (record[16] != replay.character || record[17] != replay.mode) {
        result.verdict = Verdict::WrongGame;
        return result;
    }
    if (replay.ending != REPLAY_GAME_OVER) {
        result.verdict = Verdict::DidNotEnd;
        return result;
    }

    result.outcome = RunReplay(replay);
    const ReplayOutcome& run = result.outcome;
    if (!run.ended || run.abandoned || run.unreadEvents) {
        result.verdict = Verdict::DidNotEnd;
    } else if (run.score != replay.score || run.score != recordScore) {
        result.verdict = Verdict::ScoreMismatch;
    } else if (run.playFrames != replay.playFrames ||
               // The record's count is taken at the REGISTER click, which
               // comes on the game-over screen, after every frame of the game.
               uint64_t(recordFrames) < uint64_t(replay.startFrame) + uint64_t(run.frames)) {
        result.verdict = Verdict::FrameMismatch;
    } else {
        result.verdict = Verdict::Verified;
    }
    return result;
}
