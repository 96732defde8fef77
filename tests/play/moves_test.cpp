// The move rule on small hand-built boards: rays, the three removal
// conditions, runs, Respect's single removal, and dropping and refilling lines.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "play_support.h"

using playtest::PlayTest;
using playtest::Put;

namespace {

struct Piece {
    int column;
    int row;
    int type;
};

struct Outcome {
    bool result;
    int32_t removed[PIECE_KINDS];
    int32_t longest;
};

}  // namespace

class MovesTest : public PlayTest {
protected:
    // A border-kept board holding just `pieces`.
    void Build(std::initializer_list<Piece> pieces, bool border = true) {
        playtest::ClearBoard(block());
        if (border) playtest::PutBorder(block());
        for (const Piece& p : pieces) Put(block(), p.column, p.row, p.type);
    }
    Outcome Click(int column, int row) {
        Outcome out{};
        out.longest = -7;  // must be overwritten
        std::memset(out.removed, 0x55, sizeof out.removed);
        out.result = block().ResolveClick(column, row, game().mode, randomState(), out.removed, out.longest);
        return out;
    }
    const Cell& At(int column, int row) { return block().CellAt(column, row); }
    void SaveState() { std::memcpy(state_, randomState(), sizeof state_); }
    bool StateUnchanged() { return std::memcmp(state_, randomState(), sizeof state_) == 0; }

    uint32_t state_[4] = {};
};

TEST_F(MovesTest, RemovalConditions) {
    // The click is at (8, 8) on a border-kept board; rays meet the border
    // (down: kind 1 at (8, 16), right: kind 4 at (16, 8)) unless a piece
    // below stops them earlier.
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool result;
        std::vector<Piece> gone;   // cleared cells (with the type they held)
        std::vector<Piece> stays;  // cells that keep their piece
        int removed[PIECE_KINDS];
    };
    const Case cases[] = {
        {"one plain piece alone stays",
         {{8, 3, 6}},
         false,
         {},
         {{8, 3, 6}, {8, 16, 1}, {16, 8, 4}},
         {}},
        {"four different plain kinds",
         {{10, 8, 2}, {8, 11, 3}, {5, 8, 5}, {8, 2, 6}},
         false,
         {},
         {{10, 8, 2}, {8, 11, 3}, {5, 8, 5}, {8, 2, 6}},
         {}},
        {"two kinds twice each",
         {{10, 8, 3}, {8, 11, 5}, {5, 8, 3}, {8, 2, 5}},
         true,
         {{10, 8, 3}, {8, 11, 5}, {5, 8, 3}, {8, 2, 5}},
         {},
         {0, 0, 0, 2, 0, 2}},
        {"kinds 2, 2 and 4: the pair goes",
         {{10, 8, 2}, {8, 11, 4}, {5, 8, 2}},
         true,
         {{10, 8, 2}, {5, 8, 2}},
         {{8, 11, 4}},
         {0, 0, 2}},
        {"wild with three other kinds takes all four",
         {{10, 8, 9}, {8, 11, 3}, {5, 8, 5}, {8, 2, 6}},
         true,
         {{10, 8, 9}, {8, 11, 3}, {5, 8, 5}, {8, 2, 6}},
         {},
         {0, 0, 0, 1, 0, 1, 1, 0, 0, 1}},
        {"wild alone also takes the border pieces its click found",
         {{3, 8, 9}},
         true,
         {{3, 8, 9}, {8, 16, 1}, {16, 8, 4}},
         {{8, 17, 2}, {17, 8, 5}},
         {0, 1, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"lone hazard goes",
         {{8, 5, 7}},
         true,
         {{8, 5, 7}},
         {{8, 16, 1}, {16, 8, 4}},
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"pieces beyond the first on a ray are not found",
         {{10, 8, 3}, {11, 8, 5}, {5, 8, 5}},
         false,
         {},
         {{10, 8, 3}, {11, 8, 5}, {5, 8, 5}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build({});
        for (const Piece& p : c.pieces) Put(block(), p.column, p.row, p.type);
        SaveState();
        const Outcome out = Click(8, 8);
        EXPECT_EQ(out.result, c.result);
        for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(out.removed[k], c.removed[k]) << k;
        for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(block().removedByType[k], c.removed[k]) << k;
        EXPECT_EQ(out.longest, 0);
        for (const Piece& p : c.gone) {
            EXPECT_EQ(At(p.column, p.row).type, PIECE_EMPTY) << p.column << "," << p.row;
            EXPECT_EQ(At(p.column, p.row).removedType, p.type) << p.column << "," << p.row;
            EXPECT_EQ(At(p.column, p.row).countdown, 16) << p.column << "," << p.row;
        }
        for (const Piece& p : c.stays) {
            EXPECT_EQ(At(p.column, p.row).type, p.type) << p.column << "," << p.row;
            EXPECT_EQ(At(p.column, p.row).countdown, 0) << p.column << "," << p.row;
        }
        EXPECT_TRUE(StateUnchanged()) << "nothing was refilled";
    }
}

TEST_F(MovesTest, RaysStopAtTheEdgeAndPassPoppingCells) {
    // Clicked in the corner: the rays to the left and up leave at once.
    Build({{0, 5, 3}, {4, 0, 3}});
    Outcome out = Click(0, 0);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.removed[3], 2);

    // A popping cell (type 0, countdown running) lets the ray through.
    Build({{8, 6, 0}, {8, 5, 3}, {5, 8, 3}});
    block().CellAt(8, 6) = Cell{0, 6, 0, 12};
    out = Click(8, 8);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(At(8, 5).type, 0);
    EXPECT_EQ(At(8, 6).countdown, 12) << "a cell the ray passed is not touched";
}

TEST_F(MovesTest, StandardRunsStaggerByDepthAndStopAtGaps) {
    // Right of the click: 6 6 6 . 6 ; left: 6 alone.
    Build({{9, 5, 6}, {10, 5, 6}, {11, 5, 6}, {13, 5, 6}, {2, 5, 6}, {3, 5, 0}});
    const Outcome out = Click(5, 5);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.removed[6], 4);
    EXPECT_EQ(out.longest, 2);
    const struct {
        int column;
        int countdown;
    } expected[] = {{9, 16}, {10, 20}, {11, 24}, {2, 16}};
    for (const auto& e : expected) {
        EXPECT_EQ(At(e.column, 5).type, 0) << e.column;
        EXPECT_EQ(At(e.column, 5).removedType, 6) << e.column;
        EXPECT_EQ(At(e.column, 5).countdown, e.countdown) << e.column;
    }
    EXPECT_EQ(At(13, 5).type, 6) << "the piece beyond the gap stays";
}

