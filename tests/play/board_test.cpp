// The puzzle's random sequence, the deal, the per-frame counters and the
// refill table.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "play_support.h"

using playtest::PlayTest;

namespace {

// Reference values computed offline with /usr/bin/python3 from the textbook
// definitions (MT19937 initialisation over four words, xorshift128 with
// shifts 11/19/8, deal with redraw on collision), independent of this code.
struct SeedCase {
    // The seed, the four state words it gives, then the generator's first five outputs from that
    // state.
    uint32_t seed;
    std::array<uint32_t, 4> state;
    std::array<uint32_t, 5> firstValues;
};
const SeedCase kSeedCases[] = {
    {0u, {0x1u, 0x6c078967u, 0x714acb41u, 0x48077044u},
     {1208447309u, 404456859u, 1059869978u, 1289390059u, 1059330596u}},
    {12345u, {0x7770877eu, 0xa0616c1du, 0x72253f3eu, 0x4643aadfu},
     {3053166110u, 508628280u, 1171660035u, 513298996u, 2012886167u}},
    {0xFFFFFFFFu, {0x4fe1da6du, 0xeaf2f89eu, 0xc1331af4u, 0x8358d277u},
     {3257615043u, 3210765328u, 3873254834u, 2740162676u, 1006035847u}},
};

// Seed 2024: a Standard deal, then a Respect deal continuing the sequence.
// Column-major, one digit per cell.
const char kStandardDeal2024[] =
    "663033068037515286020620000001600045070602082008030760048500020883011504003009010105104056"
    "180418407004050100020068968230022200002004780802107137000320800080600180651080652070028168"
    "333010524052964000430340001303507440050000044000114303008020531000421606000480000010765365"
    "100555400088004430000250200850060010520644302350000660";
const char kRespectDeal2024[] =
    "001000520060201000262005680034050016001100214680206004030240086061053124400036861605503051"
    "854155004233100421633408806234440585020883000660062236813052546315501000050303021088288480"
    "130234000010500402256004406825082286313380600000220361150365014000138400180030430840113888"
    "100003004512006002551265040200065506400008482004000000";
// Each deal's draw count is checked with StepsFrom, so a deal that draws more or fewer values
// fails even if its board happens to match.
constexpr int kStandardDraws2024 = 518;  // 2 x (181 pieces + 78 collisions)
constexpr int kRespectDraws2024 = 660;   // 2 x (200 pieces + 130 collisions)
// The next output after both deals, which pins the state the Respect deal left behind.
constexpr uint32_t kValueAfterBothDeals2024 = 2589456339u;

// How many generator steps lead from `from` to the current state.
int StepsFrom(const uint32_t now[4], const uint32_t from[4], int limit) {
    // Works on a copy so the caller's starting state is left as it was.
    uint32_t state[4];
    std::memcpy(state, from, sizeof state);
    int steps = 0;
    // Stops as soon as the states match, or after limit + 1 steps; a result above limit means
    // `now` was never reached.
    while (std::memcmp(state, now, sizeof state) != 0 && steps <= limit) {
        NextBoardRandom(state);
        ++steps;
    }
    return steps;
}

}  // namespace

// The generator on a state of the test's own.
class BoardRandomTest : public ::testing::Test {
protected:
    // The state starts at zero, so each test seeds it or copies one in before drawing values.
    uint32_t* randomState() { return state_; }
    void Seed(uint32_t seed) { SeedBoardRandom(state_, seed); }
    uint32_t NextRandom() { return NextBoardRandom(state_); }
    uint32_t state_[4] = {};
};

TEST_F(BoardRandomTest, SeedingAndStepsMatchReference) {
    for (const SeedCase& c : kSeedCases) {
        Seed(c.seed);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(randomState()[i], c.state[i]) << c.seed;
        for (uint32_t expected : c.firstValues) EXPECT_EQ(NextRandom(), expected) << c.seed;
    }
}

