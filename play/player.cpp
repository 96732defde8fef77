// The game in progress: start phase, play with scoring, penalties and the
// special move, the timer and the end phase, whose end the game's loop turns
// into the save and the game-over scene.
#include "play/player.h"

#include <cstring>

#include "core/sound_ids.h"
#include "play/game_state.h"

// All cells within Manhattan distance 2: the centre and its four neighbours
// go at once, the outer ring one stagger later.
const SpecialCell specialPattern[SPECIAL_CELLS] = {
    {0, 0, 0},  {1, 0, 0},  {0, 1, 0},  {-1, 0, 0}, {0, -1, 0},
    {2, 0, 1},  {1, 1, 1},  {1, -1, 1}, {0, 2, 1},  {0, -2, 1},
    {-1, 1, 1}, {-1, -1, 1}, {-2, 0, 1},
};

namespace {

int ModeOf(int mode) { return mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD; }

bool OnBoardPixel(int x, int y) {
    return x > BOARD_LEFT && x < BOARD_LEFT + BOARD_SIZE * CELL_PIXELS && y > BOARD_TOP &&
           y < BOARD_TOP + BOARD_SIZE * CELL_PIXELS;
}

void Report(const GameState& game, int32_t frame, PressKind kind, int column, int row) {
    if (game.pressHook != nullptr) game.pressHook->OnPress(Press{frame, kind, column, row});
}

}  // namespace

CPlayer::CPlayer() {
    bestScore[0] = 0;
    bestScore[1] = 0;
    gameSerial = 0;
    Reset();
}

void CPlayer::Reset() {
    timeLeft = GAME_FRAMES;
    playFrame = 0;
    std::memset(soundSchedule, 0, sizeof soundSchedule);
    score = 0;
    std::memset(tally, 0, sizeof tally);
    lockout = 0;
    readyCountdown = READY_FRAMES;
    endCountdown = 0;
    specialReady = true;
    endReason = END_NONE;
    clearBonus = 0;
    clearedHold = 0;
    bestAtStart[0] = bestScore[0];
    bestAtStart[1] = bestScore[1];
    cursorColumn = BOARD_SIZE / 2;
    // Keys lead at the start unless the mouse shows otherwise in the first
    // frame (whatever led on the title carries over).
    aimByKeys = true;
    watching = false;
    cursorRow = BOARD_SIZE / 2;
    ++gameSerial;
}

KeyAim CPlayer::ApplyKeys(const PlayKeys& keys) {
    const bool moved = keys.left || keys.right || keys.up || keys.down;
    cursorColumn += (keys.right ? 1 : 0) - (keys.left ? 1 : 0);
    cursorRow += (keys.down ? 1 : 0) - (keys.up ? 1 : 0);
    cursorColumn = cursorColumn < 0 ? 0 : cursorColumn > BOARD_SIZE - 1 ? BOARD_SIZE - 1 : cursorColumn;
    cursorRow = cursorRow < 0 ? 0 : cursorRow > BOARD_SIZE - 1 ? BOARD_SIZE - 1 : cursorRow;
    // The sampling drops the key lead when the mouse moves or clicks; a
    // direction or a left-click key takes it back. The special-move key
    // alone points nowhere: it fires where the player last aimed.
    if (!keys.keysLead) aimByKeys = false;
    else if (moved || keys.press) aimByKeys = true;
    KeyAim aim;
    if (!aimByKeys) {
        // The mouse leads: the special move goes under the pointer, and the
        // key frame stays hidden.
        aim.rightClick = keys.back;
        aim.mouseLeads = keys.back;
        return aim;
    }
    // The point a re-play aims at for this cell: what a mouse click on it
    // would give.
    aim.aimed = true;
    aim.x = CellPixel(cursorColumn, BOARD_LEFT);
    aim.y = CellPixel(cursorRow, BOARD_TOP);
    aim.leftClick = keys.press;
    aim.rightClick = keys.back;
    return aim;
}

bool CPlayer::IsNewBest(int mode) const {
    return !watching && score > 0 && score > bestAtStart[ModeOf(mode)];
}

int32_t CPlayer::SecondsLeft() const { return timeLeft > 0 ? (timeLeft + 59) / 60 : 0; }

int32_t CPlayer::LockoutSecondsLeft() const { return lockout > 0 ? (lockout + 59) / 60 : 0; }

void CPlayer::StartEndPhase(PlayCues& cues) {
    cues.Add(CUE_STOP_MUSIC, 0);
    cues.Add(CUE_EFFECT, SE_END);
    endCountdown = END_FRAMES;
}

bool CPlayer::RunPhases(PlayStep& step, PlayCues& cues) {
    if (readyCountdown > 0) {
        if (--readyCountdown == 0) cues.Add(CUE_MUSIC, BGM_MAIN);
        return true;
    }
    if (endCountdown > 0) {
        if (--endCountdown == 0) step = PlayStep::GameOver;
        return true;
    }
    if (clearedHold > 0) {
        // The cleared board stays on show, its last pops running, then the
        // usual end phase follows.
        if (--clearedHold == 0) StartEndPhase(cues);
        return true;
    }
    return false;
}

