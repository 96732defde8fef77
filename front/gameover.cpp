#include "front/gameover.h"
#include "front/upload_queue.h"

#include <cstdio>

#include "core/globals.h"
#include "play/game_state.h"
#include "core/assets.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "core/text.h"
#include "play/player.h"

CGameover::CGameover() {
    gameoverImage = LoadImageAsync("data/gameover.png");
    timer = 0;
    keyChoice = -1;
}

CGameover::~CGameover() { FreeImage(gameoverImage); }

NoteLines RegisterNote(RegisterResult result) {
    switch (result) {
        case RegisterResult::Sent: return {Tr("送信しました。"), ""};
        case RegisterResult::Unreachable: return {Tr("サーバーに"), Tr("届きません。")};
        case RegisterResult::Verified: return {Tr("送信し、"), Tr("検証されました。")};
        case RegisterResult::Refused: return {Tr("サーバーが"), Tr("受け付けません。")};
        case RegisterResult::NoServer: return {Tr("ランク外："), Tr("サーバー未設定")};
        case RegisterResult::Retrying: return {Tr("未送信です。"), Tr("再送します。")};
        case RegisterResult::GaveUp: return {Tr("未送信："), Tr("期限切れです。")};
        case RegisterResult::None: break;
    }
    return {"", ""};
}

NoteLines ShareNote(ShareResult result) {
    switch (result) {
        case ShareResult::Opened: return {Tr("投稿を開き、"), Tr("リンクを写しました。")};
        case ShareResult::OpenedNoClipboard: return {Tr("投稿を開きました。"), Tr("コピー不可。")};
        case ShareResult::NoBrowser: return {Tr("ブラウザーがなく、"), Tr("リンクを写しました。")};
        case ShareResult::NoBrowserOrClipboard: return {Tr("ブラウザーも"), Tr("コピーもできません。")};
        case ShareResult::None: break;
    }
    return {"", ""};
}

const char* EndHeadline(int32_t endReason) {
    switch (endReason) {
        case END_TIME_UP: return Tr("タイムアップ");
        case END_NO_PAIRS: return Tr("ペアがもうありません");
        case END_BOARD_CLEARED: return Tr("盤面クリア！");
        default: return nullptr;
    }
}

RegisterResult CGameover::CurrentRegisterResult() const {
    const CPlayer* player = &globals.game->player;
    if (player == nullptr || resultGame != player->gameSerial) return RegisterResult::None;
    if (registerResult != RegisterResult::Retrying) return registerResult;
    // Sent again in the background: the line follows it to its end.
    switch (UploadStateOf(uploadId)) {
        case UploadState::Sent: return RegisterResult::Sent;
        case UploadState::Verified: return RegisterResult::Verified;
        case UploadState::Refused: return RegisterResult::Refused;
        case UploadState::Expired: return RegisterResult::GaveUp;
        case UploadState::Trying:
        case UploadState::None: break;
    }
    return RegisterResult::Retrying;
}

ShareResult CGameover::CurrentShareResult() const {
    const CPlayer* player = &globals.game->player;
    return player != nullptr && resultGame == player->gameSerial ? shareResult : ShareResult::None;
}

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
    // How the game ended, under the picture's own heading.
    if (const char* headline = EndHeadline(globals.game->player.endReason)) {
        const int width = BitmapTextWidth(headline);
        DrawBitmapText(headline, static_cast<float>(GAMEOVER_HEADLINE_MIDDLE - width / 2), GAMEOVER_HEADLINE_Y);
    }
    char text[16];  // "%06d" of any int32 fits
    std::snprintf(text, sizeof text, "%06d", static_cast<int>(globals.game->player.score));
    DrawBitmapText(text, GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y);
    if (globals.game->player.IsNewBest(globals.game->mode)) DrawBitmapText(Tr("ベスト更新！"), GAMEOVER_BEST_X, GAMEOVER_BEST_Y);
    for (int k = 0; k < 2; ++k) {
        const NoteLines note = k == 0 ? RegisterNote(CurrentRegisterResult()) : ShareNote(CurrentShareResult());
        const int y = k == 0 ? GAMEOVER_REGISTER_NOTE_Y : GAMEOVER_SHARE_NOTE_Y;
        DrawBitmapText(note.first, GAMEOVER_NOTE_X, static_cast<float>(y));
        DrawBitmapText(note.second, GAMEOVER_NOTE_X, static_cast<float>(y + 28));
    }
    if (HitRect(REGISTER_BUTTON_RECT)) DrawHighlight(REGISTER_BUTTON_RECT);
    if (HitRect(SHARE_BUTTON_RECT)) DrawHighlight(SHARE_BUTTON_RECT);
}