// A default GameState's randomState must produce these first three outputs before any seeding.
TEST_F(BoardRandomTest, InitialStateIsTheClassicXorshiftSequence) {
    const GameState fresh;
    std::memcpy(randomState(), fresh.randomState, sizeof fresh.randomState);
    EXPECT_EQ(NextRandom(), 3701687786u);
    EXPECT_EQ(NextRandom(), 458299110u);
    EXPECT_EQ(NextRandom(), 2500872618u);
}

// BoardRandomBetween(state, hi, lo) is lo + next % (hi - lo), so the result lies in [lo, hi); the
// 200 draws from seed 0 check that range.
TEST_F(BoardRandomTest, BetweenIsLoPlusValueModSpan) {
    Seed(12345u);
    // 3053166110 % 5 = 0, 508628280 % 5 = 0, 1171660035 % 5 = 0, 513298996 % 5 = 1
    EXPECT_EQ(BoardRandomBetween(randomState(), 6, 1), 1u);
    EXPECT_EQ(BoardRandomBetween(randomState(), 6, 1), 1u);
    EXPECT_EQ(BoardRandomBetween(randomState(), 6, 1), 1u);
    EXPECT_EQ(BoardRandomBetween(randomState(), 6, 1), 2u);
    // 2012886167 % 100 = 67
    EXPECT_EQ(BoardRandomBetween(randomState(), 200, 100), 167u);
    Seed(0u);
    for (int i = 0; i < 200; ++i) {
        const uint32_t v = BoardRandomBetween(randomState(), 6, 1);
        EXPECT_GE(v, 1u);
        EXPECT_LE(v, 5u);
    }
}

// RefillType reduces the value mod 999, then maps it through bands of 74 for kinds 1-6 and 8, 31
// for kind 7, 9 for kind 9 and 441 for kind 0. The histogram over 0..998 checks that the band
// widths add up to 999: 441 + 7*74 + 31 + 9.
TEST_F(BoardRandomTest, RefillTableBoundaries) {
    struct Case {
        uint32_t value;
        int type;
    };
    const Case cases[] = {
        {0, 1},    {73, 1},   {74, 2},   {147, 2},  {148, 3},  {221, 3},  {222, 4},
        {295, 4},  {296, 5},  {369, 5},  {370, 6},  {443, 6},  {444, 8},  {517, 8},
        {518, 7},  {548, 7},  {549, 9},  {557, 9},  {558, 0},  {998, 0},  {999, 1},
        {999 + 518, 7},       {4294967295u, 0},  // 4294967295 mod 999 = 561
    };
    for (const Case& c : cases) EXPECT_EQ(RefillType(c.value), c.type) << c.value;
    int histogram[PIECE_KINDS] = {};
    // Each value 0..998 lands in exactly one band, so the counts must equal the band widths.
    for (uint32_t v = 0; v < 999; ++v) ++histogram[RefillType(v)];
    const int weights[PIECE_KINDS] = {441, 74, 74, 74, 74, 74, 74, 31, 74, 9};
    for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(histogram[k], weights[k]) << k;
}

using DealTest = PlayTest;

// Seed 2024 must give the reference Standard board, and the Respect deal must carry on from the
// state the first deal left, not reseed.
TEST_F(DealTest, FixedSeedGivesReferenceBoardsAndSecondDealContinues) {
    Seed(2024u);
    uint32_t start[4];
    std::memcpy(start, randomState(), sizeof start);
    game().mode = MODE_STANDARD;
    Deal();
    EXPECT_EQ(playtest::BoardTypes(block()), kStandardDeal2024);
    EXPECT_EQ(StepsFrom(randomState(), start, 100000), kStandardDraws2024);

    // The count starts again from the state after the first deal, so only the Respect deal's draws
    // are counted.
    std::memcpy(start, randomState(), sizeof start);
    game().mode = MODE_RESPECT;
    Deal();
    EXPECT_EQ(playtest::BoardTypes(block()), kRespectDeal2024);
    EXPECT_EQ(StepsFrom(randomState(), start, 100000), kRespectDraws2024);
    EXPECT_EQ(NextRandom(), kValueAfterBothDeals2024);
}

