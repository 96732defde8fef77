#include "app/loading.h"

#include <numbers>

#include "app/config.h"
#include "core/globals.h"
#include "core/remembered.h"
#include "play/savedata.h"
#include "front/gameover.h"
#include "front/title.h"
#include "net/launcher_settings.h"
#include "core/assets.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "play/board.h"
#include "play/frame.h"
#include "play/player.h"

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

namespace {
// The mode the title is handed, whatever happened while the pictures arrived.
int startMode = MODE_STANDARD;
}  // namespace

void SetUpGame() {
    // The board's constructor deals, so the generator is seeded first.
    SeedBoardRandom(static_cast<uint32_t>(CalendarTimeSeconds()));
    globals.player = new CPlayer();
    globals.block = new CBlock();
    globals.frame = new CFrame();
    globals.title = new CTitle();
    globals.gameover = new CGameover();
    // The Start page offers what the player chose last time.
    const Remembered remembered = ReadRemembered();
    globals.character = remembered.character;
    globals.mode = startMode = remembered.mode;
    LoadBgm();
    LoadSoundEffects();
    // Name and volumes; a bad file or name ends the program in here.
    ReadConfiguration();
    // May override the configured volumes and ask for the program's end.
    ReadLauncherSettings();
    ReadSaveData();
    ReleaseConfiguration();
}

void UpdateLoading(CLoading* loading) {
    if (loading->ticks == LOADING_FADE_FRAMES) SetUpGame();
    if (loading->ticks >= LOADING_FADE_FRAMES && PendingLoads() == 0 && loading->loadsDoneAt == 0) {
        loading->loadsDoneAt = loading->ticks;
    }
    if (loading->loadsDoneAt != 0 && loading->ticks == loading->loadsDoneAt + LOADING_FADE_FRAMES) {
        globals.mode = startMode;
        globals.player->Reset();
        globals.block->Deal();  // deals for the mode just set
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
