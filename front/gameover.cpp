/*
 * Runs the game-over scene. Update notices a new game by its player serial, commits it once and,
 * for a daily game, records the day, mode and streak. Once the ranking server reports the game
 * verified, Update polls each frame for the daily place. Clicks register or share the score, at
 * most once per game each. A right click returns to the title. Register and share results are
 * stored with the serial of their game (resultGame), so a newer game reads them as None. Draw
 * shows the fade, then the score, the headline, the daily lines and two note lines for each
 * result.
 */
#include "front/gameover.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "front/commitment.h"
#include "front/daily_deal.h"
#include "front/daily_place.h"

#include "core/globals.h"
#include "core/settings.h"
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

NoteLines UncommittedNote(RegisterResult result) {
    switch (result) {
        case RegisterResult::None: return {Tr("確定できず、"), Tr("ランク外です。")};
        case RegisterResult::Sent:
        case RegisterResult::Retrying: return {Tr("送信しました。"), Tr("ランク外です。")};
        default: return RegisterNote(result);
    }
}

// A result stored for an earlier game counts as None. Only a Retrying result is followed live,
// through the state of its queued upload.
RegisterResult CGameover::CurrentRegisterResult() const {
    const CPlayer* player = &globals.game->player;
    if (player == nullptr || resultGame != player->gameSerial) return RegisterResult::None;
    if (registerResult != RegisterResult::Retrying) return registerResult;
    // Sent again in the background: the line follows it to its end.
    return RegisterResultOfUpload(UploadStateOf(uploadId));
}

void CGameover::RegisterScore() {
    // One registration per game, whatever became of it: pressing again must
    // not put the same game on the ranking twice.
    if (CurrentRegisterResult() != RegisterResult::None) return;
    const CPlayer& player = globals.game->player;
    // Sends a commitment only when it belongs to this game, otherwise 0.
    const int committed = commitGame == player.gameSerial ? commitment : 0;
    const RegisterOutcome outcome = RegisterGame(player.score, globals.game->character, globals.game->mode, committed);
    // When the game changed, the old share result is cleared too, so both results keep referring
    // to the same game.
    if (resultGame != player.gameSerial) shareResult = ShareResult::None;
    resultGame = player.gameSerial;
    registerResult = outcome.result;
    uploadId = outcome.uploadId;
}

bool CGameover::CommitFailed() const {
    if (commitGame != globals.game->player.gameSerial) return false;
    const CommitState state = CommitmentStateOf(commitment);
    // Both states end the commitment; any other state is not counted as a failure.
    return state == CommitState::Refused || state == CommitState::GaveUp;
}

ShareResult CGameover::CurrentShareResult() const {
    const CPlayer* player = &globals.game->player;
    return player != nullptr && resultGame == player->gameSerial ? shareResult : ShareResult::None;
}

