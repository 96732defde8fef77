// A player made of code: it drives the real frame loop with injected input,
// through the real scenes. From the title's menu it opens the Start page,
// picks a character and a mode, starts, clicks empty cells (mostly ones that
// clear something, now and then one that does not), uses the special move
// once, waits out the game, and on the game-over screen right-clicks back to
// the title. Used by the soak test and the soak and allocation benchmarks.
#pragma once

#include <cstdint>

namespace bot {

struct GameResult {
    int character = 0;
    int mode = 0;
    int32_t score = 0;
    int32_t best = 0;     // the mode's best score when the game ended
    int playFrames = 0;   // frames spent in the Play scene
    int clicks = 0;       // left clicks on empty cells
    bool reachedGameOver = false;
    bool backAtTitle = false;
};

class SceneBot {
public:
    explicit SceneBot(uint32_t seed) : rng_(seed ? seed : 1) {}

    // Runs whole frames until the title's menu takes clicks (loading over,
    // fade-in over). False if the loop ended or it took too long.
    bool ReachTitleMenu();
    // From the title's menu: opens the Start page, picks, clicks start.
    // True when the Play scene has begun.
    bool StartGame(int character, int mode);
    // From the title's menu: one whole game with this character and mode,
    // then back to the title's menu. False if the loop ended or a step did
    // not come within its frame limit; `out` says how far it got.
    bool PlayGame(int character, int mode, GameResult& out);
    // The same game, stopping on the game-over screen as soon as it shows.
    bool PlayToGameOver(int character, int mode, GameResult& out);
    // A click at (x, y) in screen pixels: pressed for one frame, released
    // for the next. False if the loop ended.
    bool ClickAt(int x, int y, bool right = false);
    // Runs n frames with the mouse parked and no button down.
    bool Wait(int frames);
    // Frames run so far by the bot.
    int64_t Frames() const { return frames_; }
    // Draw only every n-th frame (1: every frame, as the game does). The
    // other frames still update, present and pump messages; long soaks use
    // this to spend their time in the game's logic rather than in pixels.
    void SetDrawEvery(int n) { drawEvery_ = n < 1 ? 1 : n; }
    // A board click every n frames (5 unless set: faster than a hand keeps
    // up, which the verifier refuses; 8 plays at a person's pace).
    void SetClickEvery(int n) { clickEvery_ = n < 2 ? 2 : n; }
    // A hand's pace: a click waits, besides, the time Fitts' law gives an
    // ordinary hand to bring the mouse from the last clicked cell (twice
    // what the server's press rules allow), as a ranked game must.
    void SetHandPace(bool on) { handPace_ = on; }
    // Called after every frame the bot runs (benchmarks count per frame).
    void SetFrameObserver(void (*observer)(void*), void* context) {
        observer_ = observer;
        observerContext_ = context;
    }

    // An empty cell a click on which clears pieces (hazards aside), chosen
    // at random; false if there is none.
    bool FindClearingCell(int& column, int& row);
    uint32_t Next();

private:
    bool Frame(int x, int y, int buttons);
    bool Click(int x, int y, int button);
    bool ClickCentre(int left, int top, int right, int bottom);

    uint32_t rng_;
    int clickEvery_ = 5;
    bool handPace_ = false;
    int64_t frames_ = 0;
    int drawEvery_ = 1;
    void (*observer_)(void*) = nullptr;
    void* observerContext_ = nullptr;
};

}  // namespace bot
