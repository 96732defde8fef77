// Heap allocations per frame in every scene, counted by replacing malloc and
// operator new for the whole process. operator new is what the game's C++
// code (and the C++ library on its behalf) uses; malloc, calloc, realloc and
// the aligned forms called directly come from the C libraries underneath
// (SDL, SDL_image, SDL_mixer, libcurl), so the two are counted apart. Only
// the game thread is counted; the image loader thread is not part of a frame.
//   alloc_count [ranking-server-address]
// With KORVA_ALLOC_TRACE=n the first n allocations made after loading are
// printed with a backtrace (stderr), to find where they come from.
// (default http://127.0.0.1:1, which refuses at once; SDL_VIDEODRIVER and
// SDL_AUDIODRIVER default to dummy.) A tour of every scene and page: loading,
// title intro and menu, Story, Rules, Start, Ranking, a Standard and a Respect
// game, game over with and without a registration. Frames in which a button
// went down or the scene or page changed are "event" frames and reported
// apart from the steady ones.
#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "app/game.h"
#include "core/globals.h"
#include "play/game_state.h"
#include "front/gameover.h"
#include "front/title.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/player.h"
#include "tests/support/scene_bot.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<long> newCount{0}, mallocCount{0};
pthread_t gameThread;
std::atomic<bool> counting{false};

// Tracing: backtraces of the first few allocations in frames of interest.
bool traceFrame = false;
bool inTrace = false;
long traceLeft = 0;
void Trace(const char* kind) {
    if (!traceFrame || traceLeft <= 0 || inTrace || !pthread_equal(pthread_self(), gameThread)) return;
    inTrace = true;
    --traceLeft;
    void* frames[24];
    const int n = backtrace(frames, 24);
    dprintf(2, "---- %s\n", kind);
    backtrace_symbols_fd(frames, n, 2);
    inTrace = false;
}