// Every cell is filled with nonzero values and removedByType[2] is set to 5 first: Deal must reset
// every cell field but leave removedByType as it was. Standard totals 7*24 + 10 + 3 = 181 pieces
// and Respect 2*30 + 5*28 = 200.
TEST_F(DealTest, EachModeDealsItsCountsAndResetsEveryField) {
    struct Case {
        int mode;
        int counts[PIECE_KINDS];
        int total;
    };
    const Case cases[] = {
        {MODE_STANDARD, {0, 24, 24, 24, 24, 24, 24, 10, 24, 3}, 181},
        {MODE_RESPECT, {0, 30, 30, 28, 28, 28, 28, 0, 28, 0}, 200},
    };
    Seed(99u);
    for (const Case& c : cases) {
        // Five deals in a row from one seed give different boards, and each must still have
        // exactly its mode's counts.
        for (int round = 0; round < 5; ++round) {
            for (Cell& cell : block().cells) cell = Cell{0, 3, 77, 12};
            block().removedByType[2] = 5;
            game().mode = c.mode;
            Deal();
            int counts[PIECE_KINDS] = {};
            int occupied = 0;
            for (const Cell& cell : block().cells) {
                ASSERT_GE(cell.type, 0);
                ASSERT_LT(cell.type, PIECE_KINDS);
                ++counts[cell.type];
                if (cell.type != 0) ++occupied;
                EXPECT_EQ(cell.removedType, 0);
                EXPECT_EQ(cell.age, 0);
                EXPECT_EQ(cell.countdown, 0);
            }
            EXPECT_EQ(occupied, c.total);
            for (int k = 1; k < PIECE_KINDS; ++k) EXPECT_EQ(counts[k], c.counts[k]) << k;
            EXPECT_EQ(block().removedByType[2], 5) << "the deal leaves the last counts alone";
        }
    }
}

// Each Tick adds 1 to every cell's age and takes 1 from its countdown, stopping at 0: 2 becomes 0
// after three ticks, 24 becomes 21.
TEST_F(DealTest, TickAgesEveryCellAndStopsCountdownsAtZero) {
    playtest::ClearBoard(block());
    block().CellAt(0, 0).countdown = 2;
    block().CellAt(5, 7).countdown = 24;
    block().CellAt(17, 17).age = 40;
    for (int frame = 0; frame < 3; ++frame) block().Tick();
    EXPECT_EQ(block().CellAt(0, 0).countdown, 0);
    EXPECT_EQ(block().CellAt(5, 7).countdown, 21);
    EXPECT_EQ(block().CellAt(17, 17).age, 43);
    EXPECT_EQ(block().CellAt(3, 3).age, 3) << "empty cells age too";
    for (const Cell& cell : block().cells) EXPECT_GE(cell.countdown, 0);
}

// A cell whose piece has gone but is still popping does not keep the board from counting as
// cleared; a hazard does.
TEST_F(DealTest, IsClearedCountsHazardsButNotPops) {
    playtest::ClearBoard(block());
    EXPECT_TRUE(block().IsCleared());
    block().CellAt(9, 9) = Cell{0, 4, 0, 16};  // popping
    EXPECT_TRUE(block().IsCleared());
    playtest::Put(block(), 17, 17, PIECE_HAZARD);
    EXPECT_FALSE(block().IsCleared());
}

// Coordinates off the 18x18 board read as empty and writes to them are ignored, so the board stays
// cleared.
TEST_F(DealTest, CellAccessOffTheBoardIsHarmless) {
    playtest::ClearBoard(block());
    for (int at : {-1, 18, 1000, -1000}) {
        EXPECT_EQ(block().TypeAt(at, 0), PIECE_EMPTY);
        EXPECT_EQ(block().TypeAt(0, at), PIECE_EMPTY);
        block().SetType(at, 3, 5);
        block().SetType(3, at, 5);
        block().RemoveCell(at, at, 1);
    }
    EXPECT_TRUE(block().IsCleared());
    block().SetType(17, 0, 6);
    // Column 17, row 0 sits at index 17*18 + 0: each column's 18 rows are stored together.
    EXPECT_EQ(block().cells[17 * 18 + 0].type, 6) << "column-major storage";
}
