// Soak: the scene bot plays whole games in a row through the real frames,
// cycling through both characters and both modes, and the resident memory is
// read after every game.
//   soak [games] [seed] [draw-every]
//     default 500 games, draw every frame; a copy of game/ is the working
//     folder; SDL_VIDEODRIVER and SDL_AUDIODRIVER default to dummy. With
//     draw-every n, only every n-th frame is drawn (the rest still update,
//     present and pump), for long runs under the sanitizers.
// Prints the resident memory after games 1, 10, 50, 100, ... and the last, and
// ends with a summary line; the exit code is 1 when a game went wrong.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game.h"
#include "core/globals.h"
#include "platform/harness.h"
#include "tests/support/scene_bot.h"

namespace fs = std::filesystem;

static double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 500;
    const unsigned seed = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : 20240613u;
    const int drawEvery = argc > 3 ? std::atoi(argv[3]) : 1;
    if (games < 1 || drawEvery < 1) {
        std::fprintf(stderr, "usage: soak [games] [seed] [draw-every]\n");
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    fs::path dir = fs::temp_directory_path() / ("korva-soak-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", dir, fs::copy_options::recursive);
    fs::current_path(dir);

    harness::SetPacing(false);
    harness::InjectInput(true);
    if (StartUp() != 0) {
        std::fprintf(stderr, "platform did not start\n");
        return 1;
    }
    bot::SceneBot player(seed);
    player.SetDrawEvery(drawEvery);
    if (!player.ReachTitleMenu()) {
        std::fprintf(stderr, "the title never came\n");
        return 1;
    }
    int failures = 0, played = 0;
    double rssAt10 = 0, rssFirst = 0, rssPeak = 0;
    int32_t best[2] = {0, 0};
    for (int game = 1; game <= games; ++game) {
        const int character = game % 2, mode = (game / 2) % 2;
        bot::GameResult result;
        const bool ok = player.PlayGame(character, mode, result);
        played = game;
        bool sane = ok && result.reachedGameOver && result.backAtTitle && result.score > 0 &&
                    result.score < 200000 && result.best >= result.score && result.best >= best[mode];
        if (ok) best[mode] = result.best;
        if (!sane) {
            ++failures;
            std::printf("game %d (character %d, mode %d) went wrong: ok %d, game over %d, title %d, score %d, best %d\n",
                        game, character, mode, ok, result.reachedGameOver, result.backAtTitle, result.score,
                        result.best);
            if (!ok) break;  // the bot lost its way; the next game would start anywhere
        }
        const double rss = ResidentMiB();
        if (rss > rssPeak) rssPeak = rss;
        if (game == 1) rssFirst = rss;
        if (game == 10) rssAt10 = rss;
        if (game == 1 || game == 10 || game % 50 == 0 || game == games) {
            std::printf("game %4d: resident %.1f MiB, score %6d, frames so far %lld\n", game, rss, result.score,
                        static_cast<long long>(player.Frames()));
            std::fflush(stdout);
        }
    }
    const double rssLast = ResidentMiB();
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident of the whole run (VmHWM): %.1f MiB\n", usage.ru_maxrss / 1024.0);
    std::printf("soak: %d games (drawing every %d. frame), %d went wrong, resident after game 1 %.1f MiB, game 10 %.1f MiB, game %d %.1f MiB "
                "(%+.1f MiB from game 10), peak %.1f MiB; best scores %d and %d\n",
                played, drawEvery, failures, rssFirst, rssAt10, played, rssLast, rssLast - rssAt10, rssPeak, best[0], best[1]);
    ShutDown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