inline bool OnGameThread() { return counting.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), gameThread); }
inline void CountNew() {
    if (OnGameThread()) newCount.fetch_add(1, std::memory_order_relaxed);
    if (traceFrame) Trace("operator new");
}
inline void CountMalloc() {
    if (OnGameThread()) mallocCount.fetch_add(1, std::memory_order_relaxed);
    if (traceFrame) Trace("malloc");
}
void* NewBytes(size_t n) {
    CountNew();
    void* p = __libc_malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* NewAligned(size_t n, size_t align) {
    CountNew();
    void* p = __libc_memalign(align, n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
    CountMalloc();
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    CountMalloc();
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    CountMalloc();
    return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }
void* memalign(size_t align, size_t n) {
    CountMalloc();
    return __libc_memalign(align, n);
}
void* aligned_alloc(size_t align, size_t n) {
    CountMalloc();
    return __libc_memalign(align, n);
}
int posix_memalign(void** out, size_t align, size_t n) {
    CountMalloc();
    void* p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

void* operator new(size_t n) { return NewBytes(n); }
void* operator new[](size_t n) { return NewBytes(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    CountNew();
    return __libc_malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    CountNew();
    return __libc_malloc(n ? n : 1);
}
void* operator new(size_t n, std::align_val_t a) { return NewAligned(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return NewAligned(n, size_t(a)); }
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { __libc_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { __libc_free(p); }

namespace {

enum Category {
    kLoading,
    kTitleIntro,
    kTitleMenu,
    kTitleStory,
    kTitleRules,
    kTitleStart,
    kTitleRanking,
    kPlayStart,
    kPlay,
    kPlayEnd,
    kGameOver,
    kCategories
};
const char* const kNames[kCategories] = {"Loading",         "Title intro",      "Title menu",   "Title Story",
                                         "Title Rules",     "Title Start page", "Title Ranking", "Play start phase",
                                         "Play",            "Play end fade",    "Game over"};

struct Tally {
    long frames = 0, allocatingFrames = 0, news = 0, mallocs = 0, worst = 0;
    long eventFrames = 0, eventNews = 0, eventMallocs = 0;
};
Tally tallies[kCategories];

Category CategoryNow() {
    if (globals.scene == SCENE_LOADING || PendingLoads() > 0) return kLoading;
    switch (globals.scene) {
    case SCENE_TITLE:
        if (globals.title->timer < TITLE_INTRO_FRAMES) return kTitleIntro;
        switch (globals.title->page) {
        case TITLE_STORY: return kTitleStory;
        case TITLE_RULES: return kTitleRules;
        case TITLE_START: return kTitleStart;
        case TITLE_RANKING: return kTitleRanking;
        default: return kTitleMenu;
        }
    case SCENE_PLAY:
        if (globals.game->player.readyCountdown > 0) return kPlayStart;
        if (globals.game->player.endCountdown > 0) return kPlayEnd;
        return kPlay;
    default: return kGameOver;
    }
}

// The state a frame starts from, taken after the frame before it.
Category before = kLoading;
int sceneBefore = SCENE_LOADING, pageBefore = 0, subPageBefore = 0;
long newsBefore = 0, mallocsBefore = 0;

void Snapshot() {
    before = CategoryNow();
    sceneBefore = globals.scene;
    pageBefore = globals.title ? globals.title->page : 0;
    subPageBefore = globals.title ? globals.title->subPage : 0;
    newsBefore = newCount.load();
    mallocsBefore = mallocCount.load();
}

void Record(void* = nullptr) {
    const long news = newCount.load() - newsBefore, mallocs = mallocCount.load() - mallocsBefore;
    const bool pressed = MousePressed(MOUSE_LEFT) || MousePressed(MOUSE_RIGHT) || MousePressed(MOUSE_MIDDLE);
    const bool changed = globals.scene != sceneBefore ||
                         (globals.title && (globals.title->page != pageBefore || globals.title->subPage != subPageBefore));
    // The loading scene's set-up frame and the ranking fetch frame are the
    // scenes' own one-off work, like a press.
    const bool oneOff = (before == kLoading && globals.loading && sceneBefore == SCENE_LOADING &&
                         globals.scene == SCENE_LOADING && news + mallocs > 0 && globals.frameCount == 33) ||
                        (before == kTitleRanking && globals.title->timer - 1 == globals.title->rankingEntryTimer + 1);
    Tally& t = tallies[before];
    if (pressed || changed || oneOff) {
        ++t.eventFrames;
        t.eventNews += news;
        t.eventMallocs += mallocs;
    } else {
        ++t.frames;
        if (news + mallocs > 0) ++t.allocatingFrames;
        t.news += news;
        t.mallocs += mallocs;
        if (news + mallocs > t.worst) t.worst = news + mallocs;
    }
    Snapshot();
    traceFrame = traceLeft > 0 && before != kLoading;
}

void Step(int x, int y, int buttons, int frames = 1) {
    for (int i = 0; i < frames; ++i) {
        harness::SetMouse(x, y);
        harness::SetMouseButtons(buttons);
        RunFrame();
        Record();
    }
}

void Click(int x, int y, int button) {
    Step(x, y, button);
    Step(x, y, 0);
}

void ClickRect(const ButtonRect& r, int button = 1) { Click((r.left + r.right) / 2, (r.top + r.bottom) / 2, button); }

}  // namespace

int main(int argc, char** argv) {
    const std::string server = argc > 1 ? argv[1] : "http://127.0.0.1:1";
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("korva-alloc-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", dir, fs::copy_options::recursive);
    fs::current_path(dir);
    std::ofstream(dir / "config.txt", std::ios::app) << "\nRankingServer : \"" << server << "\";\n";

    if (const char* trace = std::getenv("KORVA_ALLOC_TRACE")) traceLeft = std::atol(trace);
    gameThread = pthread_self();
    harness::SetPacing(false);
    harness::InjectInput(true);
    counting = true;
    if (StartUp() != 0) return 1;
    Snapshot();
    // Loading, then the title's intro, until the menu takes clicks.
    while (!(globals.scene == SCENE_TITLE && PendingLoads() == 0 && globals.title->timer >= TITLE_INTRO_FRAMES))
        Step(8, 470, 0);
    Step(8, 470, 0, 60);
    Step(500, 240, 0, 60);  // a highlighted menu entry
    // Story.
    ClickRect(MenuEntryRect(1));
    Step(8, 470, 0, 60);
    Click(320, 240, 2);
    // Rules, every picture.
    ClickRect(MenuEntryRect(2));
    for (int k = 0; k < RULE_PAGES; ++k) {
        Step(519, 393, 0, 30);  // highlighted forward arrow
        ClickRect(FORWARD_ARROW_RECT);
    }
    Click(320, 240, 2);
    // Ranking: the fetch, both lists.
    ClickRect(MenuEntryRect(3));
    Step(8, 470, 0, 60);
    ClickRect(FORWARD_ARROW_RECT);
    Step(119, 393, 0, 60);  // highlighted back arrow
    Click(320, 240, 2);
    Step(8, 470, 0, 30);

    // Two whole games through the bot, every frame counted.
    bot::SceneBot player(99u);
    player.SetFrameObserver(Record, nullptr);
    for (int mode : {MODE_STANDARD, MODE_RESPECT}) {
        bot::GameResult result;
        if (!player.PlayGame(mode, mode, result)) {
            std::fprintf(stderr, "the bot lost its way in mode %d\n", mode);
            return 1;
        }
    }
    // A third game to its end, then a registration and the result screen
    // with a highlighted button.
    if (!player.StartGame(1, MODE_STANDARD)) return 1;
    while (globals.scene == SCENE_PLAY) Step(8, 470, 0);
    Step(500, 208, 0, 60);
    ClickRect(REGISTER_BUTTON_RECT);
    Step(8, 470, 0, 60);
    Click(320, 240, 2);
    Step(8, 470, 0, 40);
    counting = false;

    std::printf("%-17s %7s %9s %11s %11s %7s | %6s %11s %11s\n", "scene", "frames", "alloc'ing", "new/frame",
                "malloc/fr", "worst", "events", "new", "malloc");
    long steadyAllocs = 0;
    for (int c = 0; c < kCategories; ++c) {
        const Tally& t = tallies[c];
        if (t.frames + t.eventFrames == 0) continue;
        std::printf("%-17s %7ld %9ld %11.3f %11.3f %7ld | %6ld %11ld %11ld\n", kNames[c], t.frames, t.allocatingFrames,
                    t.frames ? double(t.news) / double(t.frames) : 0.0,
                    t.frames ? double(t.mallocs) / double(t.frames) : 0.0, t.worst, t.eventFrames, t.eventNews,
                    t.eventMallocs);
        steadyAllocs += t.news + t.mallocs;
    }
    std::printf("allocations in steady frames: %ld\n", steadyAllocs);
    ShutDown();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(dir);
    return 0;
}
