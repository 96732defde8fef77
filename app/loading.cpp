#include "app/loading.h"

#include <numbers>

#include "app/config.h"
#include "core/globals.h"
#include "core/remembered.h"
#include "core/savedata.h"
#include "front/ranked_ticket.h"
#include "net/player_key.h"
#include "front/gameover.h"
#include "front/title.h"
#include "net/launcher_settings.h"
#include "core/assets.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "front/play_view.h"
#include "play/game_state.h"

CLoading::CLoading() {
    backdropImage = LoadImageAsync("data/loadback.png");
    spinnerImage = LoadImageAsync("data/loading.png");
    ticks = 0;
    loadsDoneAt = 0;
}

CLoading::~CLoading() {
    FreeImage(backdropImage);
    FreeImage(spinnerImage);
}

bool SetUpGame(CLoading& loading) {
    // The generator is seeded once per run and dealt from at once, so the
    // title's first deal continues the same sequence as every later one.
    globals.game = new GameState();
    GameState& game = *globals.game;
    SeedBoardRandom(game.randomState, static_cast<uint32_t>(CalendarTimeSeconds()));
    game.block.Deal(game.mode, game.randomState);
    globals.playView = new PlayView();
    globals.title = new CTitle();
    globals.gameover = new CGameover();
    // The Start page offers what the player chose last time; the title's
    // first deal, at the hand-over, is in that mode.
    const Remembered remembered = ReadRemembered();
    game.character = remembered.character;
    game.mode = loading.startMode = remembered.mode;
    LoadBgm();
    LoadSoundEffects();
    // Name and volumes; a bad file or name ends the run.
    if (!ReadConfiguration()) return false;
    // May override the configured volumes and ask for the program's end.
    ReadLauncherSettings();
    ReadSaveData(game.player.bestScore);
    // Made at the first start; signs the ticket requests of ranked games.
    LoadPlayerKeyAtStart();
    ResetTickets();
    ReleaseConfiguration();
    return true;
}

void UpdateLoading(CLoading* loading) {
    if (loading->ticks == LOADING_FADE_FRAMES && !SetUpGame(*loading)) {
        // The loop ends after this frame and main returns the code.
        globals.exitCode = -1;
        globals.quitRequested = true;
    }
    if (loading->ticks >= LOADING_FADE_FRAMES && PendingLoads() == 0 && loading->loadsDoneAt == 0) {
        loading->loadsDoneAt = loading->ticks;
    }
    if (loading->loadsDoneAt != 0 && loading->ticks == loading->loadsDoneAt + LOADING_FADE_FRAMES) {
        // Whatever happened while the pictures arrived, the title starts
        // from the mode the set-up chose.
        globals.game->mode = loading->startMode;
        DealNewGame(*globals.game);  // deals for the mode just set
        globals.scene = SCENE_TITLE;
        PlayBgm(BGM_TITLE);
    }
    ++loading->ticks;
}

float SpinnerAngle(int32_t ticks) {
    return static_cast<float>(-6.0 * ticks / 180.0 * std::numbers::pi);
}

void DrawLoading(const CLoading* loading) {
    if (globals.scene == SCENE_LOADING) {
        if (loading->ticks < LOADING_FADE_FRAMES) {
            SetBlend(BlendMode::Alpha, 8 * loading->ticks);
        }
        if (loading->loadsDoneAt != 0 &&
            loading->ticks - loading->loadsDoneAt <= LOADING_FADE_FRAMES) {
            // The last step asks for -1, which the platform clamps to 0.
            SetBlend(BlendMode::Alpha, 255 - 8 * (loading->ticks - loading->loadsDoneAt));
        }
        DrawImage(0, 0, loading->backdropImage, false);
        SetBlend(BlendMode::None, 0);
    }
    if (PendingLoads() > 0) {
        DrawImageRotated(SPINNER_X, SPINNER_Y, 1.0, SpinnerAngle(loading->ticks),
                         loading->spinnerImage, true, false);
    }
}
