// The board model: the puzzle's random sequence, the deal and the per-frame
// cell counters. The move rule is in moves.cpp; the front end draws it.
#include "play/board.h"

#include <cstring>

const int32_t pieceCounts[2][PIECE_KINDS] = {
    // Empty, 1..6, Hazard, 8, Wild
    {0, 24, 24, 24, 24, 24, 24, 10, 24, 3},  // Standard: 181 pieces
    {0, 30, 30, 28, 28, 28, 28, 0, 28, 0},   // Respect: 200 plain pieces
};

void SeedBoardRandom(uint32_t randomState[4], uint32_t seed) {
    // Four words of the Mersenne Twister's initialisation recurrence.
    uint32_t* state = randomState;
    uint32_t previous = seed;
    for (uint32_t i = 0; i < 4; ++i) {
        previous = (previous ^ (previous >> 30)) * 1812433253u + (i + 1);
        state[i] = previous;
    }
}

uint32_t NextBoardRandom(uint32_t randomState[4]) {
    // xorshift128 with shifts 11, 19, 8.
    uint32_t* s = randomState;
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

uint32_t BoardRandomBetween(uint32_t randomState[4], uint32_t hi, uint32_t lo) {
    const uint32_t span = hi - lo;
    // A zero span would divide by zero; it has no range to pick from.
    if (span == 0) return lo;
    return lo + NextBoardRandom(randomState) % span;
}

int RefillType(uint32_t v) {
    // Weights out of 999: 74 for each plain kind, 31 hazard, 9 wild, 441 empty,
    // the densities of a Standard deal.
    v %= 999u;
    static const int plainKinds[7] = {1, 2, 3, 4, 5, 6, 8};
    if (v < 518u) return plainKinds[v / 74u];
    if (v < 549u) return PIECE_HAZARD;
    if (v < 558u) return PIECE_WILD;
    return PIECE_EMPTY;
}

CBlock::CBlock() {
    std::memset(removedByType, 0, sizeof removedByType);
    std::memset(cells, 0, sizeof cells);
}

void CBlock::Deal(int mode, uint32_t randomState[4]) {
    std::memset(cells, 0, sizeof cells);
    mode = mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD;
    for (int kind = 1; kind < PIECE_KINDS; ++kind) {
        for (int placed = 0; placed < pieceCounts[mode][kind]; ++placed) {
            // Both coordinates are drawn again when the cell is taken; the
            // counts leave at least 124 cells free, so this always ends.
            for (;;) {
                const int column = static_cast<int>(NextBoardRandom(randomState) % BOARD_SIZE);
                const int row = static_cast<int>(NextBoardRandom(randomState) % BOARD_SIZE);
                Cell& cell = CellAt(column, row);
                if (cell.type == PIECE_EMPTY) {
                    cell.type = kind;
                    break;
                }
            }
        }
    }
}

void CBlock::Tick() {
    for (Cell& cell : cells) {
        // Wraps instead of overflowing on a process left running for years.
        cell.age = static_cast<int32_t>(static_cast<uint32_t>(cell.age) + 1u);
        if (cell.countdown > 0) --cell.countdown;
    }
}

bool CBlock::IsCleared() const {
    for (const Cell& cell : cells) {
        if (cell.type != PIECE_EMPTY) return false;
    }
    return true;
}

int CBlock::TypeAt(int column, int row) const {
    return OnBoard(column, row) ? CellAt(column, row).type : PIECE_EMPTY;
}

void CBlock::SetType(int column, int row, int type) {
    if (OnBoard(column, row)) CellAt(column, row).type = type;
}
