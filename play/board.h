// The 18x18 board: its cells, the images that draw it, the deal, the per-frame
// counters and the move rule. One object lives for the whole process
// (globals.block); games re-enter it through Deal.
#pragma once

#include <cstdint>

// What a cell holds. 1-6 and 8 are the seven plain kinds.
enum PieceType : int {
    PIECE_EMPTY = 0,
    PIECE_HAZARD = 7,  // always goes when a ray hits it, and costs a lock-out
    PIECE_WILD = 9,    // takes every piece the same click found
};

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

// The puzzle's one random sequence (state in globals.randomState). Seeded once
// per run; deal, refill and the recolour special all draw from it in turn.
void SeedBoardRandom(uint32_t seed);
uint32_t NextBoardRandom();
// lo + NextBoardRandom() mod (hi - lo), unsigned.
uint32_t BoardRandomBetween(uint32_t hi, uint32_t lo);
// The kind a refilled cell gets for a draw v (v is reduced mod 999 here).
int RefillType(uint32_t v);

class CBlock {
public:
    CBlock();  // starts the images loading, then deals
    virtual ~CBlock();

    int backImage = -1;
    int pieceImages[PIECE_KINDS];
    int shadowImages[PIECE_KINDS];
    int wildImages[4];
    Cell cells[BOARD_CELLS];                // column-major: cells[column * 18 + row]
    int32_t removedByType[PIECE_KINDS];     // counts of the last click resolution

    // Empties the board and places the current mode's pieces.
    void Deal();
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

    // The click on empty cell (column, row). removedOut gets a copy of
    // removedByType, longestRunOut the deepest run. True when anything went.
    bool ResolveClick(int column, int row, int32_t removedOut[PIECE_KINDS], int32_t& longestRunOut);
    // Removes (column, row) and the unbroken line of `type` behind it in
    // `direction`; returns the depth of the last piece removed.
    int RemoveRun(int column, int row, int type, int depth, int direction);
    // Clears one cell whatever it holds, its pop delayed by 4 x delay frames.
    void RemoveCell(int column, int row, int delay);
    // Drops columns, then rows, holding only empties and hazards, and refills.
    void CompactLines();

    void Draw() const;
};