TEST_F(MovesTest, RunsFollowTheFoundKindOnlyAndStopAtTheEdge) {
    // Up from the click: 5 at rows 3, 2, 1, 0 (edge). Down: 5 at row 12 then a
    // 3 at row 13 and a 5 at row 14. Hazards run too: left of the click 7 7.
    Build({{8, 3, 5}, {8, 2, 5}, {8, 1, 5}, {8, 0, 5}, {8, 12, 5}, {8, 13, 3}, {8, 14, 5},
           {6, 8, 7}, {5, 8, 7}, {4, 8, 6}});
    const Outcome out = Click(8, 8);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.removed[5], 5);
    EXPECT_EQ(out.removed[7], 2);
    EXPECT_EQ(out.longest, 3);
    EXPECT_EQ(At(8, 0).countdown, 16 + 4 * 3);
    EXPECT_EQ(At(8, 13).type, 3);
    EXPECT_EQ(At(8, 14).type, 5);
    EXPECT_EQ(At(5, 8).countdown, 20);
    EXPECT_EQ(At(4, 8).type, 6);
}

TEST_F(MovesTest, RemoveRunReturnsDepthOfTheLastPiece) {
    Build({{0, 0, 2}, {1, 0, 2}, {2, 0, 2}, {3, 0, 1}});
    std::memset(block().removedByType, 0, sizeof block().removedByType);
    EXPECT_EQ(block().RemoveRun(0, 0, 2, 0, DIR_RIGHT), 2);
    EXPECT_EQ(block().removedByType[2], 3);
    EXPECT_EQ(At(3, 0).type, 1);
    // From depth 5, one piece deep: returns 5, countdown 16 + 20.
    Build({{17, 0, 3}});
    EXPECT_EQ(block().RemoveRun(17, 0, 3, 5, DIR_RIGHT), 5);
    EXPECT_EQ(At(17, 0).countdown, 36);
}

