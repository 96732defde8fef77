// Small helpers shared by the play tests: hand-built boards, a live board and
// player hooked into the globals, and sound effects whose plays can be
// counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "play/board.h"
#include "play/player.h"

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

inline void SetState(const uint32_t state[4]) { std::memcpy(globals.randomState, state, 16); }

// A board and a player that live in the globals for the duration of a test.
class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = globals;
        globals.mode = MODE_STANDARD;
        globals.character = 0;
        globals.scene = SCENE_PLAY;
        block_ = new CBlock();
        player_ = new CPlayer();
        globals.block = block_;
        globals.player = player_;
        globals.title = nullptr;
    }
    void TearDown() override {
        delete player_;
        delete block_;
        globals = saved_;
    }
    CBlock& block() { return *block_; }
    CPlayer& player() { return *player_; }

private:
    GameGlobals saved_;
    CBlock* block_ = nullptr;
    CPlayer* player_ = nullptr;
};

}  // namespace playtest
