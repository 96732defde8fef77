// Small helpers shared by the play tests: hand-built boards, and a game state
// of the test's own (also the one the game's globals point to, for the
// drawing and the scenes around it).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "app/game.h"
#include "core/globals.h"
#include "play/game_state.h"

namespace playtest {

inline void ClearBoard(CBlock& block) { std::memset(block.cells, 0, sizeof block.cells); }

inline void Put(CBlock& block, int column, int row, int type) { block.CellAt(column, row).type = type; }

// A two-cell-deep border in columns 16-17 and rows 16-17 that keeps every line
// alive, so a test's clicks in columns and rows 0-15 never trigger a drop.
// A ray going down from the play area meets kind 1, one going right kind 4;
// the second layer is of other kinds so runs stop at the first.
inline void PutBorder(CBlock& block) {
    for (int i = 0; i < 16; ++i) {
        Put(block, i, 16, 1);
        Put(block, i, 17, 2);
        Put(block, 16, i, 4);
        Put(block, 17, i, 5);
    }
    for (int c = 16; c < 18; ++c)
        for (int r = 16; r < 18; ++r) Put(block, c, r, 8);
}

// Every cell filled, no kind 3 and no two same kinds side by side in a row or
// a column: a board on which nothing matches until a test makes it.
inline int PatternKind(int column, int row) {
    static const int kinds[6] = {1, 2, 4, 5, 6, 8};
    return kinds[(column + 2 * row) % 6];
}
inline void FillPattern(CBlock& block) {
    for (int c = 0; c < BOARD_SIZE; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r) Put(block, c, r, PatternKind(c, r));
}

inline std::string BoardTypes(const CBlock& block) {
    std::string s;
    for (const Cell& cell : block.cells) s += static_cast<char>('0' + cell.type);
    return s;
}

// A game state that the globals point to for the duration of a test.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = globals;
        game_ = new GameState();
        globals.game = game_;
        globals.scene = SCENE_PLAY;
        globals.title = nullptr;
    }
    void TearDown() override {
        delete game_;
        globals = saved_;
    }
    GameState& game() { return *game_; }
    CBlock& block() { return game_->block; }
    CPlayer& player() { return game_->player; }
    uint32_t* randomState() { return game_->randomState; }
    void SetState(const uint32_t state[4]) { std::memcpy(game_->randomState, state, 16); }
    // The board's random calls on this test's state.
    void Deal() { game_->block.Deal(game_->mode, game_->randomState); }
    uint32_t NextRandom() { return NextBoardRandom(game_->randomState); }
    void Seed(uint32_t seed) { SeedBoardRandom(game_->randomState, seed); }
    // The rules' part of a play frame, after the board's Tick, as the game's
    // loop runs it: the devices' input record in, the end saved and turned
    // into the next scene.
    PlayStep Update() {
        ReadPlayInput(game_->input);
        const PlayStep step = player().Update(*game_);
        ApplyPlayStep(*game_, step);
        return step;
    }

private:
    GameGlobals saved_;
    GameState* game_ = nullptr;
};

}  // namespace playtest