void CPlayer::ResolveLeftPress(GameState& game, int column, int row, bool& boardChanged) {
    CBlock& block = game.block;
    if (block.TypeAt(column, row) != PIECE_EMPTY) return;
    const bool standard = ModeOf(game.mode) == MODE_STANDARD;
    int32_t removed[PIECE_KINDS] = {};
    int32_t longestRun = 0;
    const bool anything = block.ResolveClick(column, row, game.mode, game.randomState, removed, longestRun);
    boardChanged = boardChanged || anything;

    int32_t total = 0;
    for (int kind = 0; kind < PIECE_KINDS; ++kind) {
        const int32_t old = tally[kind];
        tally[kind] = old + removed[kind];
        total += removed[kind];
        if (standard && tally[kind] / TALLY_BONUS_STEP > old / TALLY_BONUS_STEP) {
            score += TALLY_BONUS;
        }
    }
    score += standard ? (longestRun + 1) * total * 10 : total * 10;

    if (removed[PIECE_HAZARD] > 0 || !anything) {
        lockout = LOCKOUT_FRAMES;
        game.cues.Add(CUE_EFFECT, SE_BU);
    } else {
        // One removal sound per step of the run, in time with the pops.
        for (int32_t j = 0; j <= longestRun; ++j) {
            const int32_t at = playFrame + RUN_STAGGER * j;
            if (at >= 0 && at < SOUND_SCHEDULE_SIZE) soundSchedule[at] = 1;
        }
    }
}

void CPlayer::CheckRespectEnd(GameState& game) {
    if (game.block.IsCleared()) {
        clearBonus = timeLeft > 0 ? timeLeft : 0;
        score += timeLeft;
        timeLeft = 0;
        endReason = END_BOARD_CLEARED;
    } else if (!game.block.AnyRemovalLeft()) {
        endReason = END_NO_PAIRS;
    }
}

void CPlayer::ApplySpecialMove(GameState& game, int column, int row) {
    CBlock& block = game.block;
    if (game.character == 1) {
        const int kind = static_cast<int>(BoardRandomBetween(game.randomState, 6, 1));
        game.cues.Add(CUE_EFFECT, SE_BOMB2);
        for (const SpecialCell& at : specialPattern) {
            const int c = column + at.columnOffset;
            const int r = row + at.rowOffset;
            if (CBlock::OnBoard(c, r) && block.TypeAt(c, r) != PIECE_EMPTY) block.SetType(c, r, kind);
        }
    } else {
        game.cues.Add(CUE_EFFECT, SE_BOMB1);
        for (const SpecialCell& at : specialPattern) {
            const int c = column + at.columnOffset;
            const int r = row + at.rowOffset;
            if (CBlock::OnBoard(c, r)) block.RemoveCell(c, r, at.delay);
        }
    }
    specialReady = false;
}

void CPlayer::AdvanceClock(int mode, PlayCues& cues) {
    if (playFrame >= 0 && playFrame < SOUND_SCHEDULE_SIZE && soundSchedule[playFrame] != 0) {
        cues.Add(CUE_EFFECT, SE_OK);
    }
    if (lockout > 0) --lockout;
    if (!watching && score >= bestScore[mode]) bestScore[mode] = score;

    ++playFrame;
    --timeLeft;
    // A tick at each of the last whole seconds.
    if (endReason == END_NONE && timeLeft > 0 && timeLeft <= LAST_SECONDS_FRAMES && timeLeft % 60 == 0) {
        cues.Add(CUE_EFFECT, SE_CLICK);
    }
    if (endReason == END_BOARD_CLEARED || endReason == END_NO_PAIRS) {
        // Either way the board stays on show with its word long enough to
        // read; no pairs left, the score stands as it is.
        clearedHold = CLEARED_HOLD_FRAMES;
    } else if (timeLeft <= 0) {
        endReason = END_TIME_UP;
        StartEndPhase(cues);
    }
}

PlayStep CPlayer::Update(GameState& game) {
    PlayStep step = PlayStep::Playing;
    if (RunPhases(step, game.cues)) return step;

    const PlayInput& in = game.input;
    // Escape leaves at once without saving; the rest of this frame still runs.
    if (in.escapeDown) {
        Report(game, playFrame, PRESS_ESCAPE, 0, 0);
        game.cues.Add(CUE_STOP_MUSIC, 0);
        game.cues.Add(CUE_MUSIC, BGM_TITLE);
        step = PlayStep::BackToTitle;
    }

    const int mode = ModeOf(game.mode);
    const bool standard = mode == MODE_STANDARD;
    const int x = in.mouseX;
    const int y = in.mouseY;
    // Truncating division: a cursor a little left of or above the board
    // still aims at column or row 0.
    const int column = PixelCell(x, BOARD_LEFT);
    const int row = PixelCell(y, BOARD_TOP);

    bool boardChanged = false;
    if (in.leftPressed && lockout == 0 && OnBoardPixel(x, y)) {
        Report(game, playFrame, PRESS_LEFT, column, row);
        ResolveLeftPress(game, column, row, boardChanged);
    }

    // Respect never refills, so its board can only run out: emptied, or left
    // with nothing any click could take. Only a click changes it (a deal
    // always leaves moves), so it is looked at only then.
    if (!standard && boardChanged && endReason == END_NONE) CheckRespectEnd(game);

    if (in.rightPressed && specialReady && standard) {
        Report(game, playFrame, PRESS_RIGHT, column, row);
        ApplySpecialMove(game, column, row);
    }

    AdvanceClock(mode, game.cues);
    return step;
}

void DealNewGame(GameState& game) {
    game.player.Reset();
    game.block.Deal(game.mode, game.randomState);
}

PlayStep PlayFrame(GameState& game) {
    game.cues.Clear();
    game.block.Tick();
    return game.player.Update(game);
}
