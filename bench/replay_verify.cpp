// What the ranking server pays to verify one registration: decode the replay,
// re-play the whole game with the rules (4,864 frames), compare. Busy games
// (a click every 8 or 12 play frames) in both modes; and verifications per
// second with one and two threads verifying at once, each re-play on a game
// state of its own.
#include <benchmark/benchmark.h>

#include <vector>

#include "rules/verify.h"
#include "tests/rules/headless_player.h"

namespace {

void VerifyWholeGame(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int clickEvery = static_cast<int>(state.range(1));
    const HeadlessGame game = PlayHeadless(4242u + mode, mode, 0, clickEvery);
    std::vector<unsigned char> body =
        ScoreRecordBytes("bench", game.score, 1000u + game.frames, 0, mode);
    body.insert(body.end(), game.replay.begin(), game.replay.end());
    for (auto _ : state) {
        const Verification v = VerifyScoreBody(body.data(), body.size());
        if (v.verdict != Verdict::Verified) state.SkipWithError("not verified");
        benchmark::DoNotOptimize(v);
    }
    state.counters["clicks"] = game.clicks;
    state.counters["replay_bytes"] = static_cast<double>(game.replay.size());
    state.counters["frames"] = game.frames;
}

// A busy Standard game (the longer re-play), built once and only read after.
const std::vector<unsigned char>& BusyBody() {
    static const std::vector<unsigned char> body = [] {
        const HeadlessGame game = PlayHeadless(4242u, 0, 0, 8);
        std::vector<unsigned char> bytes = ScoreRecordBytes("bench", game.score, 1000u + game.frames, 0, 0);
        bytes.insert(bytes.end(), game.replay.begin(), game.replay.end());
        return bytes;
    }();
    return body;
}

// Every thread verifies the same game over and over; items_per_second is the
// verifications per second of all threads together.
void VerifyConcurrently(benchmark::State& state) {
    const std::vector<unsigned char>& body = BusyBody();
    for (auto _ : state) {
        const Verification v = VerifyScoreBody(body.data(), body.size());
        if (v.verdict != Verdict::Verified) state.SkipWithError("not verified");
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(VerifyConcurrently)->Threads(1)->Threads(2)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(VerifyWholeGame)
    ->ArgNames({"mode", "click_every"})
    ->Args({0, 8})
    ->Args({0, 12})
    ->Args({1, 8})
    ->Args({1, 12})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
