// The 18x18 board: its cells, the deal, the per-frame counters and the move
// rule. It lives in a GameState (play/game_state.h);
// games re-enter it through Deal. Nothing here reads or writes a global: the
// generator's state and the mode come in as arguments.
#pragma once

#include <cstdint>

// What a cell holds. 1-6 and 8 are the seven plain kinds.
enum PieceType : int {
    PIECE_EMPTY = 0,
    PIECE_HAZARD = 7,  // always goes when a ray hits it, and costs a lock-out
    PIECE_WILD = 9,    // takes every piece the same click found
};

enum GameMode : int { MODE_STANDARD = 0, MODE_RESPECT = 1 };

// Ray and run directions.
enum Direction : int { DIR_RIGHT = 0, DIR_DOWN = 1, DIR_LEFT = 2, DIR_UP = 3 };

constexpr int BOARD_SIZE = 18;                        // columns and rows
constexpr int BOARD_CELLS = BOARD_SIZE * BOARD_SIZE;  // 324
constexpr int PIECE_KINDS = 10;                       // PieceType values 0..9
constexpr int BOARD_LEFT = 24;                        // screen x of column 0
constexpr int BOARD_TOP = 24;                         // screen y of row 0
constexpr int CELL_PIXELS = 24;
constexpr int REMOVAL_FRAMES = 16;                    // a pop lasts this long
constexpr int RUN_STAGGER = 4;                        // frames between pieces of a run

struct Cell {
    int32_t type;         // PieceType now in the cell
    int32_t removedType;  // what it held when last cleared; drives the pop
    int32_t age;          // +1 every Play frame; phase of the wild animation
    int32_t countdown;    // pop counter: the pop shows while 1..16
};

// Pieces dealt per mode and PieceType (index 0 unused).
extern const int32_t pieceCounts[2][PIECE_KINDS];

// The puzzle's one random sequence over a game's randomState (four words).
// The game seeds its state once per run; deal, refill and the recolour special
// all draw from it in turn.
void SeedBoardRandom(uint32_t randomState[4], uint32_t seed);
uint32_t NextBoardRandom(uint32_t randomState[4]);
// lo + NextBoardRandom() mod (hi - lo), unsigned.
uint32_t BoardRandomBetween(uint32_t randomState[4], uint32_t hi, uint32_t lo);
// The kind a refilled cell gets for a draw v (v is reduced mod 999 here).
int RefillType(uint32_t v);

// The point the rules read back as cell `cell` of a board edge at `origin`.
// Truncating division means aims left of or above the board need a point a
// half cell outside, not inside, the cell's nominal square. Every re-play and
// the key cursor aim through this, so what is clicked is what is recorded.
constexpr int CellPixel(int cell, int origin) {
    return cell >= 0 ? origin + CELL_PIXELS * cell + CELL_PIXELS / 2
                     : origin + CELL_PIXELS * cell - CELL_PIXELS / 2;
}
// The cell a point lies in, truncating toward zero as the rules always have
// (a point a little left of or above the board still gives 0).
constexpr int PixelCell(int pixel, int origin) { return (pixel - origin) / CELL_PIXELS; }

class CBlock {
public:
    CBlock();  // the board stays empty until Deal

    Cell cells[BOARD_CELLS];                // column-major: cells[column * 18 + row]
    int32_t removedByType[PIECE_KINDS];     // counts of the last click resolution

    // Empties the board and places the mode's pieces, drawing from randomState.
    void Deal(int mode, uint32_t randomState[4]);
    // Per-frame counters: every age +1, every running countdown -1.
    void Tick();
    // True when no cell holds a piece (popping cells count as empty).
    bool IsCleared() const;
    // True while some empty cell would still remove something if clicked: a
    // pair of one kind, a wild piece or a hazard in its rays. Reads the board
    // only, so a re-played game reaches the same answer on the same frame.
    bool AnyRemovalLeft() const;

    static bool OnBoard(int column, int row) {
        return column >= 0 && column < BOARD_SIZE && row >= 0 && row < BOARD_SIZE;
    }
    // Off-board positions read as PIECE_EMPTY and ignore writes.
    int TypeAt(int column, int row) const;
    void SetType(int column, int row, int type);
    Cell& CellAt(int column, int row) { return cells[column * BOARD_SIZE + row]; }
    const Cell& CellAt(int column, int row) const { return cells[column * BOARD_SIZE + row]; }

    // The click on empty cell (column, row) in `mode`. removedOut gets a copy
    // of removedByType, longestRunOut the deepest run. True when anything went.
    // A Standard refill draws from randomState.
    bool ResolveClick(int column, int row, int mode, uint32_t randomState[4], int32_t removedOut[PIECE_KINDS],
                      int32_t& longestRunOut);
    // Removes (column, row) and the unbroken line of `type` behind it in
    // `direction`; returns the depth of the last piece removed.
    int RemoveRun(int column, int row, int type, int depth, int direction);
    // Clears one cell whatever it holds, its pop delayed by 4 x delay frames.
    void RemoveCell(int column, int row, int delay);
    // Drops columns, then rows, holding only empties and hazards, and refills
    // from randomState.
    void CompactLines(uint32_t randomState[4]);
};