TEST_F(MovesTest, RespectRemovesOnlyFoundPiecesAndNeverRefills) {
    game().mode = MODE_RESPECT;
    Build({{9, 5, 6}, {10, 5, 6}, {11, 5, 6}, {13, 5, 6}, {2, 5, 6}});
    block().CellAt(9, 5).age = 33;
    SaveState();
    const Outcome out = Click(5, 5);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.removed[6], 2);
    EXPECT_EQ(out.longest, 0);
    EXPECT_EQ(At(9, 5).type, 0);
    EXPECT_EQ(At(9, 5).removedType, 6);
    EXPECT_EQ(At(9, 5).countdown, 16);
    EXPECT_EQ(At(9, 5).age, 33);
    EXPECT_EQ(At(2, 5).countdown, 16);
    EXPECT_EQ(At(10, 5).type, 6);
    EXPECT_EQ(At(11, 5).type, 6);

    // Empties a whole column, which Respect leaves where it is.
    Build({{3, 2, 5}, {3, 9, 5}}, false);
    EXPECT_TRUE(Click(3, 5).result);
    EXPECT_TRUE(block().IsCleared());
    EXPECT_TRUE(StateUnchanged());
}

TEST_F(MovesTest, ClickThatRemovesNothingLeavesBoardAndGeneratorAlone) {
    playtest::ClearBoard(block());
    playtest::FillPattern(block());
    Put(block(), 6, 6, 0);
    const std::string before = playtest::BoardTypes(block());
    SaveState();
    block().removedByType[4] = 9;
    const Outcome out = Click(6, 6);
    EXPECT_FALSE(out.result);
    for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(out.removed[k], 0);
    EXPECT_EQ(block().removedByType[4], 0);
    EXPECT_EQ(out.longest, 0);
    EXPECT_EQ(playtest::BoardTypes(block()), before);
    EXPECT_TRUE(StateUnchanged());
}

class CompactTest : public MovesTest {
protected:
    // A full pattern board: every line stays alive unless a test empties it.
    void Full() {
        playtest::ClearBoard(block());
        playtest::FillPattern(block());
        for (int c = 0; c < BOARD_SIZE; ++c)
            for (int r = 0; r < BOARD_SIZE; ++r) block().CellAt(c, r).age = 100 * c + r;
    }
    void EmptyColumn(int column) {
        for (int r = 0; r < BOARD_SIZE; ++r) Put(block(), column, r, 0);
    }
    void EmptyRow(int row) {
        for (int c = 0; c < BOARD_SIZE; ++c) Put(block(), c, row, 0);
    }
    // The next n generator values mapped through the refill table, without
    // consuming them.
    std::vector<int> NextRefills(int n) {
        uint32_t saved[4];
        std::memcpy(saved, randomState(), sizeof saved);
        std::vector<int> kinds;
        for (int i = 0; i < n; ++i) kinds.push_back(RefillType(NextRandom()));
        std::memcpy(randomState(), saved, sizeof saved);
        return kinds;
    }
};

TEST_F(CompactTest, EmptiedColumnDropsAndColumn17Refills) {
    Full();
    EmptyColumn(5);
    Put(block(), 5, 2, 3);
    Put(block(), 5, 9, 3);
    Seed(7u);
    const std::vector<int> refill = NextRefills(18);
    CBlock before = block();
    const Outcome out = Click(5, 5);
    ASSERT_TRUE(out.result);
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r) EXPECT_EQ(At(c, r).type, before.CellAt(c, r).type);
    for (int c = 5; c < 17; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r) {
            EXPECT_EQ(At(c, r).type, before.CellAt(c + 1, r).type) << c << "," << r;
            EXPECT_EQ(At(c, r).age, before.CellAt(c + 1, r).age) << c << "," << r;
        }
    for (int r = 0; r < BOARD_SIZE; ++r) {
        EXPECT_EQ(At(17, r).type, refill[r]) << r;
        EXPECT_EQ(At(17, r).age, 0);
        EXPECT_EQ(At(17, r).countdown, 0);
        EXPECT_EQ(At(17, r).removedType, 0);
    }
}

TEST_F(CompactTest, GeneratorAdvancesByOneValuePerRefilledCell) {
    Full();
    EmptyColumn(5);
    Put(block(), 5, 2, 3);
    Put(block(), 5, 9, 3);
    Seed(7u);
    ASSERT_TRUE(Click(5, 5).result);
    uint32_t after[4];
    std::memcpy(after, randomState(), sizeof after);
    Seed(7u);
    for (int i = 0; i < 18; ++i) NextRandom();
    EXPECT_EQ(std::memcmp(after, randomState(), sizeof after), 0);
}