void CGameover::Update() {
    // A ranked game is committed the moment it ends, before any button.
    if (commitGame != globals.game->player.gameSerial) {
        // Runs once per game serial, so the commit happens once even though Update runs every
        // frame.
        commitGame = globals.game->player.gameSerial;
        // A watched game is nobody's own: nothing to commit, no daily attempt.
        commitment = globals.game->player.watching ? 0 : CommitFinishedGame();
        // A daily game that ended here used today's attempt and counts for
        // the streak.
        dailyGame = commitment != 0 && CurrentDailyGame().daily;
        // Clears the previous game's place before anything can be drawn or shared for the new
        // game.
        dailyPlaced = false;
        ForgetDailyPlace();
        if (dailyGame) {
            DailyGameEnded();
            dailyDate = CurrentDailyGame().date;
            dailyMode = CurrentDailyGame().mode;
            // The streak is read after DailyGameEnded has run, for the deal's own date rather than
            // the clock's.
            dailyStreak = StreakOn(LocalDailyRecord(), dailyDate);
            MakeDailyLines();
        }
    }
    // The day's place, once the server has verified the game.
    if (dailyGame && !dailyPlaced && CurrentRegisterResult() == RegisterResult::Verified) {
        // Asked for each frame until the place is known; after that the daily lines are rebuilt
        // once and polling stops.
        AskForDailyPlace(dailyMode, dailyDate);
        if (DailyPlaceKnown()) {
            dailyPlaced = true;
            MakeDailyLines();
        }
    }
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
        // The alpha rises 8 per frame, from 0 to 248 at frame 31; Update keeps counting
        // afterwards.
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
    // The daily lines are drawn only for the game whose commitment set them up.
    if (dailyGame && commitGame == globals.game->player.gameSerial) {
        for (int k = 0; k < GAMEOVER_DAILY_LINES; ++k) {
            const char* line = dailyLines[k];
            DrawBitmapText(line, static_cast<float>(GAMEOVER_HEADLINE_MIDDLE - BitmapTextWidth(line) / 2),
                           static_cast<float>(GAMEOVER_DAILY_Y + 28 * k));
        }
    }
    for (int k = 0; k < 2; ++k) {
        // Row 0 is the register note, replaced by the unranked wording when the commitment failed;
        // row 1 is the share note. Each row's second line is drawn 28 pixels lower.
        const NoteLines note = k == 1                 ? ShareNote(CurrentShareResult())
                               : CommitFailed() ? UncommittedNote(CurrentRegisterResult())
                                                : RegisterNote(CurrentRegisterResult());
        const int y = k == 0 ? GAMEOVER_REGISTER_NOTE_Y : GAMEOVER_SHARE_NOTE_Y;
        DrawBitmapText(note.first, GAMEOVER_NOTE_X, static_cast<float>(y));
        DrawBitmapText(note.second, GAMEOVER_NOTE_X, static_cast<float>(y + 28));
    }
    if (HitRect(REGISTER_BUTTON_RECT)) DrawHighlight(REGISTER_BUTTON_RECT);
    if (HitRect(SHARE_BUTTON_RECT)) DrawHighlight(SHARE_BUTTON_RECT);
}

namespace {

// text with its {key} put in, cut to capacity.
void FillLine(char* out, size_t capacity, const char* text, const char* key, const std::string& value) {
    // Replaces only the first occurrence of key, and snprintf truncates to capacity. With text
    // "{days}X", key "{days}" and value "12", the prefix is 0 characters long, so the result is
    // "12X".
    const char* at = std::strstr(text, key);
    if (at == nullptr) {
        std::snprintf(out, capacity, "%s", text);
        return;
    }
    std::snprintf(out, capacity, "%.*s%s%s", int(at - text), text, value.c_str(), at + std::strlen(key));
}

}  // namespace

void CGameover::MakeDailyLines() {
    FillLine(dailyLines[0], sizeof dailyLines[0], Tr("{date}のデイリー"), "{date}", dailyDate);
    // The place line stays empty until the server has given a place.
    dailyLines[1][0] = 0;
    if (dailyPlaced) {
        char place[GAMEOVER_DAILY_LINE_BYTES];
        // The place text has two keys, so it is filled in two passes: {total} first, into a
        // scratch buffer, then {place} into the line.
        FillLine(place, sizeof place, Tr("{total}人中{place}位"), "{total}", std::to_string(DailyPlace().total));
        FillLine(dailyLines[1], sizeof dailyLines[1], place, "{place}", std::to_string(DailyPlace().place));
    }
    FillLine(dailyLines[2], sizeof dailyLines[2], Tr("{days}日連続"), "{days}", std::to_string(dailyStreak));
}

void CGameover::ShareScore() {
    // Only the first press in each game opens the browser; later presses do nothing.
    if (CurrentShareResult() != ShareResult::None) return;
    const CPlayer& player = globals.game->player;
    const bool daily = dailyGame && commitGame == player.gameSerial;
    // There are three addresses: the plain share, the daily share with place and replay link, and
    // the daily share with a zero place and no link while the place is not known.
    const std::string url =
        !daily ? ShareAddress(globals.game->mode, globals.game->character, player.score, settings.rankingServer)
        : dailyPlaced
            ? DailyShareAddress(dailyDate, dailyMode, player.score, DailyPlace().place, DailyPlace().total,
                                WatchAddress(settings.rankingServer, DailyPlace().id), settings.rankingServer)
            : DailyShareAddress(dailyDate, dailyMode, player.score, 0, 0, "", settings.rankingServer);
    const ShareResult result = OpenShareAddress(url);
    // Mirrors RegisterScore: moving on to a new game clears the other result, too.
    if (resultGame != player.gameSerial) registerResult = RegisterResult::None;
    resultGame = player.gameSerial;
    shareResult = result;
}
