/*
 * Plays whole games with no window by setting the input each frame and calling PlayFrame on a
 * private GameState. Step, a 32-bit xorshift generator, drives the player's choices. Clears
 * predicts from the board alone whether an empty cell is worth a click, and PaceFrames sets how
 * long the hand waits between clicks. The replay comes from a ReplayRecorder set as the press hook
 * after the deal, so it keeps only the presses the rules act on. ScoreRecordBytes builds the
 * record that goes in front of that replay in a score body.
 */
#include "tests/rules/headless_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rules/press_rules.h"

#include <cstring>

#include "core/ticket.h"
#include "play/game_state.h"
#include "play/replay.h"

namespace {

// Changes state in place and returns the new value. A state of 0 stays 0.
uint32_t Step(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// True when a click on empty (c, r) would clear something without a hazard.
bool Clears(const CBlock& block, int column, int row) {
    // The four directions are right, down, left and up.
    static const int dc[4] = {1, 0, -1, 0};
    static const int dr[4] = {0, 1, 0, -1};
    int found[PIECE_KINDS] = {};
    for (int d = 0; d < 4; ++d) {
        int c = column + dc[d], r = row + dr[d];
        // Walks past empty cells and stops at the first cell that is off the board or not empty.
        while (CBlock::OnBoard(c, r) && block.TypeAt(c, r) == PIECE_EMPTY) {
            c += dc[d];
            r += dr[d];
        }
        const int type = block.TypeAt(c, r);
        if (type > 0 && type < PIECE_KINDS) ++found[type];
    }
    // A hazard rules the click out, a wild piece alone is enough, and otherwise two pieces of one
    // kind are needed, e.g. one kind found both above and to the left.
    if (found[PIECE_HAZARD] > 0) return false;
    if (found[PIECE_WILD] > 0) return true;
    for (int k = 1; k < PIECE_KINDS; ++k)
        if (found[k] >= 2) return true;
    return false;
}

}  // namespace

namespace {

// Frames this pace takes from one cell to the next.
int PaceFrames(BotPace pace, int fromColumn, int fromRow, int toColumn, int toRow) {
    if (pace == BotPace::Mouse) {
        // Mouse waits the pointing frames divided by kFittsAllowance, rounded up, plus one frame,
        // but never less than kPressFloorFrames.
        const int mean =
            int(std::ceil(double(PointingFrames(fromColumn, fromRow, toColumn, toRow)) / kFittsAllowance)) + 1;
        return std::max(mean, kPressFloorFrames);
    }
    if (pace == BotPace::Keys) {
        // Diagonal steps count once, so the distance is the larger of the column and row
        // differences.
        const int steps = std::max(std::abs(toColumn - fromColumn), std::abs(toRow - fromRow));
        // Held: a step at once, then the game's repeat; Return a frame on.
        const int held = steps <= 1 ? 2 : kKeyRepeatDelay + (steps - 2) * kKeyRepeatEvery + 2;
        return std::max(held, kPressFloorFrames);
    }
    // Fixed pace adds no wait.
    return 0;
}

}  // namespace

HeadlessGame PlayHeadless(uint32_t seed, int mode, int character, int clickEvery, const uint8_t* ticket,
                          BotPace pace) {
    // A state of its own, like every re-play: nothing global is touched.
    GameState game;
    ReplayRecorder recorder;
    // The choice generator comes from the seed, so a different seed picks different cells.
    uint32_t choice = seed * 2654435761u + 1u;

    game.mode = mode;
    game.character = character;
    SeedBoardRandom(game.randomState, seed);
    Ticket dealt;
    // The ticket replaces the seeded words only when it unpacks; otherwise the seed's deal stands.
    if (ticket != nullptr && UnpackTicket(ticket, kTicketBytes, dealt)) {
        std::memcpy(game.randomState, dealt.words, sizeof dealt.words);
    }
    uint32_t words[4];
    // The words are copied before DealNewGame draws from the generator, so the recorder can start
    // from the state the deal began with.
    std::memcpy(words, game.randomState, sizeof words);
    DealNewGame(game);
    // The recorder keeps what the rules report, as in the game.
    game.pressHook = &recorder;
    recorder.Begin(words, mode, character, 1000);
    if (ticket != nullptr) recorder.SetTicket(ticket);

    const CBlock& block = game.block;
    const CPlayer& player = game.player;
    HeadlessGame played;
    PlayStep step = PlayStep::Playing;
    // targetColumn -1 means no cell is picked yet. lastFrame -1 means no click yet, so the first
    // click does not wait.
    int targetColumn = -1, targetRow = -1, lastColumn = 0, lastRow = 0, lastFrame = -1;
    bool targetMiss = false;
    for (int frame = 0; frame < 10000 && step == PlayStep::Playing; ++frame) {
        // Presses last one frame, while the pointer stays where it was.
        game.input.leftPressed = game.input.rightPressed = game.input.escapeDown = false;
        const bool playing =
            player.readyCountdown == 0 && player.endCountdown == 0 && player.clearedHold == 0;
        const int at = player.playFrame;
        // A cell is picked only on multiples of clickEvery play frames, with no lock-out and no
        // cell already waiting.
        if (playing && at % clickEvery == 0 && player.lockout == 0 && targetColumn < 0) {
            targetMiss = Step(choice) % 16 == 0;  // now and then a wasted click
            // Up to 400 random tries; when all fail the player waits for the next multiple of
            // clickEvery.
            for (int tries = 0; tries < 400; ++tries) {
                const int c = int(Step(choice) % BOARD_SIZE), r = int(Step(choice) % BOARD_SIZE);
                if (block.TypeAt(c, r) == PIECE_EMPTY && (targetMiss || Clears(block, c, r))) {
                    targetColumn = c;
                    targetRow = r;
                    break;
                }
            }
        }
        // The hand on its way: it clicks once it can have got there, if the
        // cell is still worth it.
        if (playing && targetColumn >= 0 && player.lockout == 0 &&
            (lastFrame < 0 || at - lastFrame >= PaceFrames(pace, lastColumn, lastRow, targetColumn, targetRow))) {
            // The board may have changed since the cell was picked, so it is checked again. Either
            // way the target is dropped.
            if (block.TypeAt(targetColumn, targetRow) == PIECE_EMPTY &&
                (targetMiss || Clears(block, targetColumn, targetRow))) {
                game.input.leftPressed = true;
                // The pointer goes 5 and 19 pixels into the cell.
                game.input.mouseX = BOARD_LEFT + CELL_PIXELS * targetColumn + 5;
                game.input.mouseY = BOARD_TOP + CELL_PIXELS * targetRow + 19;
                ++played.clicks;
                lastColumn = targetColumn;
                lastRow = targetRow;
                lastFrame = at;
            }
            targetColumn = targetRow = -1;
        }
        // Standard only: the special move is tried once, at play frame 900. The pointer is moved
        // only when no left press this frame needs it.
        if (playing && at == 900 && mode == MODE_STANDARD && player.specialReady) {
            game.input.rightPressed = true;
            if (!game.input.leftPressed) {
                game.input.mouseX = 200;
                game.input.mouseY = 150;
            }
        }
        step = PlayFrame(game);
        // Counts every frame run, the ones before play included.
        played.frames = frame + 1;
    }
    played.score = player.score;
    recorder.Finish(REPLAY_GAME_OVER, player.playFrame, player.score, played.replay);
    return played;
}

std::vector<unsigned char> ScoreRecordBytes(const char* name, int32_t score, uint32_t frameCount,
                                            int character, int mode) {
    // Bytes 0 to 7 hold the name, cut to 8 and zero-padded. Bytes 8 to 11 hold the score and 12 to
    // 15 the frame count, both little-endian, then one byte for the character and one for the
    // mode; a score of 300 is 2C 01 00 00.
    std::vector<unsigned char> bytes(18, 0);
    std::memcpy(bytes.data(), name, std::min<size_t>(std::strlen(name), 8));
    for (int k = 0; k < 4; ++k) {
        bytes[8 + k] = static_cast<unsigned char>(uint32_t(score) >> (8 * k));
        bytes[12 + k] = static_cast<unsigned char>(frameCount >> (8 * k));
    }
    bytes[16] = static_cast<unsigned char>(character);
    bytes[17] = static_cast<unsigned char>(mode);
    return bytes;
}
