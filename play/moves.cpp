// The move rule: rays from the clicked cell, removal of matching pieces and
// their runs, and (Standard) dropping and refilling dead lines.
#include <cstring>

#include "play/board.h"

namespace {

const int stepColumn[4] = {1, 0, -1, 0};  // by Direction
const int stepRow[4] = {0, 1, 0, -1};

bool IsKind(int type) { return type > PIECE_EMPTY && type < PIECE_KINDS; }

struct RayHit {
    int type;  // 0: the ray left the board without meeting a piece
    int column;
    int row;
};

}  // namespace

bool CBlock::ResolveClick(int column, int row, int mode, uint32_t randomState[4],
                          int32_t removedOut[PIECE_KINDS], int32_t& longestRunOut) {
    // Every ray is cast before anything goes, so no removal can change what
    // another ray found.
    RayHit hits[4] = {};
    int hitsByType[PIECE_KINDS] = {};
    if (OnBoard(column, row)) {
        for (int dir = 0; dir < 4; ++dir) {
            int c = column + stepColumn[dir];
            int r = row + stepRow[dir];
            while (OnBoard(c, r)) {
                const int type = CellAt(c, r).type;
                if (type != PIECE_EMPTY) {
                    hits[dir] = {type, c, r};
                    // A value outside the kinds blocks the ray but matches nothing.
                    if (IsKind(type)) ++hitsByType[type];
                    break;
                }
                c += stepColumn[dir];
                r += stepRow[dir];
            }
        }
    }

    std::memset(removedByType, 0, sizeof removedByType);
    const bool respect = mode == MODE_RESPECT;
    int runDepth[4] = {0, 0, 0, 0};
    bool removed = false;
    for (int kind = 1; kind < PIECE_KINDS; ++kind) {
        const bool goes =
            hitsByType[kind] >= 2 || hitsByType[PIECE_WILD] >= 1 || kind == PIECE_HAZARD;
        if (!goes) continue;
        for (int dir = 0; dir < 4; ++dir) {
            if (hits[dir].type != kind) continue;
            if (respect) {
                Cell& cell = CellAt(hits[dir].column, hits[dir].row);
                cell.removedType = cell.type;
                cell.type = PIECE_EMPTY;
                cell.countdown = REMOVAL_FRAMES;
                ++removedByType[kind];
            } else {
                runDepth[dir] = RemoveRun(hits[dir].column, hits[dir].row, kind, 0, dir);
            }
            removed = true;
        }
    }

    int32_t longest = 0;
    for (int depth : runDepth) {
        if (depth > longest) longest = depth;
    }
    if (removedOut != nullptr) std::memcpy(removedOut, removedByType, sizeof removedByType);
    longestRunOut = longest;
    if (removed && !respect) CompactLines(randomState);
    return removed;
}

bool CBlock::AnyRemovalLeft() const {
    // Nearest piece above each cell of the current column and left of each
    // cell of every row, carried along the scan, so the whole board costs one
    // pass for those two rays; the other two rays are walked.
    int fromLeft[BOARD_SIZE] = {};  // by row: last piece met left of the column
    for (int column = 0; column < BOARD_SIZE; ++column) {
        int fromAbove = PIECE_EMPTY;
        for (int row = 0; row < BOARD_SIZE; ++row) {
            const int type = CellAt(column, row).type;
            if (type != PIECE_EMPTY) {
                fromAbove = type;
                fromLeft[row] = type;
                continue;
            }
            int found[4] = {fromLeft[row], fromAbove, PIECE_EMPTY, PIECE_EMPTY};
            for (int c = column + 1; c < BOARD_SIZE; ++c) {
                if (CellAt(c, row).type != PIECE_EMPTY) {
                    found[2] = CellAt(c, row).type;
                    break;
                }
            }
            for (int r = row + 1; r < BOARD_SIZE; ++r) {
                if (CellAt(column, r).type != PIECE_EMPTY) {
                    found[3] = CellAt(column, r).type;
                    break;
                }
            }
            // The same test ResolveClick applies: a hazard or a wild piece
            // always goes, any other kind when two rays found it.
            for (int a = 0; a < 4; ++a) {
                if (!IsKind(found[a])) continue;
                if (found[a] == PIECE_HAZARD || found[a] == PIECE_WILD) return true;
                for (int b = a + 1; b < 4; ++b) {
                    if (found[b] == found[a]) return true;
                }
            }
        }
    }
    return false;
}

int CBlock::RemoveRun(int column, int row, int type, int depth, int direction) {
    // Iterative walk of the same line the rule describes recursively: the
    // found piece at `depth`, then each same-kind piece directly behind it.
    if (direction < 0 || direction > 3) direction = DIR_RIGHT;
    int c = column;
    int r = row;
    for (;;) {
        if (!OnBoard(c, r)) return depth;  // nothing to remove off the board
        Cell& cell = CellAt(c, r);
        cell.removedType = cell.type;
        cell.countdown = REMOVAL_FRAMES + RUN_STAGGER * depth;
        cell.type = PIECE_EMPTY;
        if (IsKind(type)) ++removedByType[type];
        const int nc = c + stepColumn[direction];
        const int nr = r + stepRow[direction];
        if (!OnBoard(nc, nr) || CellAt(nc, nr).type != type) return depth;
        c = nc;
        r = nr;
        ++depth;
    }
}

void CBlock::RemoveCell(int column, int row, int delay) {
    if (!OnBoard(column, row)) return;
    Cell& cell = CellAt(column, row);
    cell.removedType = cell.type;
    cell.type = PIECE_EMPTY;
    cell.countdown = REMOVAL_FRAMES + RUN_STAGGER * delay;
}

namespace {

bool DeadType(int type) { return type == PIECE_EMPTY || type == PIECE_HAZARD; }

}  // namespace

void CBlock::CompactLines(uint32_t randomState[4]) {
    // Columns first. Kept columns slide left in order, each cell taking all
    // four fields with it so pops in progress move with their cells.
    int kept = 0;
    for (int c = 0; c < BOARD_SIZE; ++c) {
        bool dead = true;
        for (int r = 0; r < BOARD_SIZE && dead; ++r) dead = DeadType(CellAt(c, r).type);
        if (dead) continue;
        if (kept != c) {
            std::memcpy(&CellAt(kept, 0), &CellAt(c, 0), sizeof(Cell) * BOARD_SIZE);
        }
        ++kept;
    }
    for (int c = kept; c < BOARD_SIZE; ++c) {
        for (int r = 0; r < BOARD_SIZE; ++r) CellAt(c, r) = Cell{RefillType(NextBoardRandom(randomState)), 0, 0, 0};
    }

    // Then rows, on the board as the columns left it.
    kept = 0;
    for (int r = 0; r < BOARD_SIZE; ++r) {
        bool dead = true;
        for (int c = 0; c < BOARD_SIZE && dead; ++c) dead = DeadType(CellAt(c, r).type);
        if (dead) continue;
        if (kept != r) {
            for (int c = 0; c < BOARD_SIZE; ++c) CellAt(c, kept) = CellAt(c, r);
        }
        ++kept;
    }
    for (int r = kept; r < BOARD_SIZE; ++r) {
        for (int c = 0; c < BOARD_SIZE; ++c) CellAt(c, r) = Cell{RefillType(NextBoardRandom(randomState)), 0, 0, 0};
    }
}
