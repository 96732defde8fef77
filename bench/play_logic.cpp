// Speed of the puzzle logic alone (no drawing): one click resolution on a
// freshly dealt board, a deal, and whole games played by a simple bot.
//   play_logic [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>

#include "play/game_state.h"
#include "core/savedata.h"

namespace {

// The first empty cell whose click removes something, or -1.
int FindMatch(const CBlock& board, int mode, const uint32_t randomState[4]) {
    for (int at = 0; at < BOARD_CELLS; ++at) {
        if (board.cells[at].type != 0) continue;
        CBlock copy = board;
        uint32_t state[4];
        std::memcpy(state, randomState, sizeof state);
        int32_t removed[PIECE_KINDS];
        int32_t longest = 0;
        if (copy.ResolveClick(at / BOARD_SIZE, at % BOARD_SIZE, mode, state, removed, longest)) return at;
    }
    return -1;
}

// A freshly dealt board of `mode` from seed 1, with the generator after it.
struct Dealt {
    CBlock board;
    uint32_t randomState[4];
    explicit Dealt(int mode) {
        SeedBoardRandom(randomState, 1u);
        board.Deal(mode, randomState);
    }
};

void BM_CopyBoard(benchmark::State& state) {
    const Dealt dealt(MODE_STANDARD);
    const CBlock& base = dealt.board;
    for (auto _ : state) {
        CBlock board = base;
        benchmark::DoNotOptimize(board.cells);
    }
}
BENCHMARK(BM_CopyBoard);

// Includes one board copy per iteration (see BM_CopyBoard).
void BM_ResolveClick(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Dealt dealt(mode);
    const CBlock& base = dealt.board;
    const int at = FindMatch(base, mode, dealt.randomState);
    if (at < 0) {
        state.SkipWithError("no matching click on this board");
        return;
    }
    for (auto _ : state) {
        CBlock board = base;
        int32_t removed[PIECE_KINDS];
        int32_t longest = 0;
        benchmark::DoNotOptimize(
            board.ResolveClick(at / BOARD_SIZE, at % BOARD_SIZE, mode, dealt.randomState, removed, longest));
    }
}
BENCHMARK(BM_ResolveClick)->Arg(MODE_STANDARD)->Arg(MODE_RESPECT);

void BM_Deal(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    Dealt dealt(mode);
    CBlock& board = dealt.board;
    for (auto _ : state) {
        board.Deal(mode, dealt.randomState);
        benchmark::DoNotOptimize(board.cells);
    }
}
BENCHMARK(BM_Deal)->Arg(MODE_STANDARD)->Arg(MODE_RESPECT);

// The bot's eye: an empty cell where two rays meet the same kind (or one
// meets a wild piece) and none meets a hazard, searched from a moving start.
// Cheap enough that the game, not the bot, dominates the measurement.
int QuickMatch(const CBlock& board, int start) {
    static const int dc[4] = {1, 0, -1, 0};
    static const int dr[4] = {0, 1, 0, -1};
    for (int i = 0; i < BOARD_CELLS; ++i) {
        const int at = (start + i) % BOARD_CELLS;
        const int c0 = at / BOARD_SIZE, r0 = at % BOARD_SIZE;
        if (board.cells[at].type != 0) continue;
        int seen[PIECE_KINDS] = {};
        for (int d = 0; d < 4; ++d) {
            for (int c = c0 + dc[d], r = r0 + dr[d]; CBlock::OnBoard(c, r); c += dc[d], r += dr[d]) {
                const int t = board.TypeAt(c, r);
                if (t != 0) {
                    ++seen[t];
                    break;
                }
            }
        }
        if (seen[PIECE_HAZARD] > 0) continue;
        if (seen[PIECE_WILD] > 0) return at;
        for (int k = 1; k < PIECE_KINDS; ++k)
            if (seen[k] >= 2) return at;
    }
    return -1;
}

// A whole game from Reset to the game-over switch: 180 + 4620 + 64 frames,
// the bot clicking a matching cell every fourth frame. Ends with the real
// save.dat write (in a scratch folder).
void BM_WholeGame(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "korva-bench-play";
    std::filesystem::create_directories(folder);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    GameState game;
    game.mode = static_cast<int>(state.range(0));
    SeedBoardRandom(game.randomState, 1u);
    const CBlock& board = game.block;
    const CPlayer& player = game.player;
    int64_t frames = 0;
    for (auto _ : state) {
        DealNewGame(game);
        PlayStep step = PlayStep::Playing;
        bool stuck = false;  // nothing to find until a click changes the board
        for (int frame = 0; step == PlayStep::Playing; ++frame) {
            game.input.leftPressed = false;
            if (frame % 4 == 0 && !stuck && player.readyCountdown == 0 && player.lockout == 0) {
                const int at = QuickMatch(board, frame * 7 % BOARD_CELLS);
                stuck = at < 0;
                if (at >= 0) {
                    game.input.mouseX = BOARD_LEFT + CELL_PIXELS * (at / BOARD_SIZE) + 12;
                    game.input.mouseY = BOARD_TOP + CELL_PIXELS * (at % BOARD_SIZE) + 12;
                    game.input.leftPressed = true;
                }
            }
            step = PlayFrame(game);
            ++frames;
        }
        WriteSaveData(game.player.bestScore);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WholeGame)->Arg(MODE_STANDARD)->Arg(MODE_RESPECT)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
