// Where finished games' replays go: a replays/ folder beside save.dat holding
// the last 20 games (game-NNNNNN.kvr, numbered in order of play) and the best
// finished game of each mode (best-standard.kvr, best-respect.kvr). Every file
// is written whole and atomically; older games beyond 20 are removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int REPLAYS_KEPT = 20;

// The folder, derived from save.dat's own path.
std::string ReplayFolder();

// Keeps a finished game: written as the next numbered game, as the mode's
// best when it is a finished game scoring more than the best kept so far, and
// remembered as the game REGISTER sends. Returns false when a write failed
// (the game goes on either way).
bool KeepReplay(const std::vector<unsigned char>& replay, bool finished, int mode, int32_t score);

// The replay of the last game that ended on the game-over screen (empty when
// none has in this run, or when the last game was abandoned).
const std::vector<unsigned char>& LastFinishedReplay();
void ForgetLastReplay();