TEST_F(CompactTest, TwoNeighbouringColumnsDropTogether) {
    Full();
    EmptyColumn(5);
    EmptyColumn(6);
    Put(block(), 5, 3, 3);  // up ray from (5, 8)
    Put(block(), 6, 8, 3);  // right ray
    Seed(11u);
    const std::vector<int> refill = NextRefills(36);
    CBlock before = block();
    ASSERT_TRUE(Click(5, 8).result);
    for (int c = 5; c < 16; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r)
            EXPECT_EQ(At(c, r).type, before.CellAt(c + 2, r).type) << c << "," << r;
    for (int c = 16; c < 18; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r)
            EXPECT_EQ(At(c, r).type, refill[(c - 16) * 18 + r]) << c << "," << r;
}

TEST_F(CompactTest, HazardOnlyColumnDropsWithItsHazardsUncounted) {
    Full();
    EmptyColumn(7);
    Put(block(), 7, 4, 7);
    Put(block(), 7, 12, 7);
    Put(block(), 2, 6, 0);
    Put(block(), 3, 6, 3);
    Put(block(), 1, 6, 3);
    Seed(5u);
    CBlock before = block();
    const Outcome out = Click(2, 6);
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.removed[3], 2);
    EXPECT_EQ(out.removed[7], 0);
    for (int c = 7; c < 17; ++c)
        for (int r = 0; r < BOARD_SIZE; ++r)
            EXPECT_EQ(At(c, r).type, before.CellAt(c + 1, r).type) << c << "," << r;
    // The pops of the click stay with their cells in columns 1 and 3.
    EXPECT_EQ(At(1, 6).countdown, 16);
    EXPECT_EQ(At(3, 6).countdown, 16);
}

TEST_F(CompactTest, EmptiedRowDropsAndRow17RefillsLeftToRight) {
    Full();
    EmptyRow(4);
    Put(block(), 2, 4, 3);
    Put(block(), 9, 4, 3);
    Seed(3u);
    const std::vector<int> refill = NextRefills(18);
    CBlock before = block();
    ASSERT_TRUE(Click(5, 4).result);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < BOARD_SIZE; ++c) EXPECT_EQ(At(c, r).type, before.CellAt(c, r).type);
    for (int r = 4; r < 17; ++r)
        for (int c = 0; c < BOARD_SIZE; ++c) {
            EXPECT_EQ(At(c, r).type, before.CellAt(c, r + 1).type) << c << "," << r;
            EXPECT_EQ(At(c, r).age, before.CellAt(c, r + 1).age) << c << "," << r;
        }
    for (int c = 0; c < BOARD_SIZE; ++c) EXPECT_EQ(At(c, 17).type, refill[c]) << c;
}

TEST_F(CompactTest, RowsAreJudgedOnTheBoardAsTheColumnsLeftIt) {
    // One click empties column 5 and row 4. Column 17's refill puts a cell
    // into row 4; the row is then dropped only if that cell is empty or a
    // hazard. Find one seed of each kind and check both outcomes.
    auto build = [&] {
        Full();
        EmptyColumn(5);
        EmptyRow(4);
        Put(block(), 5, 1, 3);
        Put(block(), 5, 10, 3);
        Put(block(), 2, 4, 6);
        Put(block(), 9, 4, 6);
    };
    auto refillAtRow4 = [&](uint32_t seed) {
        Seed(seed);
        return NextRefills(18)[4];
    };
    uint32_t keepSeed = 0, dropSeed = 0;
    for (uint32_t seed = 1; keepSeed == 0 || dropSeed == 0; ++seed) {
        const int kind = refillAtRow4(seed);
        const bool dead = kind == 0 || kind == 7;
        if (dead && dropSeed == 0) dropSeed = seed;
        if (!dead && keepSeed == 0) keepSeed = seed;
    }

    build();
    Seed(keepSeed);
    std::vector<int> refill = NextRefills(18);
    CBlock before = block();
    ASSERT_TRUE(Click(5, 4).result);
    EXPECT_EQ(At(17, 4).type, refill[4]) << "row 4 kept: it holds the refilled piece";
    EXPECT_EQ(At(0, 5).type, before.CellAt(0, 5).type);

    build();
    Seed(dropSeed);
    refill = NextRefills(36);
    before = block();
    ASSERT_TRUE(Click(5, 4).result);
    // Row 4 dropped: row 5 moved up, and the last row came from values 18..35.
    EXPECT_EQ(At(0, 4).type, before.CellAt(0, 5).type);
    EXPECT_EQ(At(17, 4).type, refill[5]) << "column 17's refill moved up with its row";
    for (int c = 0; c < BOARD_SIZE; ++c) EXPECT_EQ(At(c, 17).type, refill[18 + c]) << c;
}

