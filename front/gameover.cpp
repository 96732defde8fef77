#include "front/gameover.h"

#include <cstdio>

#include "core/globals.h"
#include "core/assets.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "core/text.h"
#include "play/player.h"

CGameover::CGameover() {
    gameoverImage = LoadImageAsync("data/gameover.png");
    timer = 0;
    keyChoice = 0;
}

CGameover::~CGameover() { FreeImage(gameoverImage); }

void CGameover::Update() {
    // The buttons work from the first frame, fade-in or not.
    if (MousePressed(MOUSE_LEFT)) {
        if (HitRect(REGISTER_BUTTON_RECT)) {
            PlaySoundEffect(SE_CLICK);
            RegisterScore();
        }
        if (HitRect(SHARE_BUTTON_RECT)) {
            PlaySoundEffect(SE_CLICK);
            ShareScore();
        }
    }
    if (MousePressed(MOUSE_RIGHT)) {
        globals.title->Reset();
        globals.scene = SCENE_TITLE;
        PlayBgm(BGM_TITLE);
    }
    ++timer;
}

void CGameover::Draw() const {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);

    // The timer is never reset, so only the run's first game over fades in.
    if (timer < GAMEOVER_FADE_FRAMES) {
        SetBlend(BlendMode::Alpha, 8 * timer);
        DrawImage(0, 0, gameoverImage, true);
        SetBlend(BlendMode::None, 0);
        return;
    }

    DrawImage(0, 0, gameoverImage, true);
    char text[16];  // "%06d" of any int32 fits
    std::snprintf(text, sizeof text, "%06d", static_cast<int>(globals.player->score));
    DrawBitmapText(text, GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y);
    if (HitRect(REGISTER_BUTTON_RECT)) DrawHighlight(REGISTER_BUTTON_RECT);
    if (HitRect(SHARE_BUTTON_RECT)) DrawHighlight(SHARE_BUTTON_RECT);
}
