// pace_bots: how well a bot scores when it moves at the fastest pace the
// press rules allow, beside the suite's own player at a person's pace. Each
// bot plays the same deals (Standard, Ivo); a game counts only when its
// presses pass the rules the server applies. Prints each bot's median score.
//
//   build/bench/pace_bots [DEALS]     (default 20)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "play/game_state.h"
#include "play/replay.h"
#include "rules/press_rules.h"
#include "tests/rules/headless_player.h"

namespace {

enum class Kind { Greedy, Lookahead };

bool Playing(const GameState& game) {
    const CPlayer& p = game.player;
    return p.readyCountdown == 0 && p.endCountdown == 0 && p.clearedHold == 0;
}

// The score a click on (column, row) brings at once, on a copy of the game.
int Gain(const GameState& game, int column, int row) {
    GameState copy = game;
    copy.pressHook = nullptr;
    copy.input.leftPressed = true;
    copy.input.rightPressed = copy.input.escapeDown = false;
    // The pointer goes to the cell's centre. For example, column 3 gives BOARD_LEFT + 3 *
    // CELL_PIXELS + CELL_PIXELS / 2.
    copy.input.mouseX = BOARD_LEFT + CELL_PIXELS * column + CELL_PIXELS / 2;
    copy.input.mouseY = BOARD_TOP + CELL_PIXELS * row + CELL_PIXELS / 2;
    PlayFrame(copy);
    // The gain is whatever score one whole PlayFrame adds on the copy. Callers keep only cells
    // where this is above zero.
    return int(copy.player.score - game.player.score);
}

// Runs the same single trial frame as Gain but returns the whole resulting state, which the
// lookahead needs to search a second click.
GameState After(const GameState& game, int column, int row) {
    GameState copy = game;
    copy.pressHook = nullptr;
    copy.input.leftPressed = true;
    copy.input.rightPressed = copy.input.escapeDown = false;
    copy.input.mouseX = BOARD_LEFT + CELL_PIXELS * column + CELL_PIXELS / 2;
    copy.input.mouseY = BOARD_TOP + CELL_PIXELS * row + CELL_PIXELS / 2;
    PlayFrame(copy);
    return copy;
}

struct Played {
    int score = 0;
    bool human = false;
};

// Plays one deal headlessly, with the bot pressing at the fastest rate the press rules allow.
// Every real press is recorded through pressHook, and the finished replay is then put through the
// same judge the server uses.
Played PlayBot(uint32_t seed, Kind kind) {
    GameState game;
    ReplayRecorder recorder;
    game.mode = MODE_STANDARD;
    game.character = 0;
    SeedBoardRandom(game.randomState, seed);
    // The generator words are copied before DealNewGame, so the recorder begins from the state the
    // deal itself started from.
    uint32_t words[4];
    std::memcpy(words, game.randomState, sizeof words);
    DealNewGame(game);
    game.pressHook = &recorder;
    recorder.Begin(words, MODE_STANDARD, 0, 1000);
    int lastColumn = 0, lastRow = 0, lastFrame = -1;
    // The frame of every press made so far. The window check reads back from its end.
    std::vector<int> pressed;  // frames of the presses so far
    PlayStep step = PlayStep::Playing;
    // The loop stops at 10000 frames, or as soon as PlayFrame reports anything but Playing.
    for (int frame = 0; frame < 10000 && step == PlayStep::Playing; ++frame) {
        game.input.leftPressed = game.input.rightPressed = game.input.escapeDown = false;
        const int at = game.player.playFrame;
        // No more than the rules' count in any window either.
        const bool windowFull = pressed.size() >= size_t(kPressesPerWindow) &&
                                at - pressed[pressed.size() - size_t(kPressesPerWindow)] < kPressWindowFrames;
        if (Playing(game) && game.player.lockout == 0 && !windowFull &&
            (lastFrame < 0 || at - lastFrame >= kPressFloorFrames)) {
            // Every cell the hand can have reached by now, and what it gives.
            struct Option {
                int gain, column, row;
            };
            std::vector<Option> options;
            for (int c = 0; c < BOARD_SIZE; ++c) {
                for (int r = 0; r < BOARD_SIZE; ++r) {
                    if (game.block.TypeAt(c, r) != PIECE_EMPTY) continue;
                    // Skips cells the hand could not yet have moved to from the last pressed cell,
                    // by the rules' minimum frames for that distance.
                    if (lastFrame >= 0 && at - lastFrame < LeastFramesBetween(lastColumn, lastRow, c, r)) continue;
                    // One full PlayFrame on a copy for each empty cell, so each decision costs as
                    // many frames as there are empty cells.
                    const int gain = Gain(game, c, r);
                    if (gain > 0) options.push_back({gain, c, r});
                }
            }
            if (!options.empty()) {
                // Orders the options by gain, highest first. Greedy takes options[0]; ties come
                // out in whatever order std::sort leaves them.
                std::sort(options.begin(), options.end(), [](const Option& a, const Option& b) { return a.gain > b.gain; });
                Option chosen = options[0];
                if (kind == Kind::Lookahead) {
                    // Two clicks deep, refills and all (the deal is known): the
                    // best of the first few by what the next best click adds.
                    int best = -1;
                    // Only the six best first clicks are searched. For each, every empty cell of
                    // the resulting board is tried again, so one decision can run many copied
                    // frames.
                    const size_t first = std::min<size_t>(options.size(), 6);
                    for (size_t i = 0; i < first; ++i) {
                        const GameState next = After(game, options[i].column, options[i].row);
                        int second = 0;
                        for (int c = 0; c < BOARD_SIZE; ++c) {
                            for (int r = 0; r < BOARD_SIZE; ++r) {
                                // second stays 0 when no empty cell on the next board adds score.
                                if (next.block.TypeAt(c, r) == PIECE_EMPTY) second = std::max(second, Gain(next, c, r));
                            }
                        }
                        // Because best starts at -1 and every gain is above 0, the first candidate
                        // is always taken at least once. The strict > keeps the earlier,
                        // higher-gain option when totals tie.
                        if (options[i].gain + second > best) {
                            best = options[i].gain + second;
                            chosen = options[i];
                        }
                    }
                }
                // The press is set only in the input; the PlayFrame call below applies it and
                // passes it to the recorder.
                game.input.leftPressed = true;
                game.input.mouseX = BOARD_LEFT + CELL_PIXELS * chosen.column + CELL_PIXELS / 2;
                game.input.mouseY = BOARD_TOP + CELL_PIXELS * chosen.row + CELL_PIXELS / 2;
                lastColumn = chosen.column;
                lastRow = chosen.row;
                lastFrame = at;
                pressed.push_back(at);
            }
        }
        step = PlayFrame(game);
    }
    std::vector<unsigned char> bytes;
    // The replay is closed as a game over even when the 10000-frame cap ended the loop.
    recorder.Finish(REPLAY_GAME_OVER, game.player.playFrame, game.player.score, bytes);
    Replay replay;
    Played played;
    played.score = game.player.score;
    // A game counts as human only if its replay decodes and the judge's verdict is Human, the same
    // test main applies to the suite's own bot.
    played.human = DecodeReplay(bytes.data(), bytes.size(), replay) == ReplayError::None &&
                   JudgePresses(replay).verdict == PressVerdict::Human;
    if (!played.human) std::fprintf(stderr, "seed %u: %s\n", seed, PressVerdictText(JudgePresses(replay).verdict));
    return played;
}

// Returns 0 for no scores. For an even count, it gives the integer mean of the middle two, so {10,
// 13} gives 11.
int Median(std::vector<int> scores) {
    if (scores.empty()) return 0;
    std::sort(scores.begin(), scores.end());
    const size_t n = scores.size();
    return n % 2 == 1 ? scores[n / 2] : (scores[n / 2 - 1] + scores[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // At least one deal is played; a non-numeric argument gives atoi 0, which becomes 1.
    const int deals = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<int> own, greedy, lookahead;
    int refused = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int d = 0; d < deals; ++d) {
        // Seeds run 9000, 9001, and so on, and all three players use the same seed, so they face
        // the same deal.
        const uint32_t seed = 9000u + uint32_t(d);
        const HeadlessGame mine = PlayHeadless(seed, MODE_STANDARD, 0, 12, nullptr, BotPace::Mouse);
        Replay replay;
        if (DecodeReplay(mine.replay.data(), mine.replay.size(), replay) == ReplayError::None &&
            JudgePresses(replay).verdict == PressVerdict::Human) {
            own.push_back(mine.score);
        } else {
            ++refused;
        }
        // A refused bot game adds to refused and adds nothing to its median list.
        for (Kind kind : {Kind::Greedy, Kind::Lookahead}) {
            const Played p = PlayBot(seed, kind);
            if (!p.human) {
                ++refused;
                continue;
            }
            (kind == Kind::Greedy ? greedy : lookahead).push_back(p.score);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("deals %d (Standard), games refused by the press rules: %d, %.1f s\n", deals, refused, seconds);
    std::printf("own bot (mouse, a person's pace)   median %d over %zu\n", Median(own), own.size());
    std::printf("greedy, fastest allowed pace       median %d over %zu\n", Median(greedy), greedy.size());
    std::printf("2-ply lookahead, fastest allowed   median %d over %zu\n", Median(lookahead), lookahead.size());
    // Exits 1 if any game, from any of the three players, failed the press rules.
    return refused == 0 ? 0 : 1;
}