TEST_F(MovesTest, OutOfRangeValuesNeverReachOutsideTheArrays) {
    // A corrupted cell blocks its ray but matches nothing and counts nowhere.
    Build({{10, 8, 42}, {5, 8, -3}, {8, 3, 3}, {8, 12, 3}});
    Outcome out = Click(8, 8);
    EXPECT_TRUE(out.result);
    EXPECT_EQ(out.removed[3], 2);
    EXPECT_EQ(At(10, 8).type, 42);
    EXPECT_EQ(At(5, 8).type, -3);
    // Off-board clicks and runs do nothing.
    Build({{3, 3, 3}});
    out = Click(-1, 5);
    EXPECT_FALSE(out.result);
    out = Click(5, 18);
    EXPECT_FALSE(out.result);
    EXPECT_EQ(block().RemoveRun(18, 0, 3, 0, DIR_RIGHT), 0);
    EXPECT_EQ(block().RemoveRun(3, 3, 3, 0, 9), 0) << "a bad direction is read as right";
    EXPECT_EQ(At(3, 3).type, 0);
    // A mode value outside the two modes deals the Standard set.
    game().mode = 7;
    Deal();
    int occupied = 0;
    for (const Cell& cell : block().cells) occupied += cell.type != 0;
    EXPECT_EQ(occupied, 181);
}

// Whether any empty cell could still remove something, on hand-built boards.
TEST_F(MovesTest, AnyRemovalLeftOnHandBuiltBoards) {
    game().mode = MODE_RESPECT;
    struct Case {
        const char* name;
        std::vector<Piece> pieces;
        bool fill;  // every other cell holds a piece of its own pattern kind
        bool expected;
    };
    const Case cases[] = {
        {"empty board", {}, false, false},
        {"one piece of each kind", {{1, 1, 1}, {5, 5, 2}, {9, 9, 3}, {13, 13, 4}}, false, false},
        {"a pair in one row", {{2, 9, 6}, {14, 9, 6}}, false, true},
        {"a pair in one column", {{4, 0, 8}, {4, 17, 8}}, false, true},
        {"a pair seen round a corner", {{0, 0, 5}, {3, 3, 5}}, false, true},
        {"a pair kept apart by another kind", {{2, 9, 6}, {8, 9, 1}, {14, 9, 6}}, false, false},
        {"a lone hazard", {{6, 6, PIECE_HAZARD}}, false, true},
        {"a lone wild piece", {{6, 6, PIECE_WILD}}, false, true},
        {"a value outside the kinds blocks but never matches", {{2, 9, 6}, {8, 9, 12}, {14, 9, 6}}, false, false},
        {"full board, no empty cell", {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        playtest::ClearBoard(block());
        if (c.fill) playtest::FillPattern(block());
        for (const Piece& p : c.pieces) Put(block(), p.column, p.row, p.type);
        EXPECT_EQ(block().AnyRemovalLeft(), c.expected);
    }
}

// The quick scan agrees with clicking every empty cell for real, on random
// sparse boards of every density, in both modes' rules of removal.
TEST_F(MovesTest, AnyRemovalLeftAgreesWithClickingEveryEmptyCell) {
    game().mode = MODE_RESPECT;  // no drops, so a click changes only what it found
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    int stuck = 0, open = 0;
    for (int board = 0; board < 400; ++board) {
        playtest::ClearBoard(block());
        // The plain kinds first; hazards, wild pieces and a corrupt value
        // join on some boards only.
        static const int values[10] = {1, 2, 3, 4, 5, 6, 8, PIECE_HAZARD, PIECE_WILD, 11};
        const int pieces = 1 + int(next() % 30);
        const int kinds = board % 4 == 0 ? 10 : 7;
        for (int k = 0; k < pieces; ++k) {
            Put(block(), int(next() % BOARD_SIZE), int(next() % BOARD_SIZE), values[next() % kinds]);
        }
        Cell saved[BOARD_CELLS];
        std::memcpy(saved, block().cells, sizeof saved);
        const bool quick = block().AnyRemovalLeft();
        bool clicked = false;
        for (int c = 0; c < BOARD_SIZE && !clicked; ++c) {
            for (int r = 0; r < BOARD_SIZE && !clicked; ++r) {
                if (block().TypeAt(c, r) != PIECE_EMPTY) continue;
                clicked = Click(c, r).result;
                std::memcpy(block().cells, saved, sizeof saved);
            }
        }
        ASSERT_EQ(quick, clicked) << "board " << board;
        (quick ? open : stuck)++;
    }
    // Both answers must have come up often enough to mean something.
    EXPECT_GT(stuck, 40);
    EXPECT_GT(open, 40);
}
