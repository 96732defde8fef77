#include "front/title.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "core/globals.h"
#include "play/game_state.h"
#include "core/settings.h"
#include "front/commitment.h"
#include "front/daily_deal.h"
#include "front/ranked_ticket.h"
#include "front/watch_lists.h"
#include "platform/seams.h"
#include "core/assets.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "core/text.h"
#include "play/board.h"
#include "play/player.h"

bool HitRect(int x, int y, const ButtonRect& rect) {
    return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

bool HitRect(const ButtonRect& rect) { return HitRect(input.mouseX, input.mouseY, rect); }

void DrawHighlight(const ButtonRect& rect) {
    // A warm glow and a gold rim: white over the light button art read as
    // greyed out, not as lit.
    SetBlend(BlendMode::Alpha, HIGHLIGHT_ALPHA);
    DrawBox(rect.left, rect.top, rect.right, rect.bottom, HIGHLIGHT_COLOUR, true);
    SetBlend(BlendMode::None, 0);
    DrawBox(rect.left, rect.top, rect.right, rect.bottom, HIGHLIGHT_RIM, false);
    DrawBox(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1, HIGHLIGHT_RIM, false);
    if (input.keyCursor) {
        // The keys' cursor must stand out on every button, the gold START
        // and the gold rings of the chosen options included: a blue frame
        // outside them, which no picture of the game uses.
        for (int ring = KEY_CURSOR_GAP; ring < KEY_CURSOR_GAP + KEY_CURSOR_WIDTH; ++ring)
            DrawBox(rect.left - ring, rect.top - ring, rect.right + ring, rect.bottom + ring, KEY_CURSOR_COLOUR, false);
    }
}

void DrawDimmed(const ButtonRect& rect) {
    SetBlend(BlendMode::Alpha, DIMMED_ALPHA);
    DrawBox(rect.left, rect.top, rect.right, rect.bottom, MakeColor(0, 0, 0), true);
    SetBlend(BlendMode::None, 0);
}

CTitle::CTitle() {
    titleImage = LoadImageAsync("data/title.png");
    logoImage = LoadImageAsync("data/logo.png");
    storyImage = LoadImageAsync("data/arasuji.png");
    startImage = LoadImageAsync("data/start.png");
    nowLoadingImage = LoadImageAsync("data/nl.png");
    ruleImages[0] = LoadImageAsync("data/rule1.png");
    ruleImages[1] = LoadImageAsync("data/rule2.png");
    ruleImages[2] = LoadImageAsync("data/rule3.png");
    ruleImages[3] = LoadImageAsync("data/rule4.png");
    ruleImages[4] = LoadImageAsync("data/rule5.png");
    rankingImages[0] = LoadImageAsync("data/rank1.png");
    rankingImages[1] = LoadImageAsync("data/rank2.png");
    rankingLocalImages[0] = LoadImageAsync("data/ranklocal1.png");
    rankingLocalImages[1] = LoadImageAsync("data/ranklocal2.png");
    dailyImage = LoadImageAsync("data/daily.png");
    rankingEntryTimer = 0;
    menuChoice = 0;
    startChoice = START_CHOICE_START;
    timer = 0;
    page = TITLE_MENU;
    subPage = 0;
}

CTitle::~CTitle() {
    FreeImage(titleImage);
    FreeImage(logoImage);
    FreeImage(storyImage);
    FreeImage(startImage);
    FreeImage(nowLoadingImage);
    FreeImage(dailyImage);
    for (int image : ruleImages) FreeImage(image);
    for (int image : rankingImages) FreeImage(image);
    for (int image : rankingLocalImages) FreeImage(image);
}

void CTitle::Reset() {
    timer = 0;
    page = TITLE_MENU;
    subPage = 0;
    rankingEntryTimer = 0;
    menuChoice = 0;
    startChoice = START_CHOICE_START;
}

void CTitle::StartGame() {
    // A ticket in hand makes this a ranked game, dealt from the server's words.
    uint32_t words[4];
    uint8_t ticket[kTicketBytes];
    SettleDailyRequest();
    if (TakeTicket(words, ticket)) std::memcpy(globals.game->randomState, words, sizeof words);
    NotDailyGame();
    DealNewGame(*globals.game);
    globals.scene = SCENE_PLAY;
    StopAllBgm();
}

void CTitle::StartDailyGame() {
    // The day's words for the chosen mode; when they do not come (or today
    // turns out played) the page stays as it was.
    uint32_t words[4];
    if (!DailyGameReady(words)) return;
    // The deal is the mode's that was chosen at DAILY.
    globals.game->mode = CurrentDailyGame().mode;
    std::memcpy(globals.game->randomState, words, sizeof words);
    DealNewGame(*globals.game);
    globals.scene = SCENE_PLAY;
    StopAllBgm();
}

void NextDealLine(int64_t secondsLeft, char* out, size_t capacity) {
    if (capacity == 0) return;
    const int64_t minutes = (secondsLeft + 59) / 60;
    char time[32];
    std::snprintf(time, sizeof time, "%lld:%02lld", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    const char* line = Tr("次まで {time}");
    const char* at = std::strstr(line, "{time}");
    if (at == nullptr) {
        std::snprintf(out, capacity, "%s", line);
        return;
    }
    std::snprintf(out, capacity, "%.*s%s%s", int(at - line), line, time, at + 6);
}

// The arrows of a paged picture: back first, then forward with the page that
// now holds; an arrow does nothing on the page where it would leave the range.
void CTitle::TurnPage(int pages) {
    if (subPage != 0 && HitRect(BACK_ARROW_RECT)) {
        --subPage;
        PlaySoundEffect(SE_CLICK);
    }
    if (subPage != pages - 1 && HitRect(FORWARD_ARROW_RECT)) {
        ++subPage;
        PlaySoundEffect(SE_CLICK);
    }
}

void CTitle::Update() {
    const bool left = MousePressed(MOUSE_LEFT);
    const bool right = MousePressed(MOUSE_RIGHT);

    // The next game's ticket is asked for while the New Game page is open,
    // however the page was reached.
    PollTicket();
    PollDaily();
    if (page != TITLE_START) CancelDailyGame();
    // The day's deal is asked first: its answer deals a ticket too, and the
    // free deal's ticket must come after it to be the newest.
    if (page == TITLE_START && !CommitmentPending() && !DailyGameWanted()) {
        AskForDaily();
        AskForTicket();
    }

    if (timer < TITLE_INTRO_FRAMES) {
        // A click only cuts the fade short; it never chooses a menu entry.
        if (left) timer = TITLE_INTRO_FRAMES;
        ++timer;
        return;
    }

    switch (page) {
    case TITLE_MENU:
        if (left) {
            for (int k = 0; k < MENU_ENTRIES; ++k) {
                if (!HitRect(MenuEntryRect(k))) continue;
                PlaySoundEffect(SE_CLICK);
                switch (k) {
                case 0: page = TITLE_START; break;
                case 1: page = TITLE_STORY; break;
                case 2: page = TITLE_RULES; subPage = 0; break;
                case 3:
                    page = TITLE_RANKING; subPage = 0; rankingEntryTimer = timer;
                    // The lists with ids come in the background, never in a frame.
                    RankingBoard().Open(settings.rankingServer, globals.playerName, CalendarTimeSeconds());
                    break;
                default: globals.quitRequested = true; break;
                }
                break;
            }
        }
        break;

    case TITLE_STORY:
        if (right) {
            page = TITLE_MENU;
            PlaySoundEffect(SE_CANCEL);
        }
        break;

    case TITLE_RULES:
        if (left) TurnPage(RULE_PAGES);
        if (right) {
            page = TITLE_MENU;
            PlaySoundEffect(SE_CANCEL);
        }
        break;

    case TITLE_START:
        if (left) {
            for (int k = 0; k < 2; ++k) {
                if (HitRect(CharacterOptionRect(k))) globals.game->character = k;
            }
            for (int k = 0; k < 2; ++k) {
                if (HitRect(ModeOptionRect(k))) globals.game->mode = k;
            }
            if (HitRect(START_BUTTON_RECT) && !DailyGameWanted()) StartGame();
            else if (HitRect(DAILY_BUTTON_RECT)) WantDailyGame(globals.game->mode);
        }
        if (DailyGameWanted()) StartDailyGame();
        if (right) {
            page = TITLE_MENU;
            PlaySoundEffect(SE_CANCEL);
        }
        break;

    case TITLE_RANKING:
        // The entry frame drew the now-loading picture; this frame blocks on
        // the two requests while it stays on screen.
        if (timer - 1 == rankingEntryTimer) {
            FetchRankings();
            subPage = 0;
            // Offline, only the lists kept on this computer.
            if (!rankingReached) RankingBoard().Close();
        }
        RankingBoard().Poll();
        if (subPage >= RankingBoard().Pages()) subPage = RankingBoard().Pages() - 1;
        if (left) {
            RankingBoard().Click(subPage, input.mouseX, input.mouseY);
            TurnPage(RankingBoard().Pages());
        }
        if (right) {
            RankingBoard().Close();
            page = TITLE_MENU;
            PlaySoundEffect(SE_CANCEL);
        }
        break;

    default:
        break;
    }
    ++timer;
}

void CTitle::DrawRankingList(int list) const {
    char line[RANKING_LINE_CAPACITY];
    if (!rankingReached) {
        const int mode = list == 1 ? 1 : 0;
        for (int k = 0; k < RANKING_ENTRIES; ++k) {
            const LocalScore* entry = k < localScores.count[mode] ? &localScores.entries[mode][k] : nullptr;
            FormatLocalScoreLine(line, sizeof line, k + 1, entry);
            DrawBitmapText(line, RANKING_LOCAL_LINE_X, RankingLineY(k));
        }
        return;
    }
    for (int k = 0; k < RANKING_ENTRIES; ++k) {
        FormatRankingLine(line, sizeof line, k + 1, rankings[list][k]);
        DrawBitmapText(line, RANKING_LINE_X, RankingLineY(k));
    }
}

void CTitle::DrawIntro() const {
    SetBlend(BlendMode::Alpha, 8 * timer);
    DrawImage(0, 0, titleImage, true);
    DrawImage(0, 0, logoImage, true);
    SetBlend(BlendMode::None, 0);
}

void CTitle::DrawMenuPage() const {
    for (int k = 0; k < MENU_ENTRIES; ++k) {
        if (HitRect(MenuEntryRect(k))) DrawHighlight(MenuEntryRect(k));
    }
}

void CTitle::DrawRulesPage() const {
    const int rule = subPage >= 0 && subPage < RULE_PAGES ? subPage : 0;
    DrawImage(0, 0, ruleImages[rule], true);
    if (HitRect(BACK_ARROW_RECT) && subPage != 0) DrawHighlight(BACK_ARROW_RECT);
    if (HitRect(FORWARD_ARROW_RECT) && subPage != RULE_PAGES - 1) DrawHighlight(FORWARD_ARROW_RECT);
}

namespace {

// The ticket's line in the player's language: the ticket speaks English, the
// catalogue is asked with the Japanese.
const char* RankedLineOnPage(const char* line) {
    struct Said {
        const char* english;
        const char* japanese;
    };
    static const Said kSaid[] = {{kRankedLine, N_("ランク戦")},        {kUnrankedLine, N_("ランク外")},
                                 {kNoServerLine, N_("サーバーなし")},  {kBannedLine, N_("名前が使用禁止")},
                                 {kNameTakenLine, N_("他の人の名前")},    {kClockLine, N_("時計を確かめて")}};
    for (const Said& said : kSaid) {
        if (std::strcmp(line, said.english) == 0) return Tr(said.japanese);
    }
    return line;
}

}  // namespace

void CTitle::DrawStartPage() const {
    DrawImage(0, 0, startImage, true);
    const Color frameColor = MakeColor(32, 32, 32);
    const int character = globals.game->character == 1 ? 1 : 0;
    const int mode = globals.game->mode == 1 ? 1 : 0;
    // The choice must read at a glance: the chosen option and portrait get a
    // gold ring, the options not chosen are dimmed.
    for (int k = 0; k < 2; ++k) {
        if (k != character) DrawDimmed(CharacterOptionRect(k));
        if (k != mode) DrawDimmed(ModeOptionRect(k));
    }
    const ButtonRect chosen[] = {CharacterOptionRect(character), ModeOptionRect(mode), PortraitRect(character)};
    for (const ButtonRect& r : chosen) {
        DrawBox(r.left, r.top, r.right, r.bottom, frameColor, false);
        for (int ring = 1; ring <= 3; ++ring)
            DrawBox(r.left - ring, r.top - ring, r.right + ring, r.bottom + ring, HIGHLIGHT_RIM, false);
    }
    for (int k = 0; k < 2; ++k) {
        if (HitRect(CharacterOptionRect(k))) DrawHighlight(CharacterOptionRect(k));
    }
    for (int k = 0; k < 2; ++k) {
        if (HitRect(ModeOptionRect(k))) DrawHighlight(ModeOptionRect(k));
    }
    if (HitRect(START_BUTTON_RECT)) DrawHighlight(START_BUTTON_RECT);
    // The day's deal, when the server deals one: played, or there to play.
    const DailyStatus daily = DailyChoice(mode);
    if (daily == DailyStatus::Offered || daily == DailyStatus::Played) {
        DrawImage(DAILY_PICTURE_X, DAILY_PICTURE_Y, dailyImage, true);
        const ButtonRect& r = DAILY_BUTTON_RECT;
        if (daily == DailyStatus::Played) {
            // The plate goes dark, its pad's green, so PLAYED reads alone.
            DrawBox(r.left, r.top, r.right, r.bottom, DAILY_PLAYED_COLOUR, true);
            const char* played = Tr("プレイ済み");
            DrawBitmapText(played, float((r.left + r.right + 1 - BitmapTextWidth(played)) / 2), float(r.top));
        } else if (HitRect(r)) {
            DrawHighlight(r);
        }
        char next[64];
        NextDealLine(SecondsToNextDeal(CalendarTimeSeconds()), next, sizeof next);
        DrawBitmapText(next, DAILY_LINE_CENTRE_X - float(BitmapTextWidth(next) - 6) / 2, DAILY_LINE_Y);
    }
    const RankedLines lines = RankedTicketLines();
    const char* first = RankedLineOnPage(lines.first);
    DrawBitmapText(first, RANKED_LINE_CENTRE_X - float(BitmapTextWidth(first) - 6) / 2, RANKED_LINE_Y);
    if (lines.second != nullptr) {
        const char* second = RankedLineOnPage(lines.second);
        DrawBitmapText(second, RANKED_LINE_CENTRE_X - float(BitmapTextWidth(second) - 6) / 2, RANKED_LINE_Y + 28.0f);
    }
}

void CTitle::DrawRankingPage() const {
    const int list = subPage >= 0 && subPage < RANKING_LISTS ? subPage : 0;
    // The frame the lists are fetched in shows that they are on their way.
    const bool fetching = timer == rankingEntryTimer + 1;
    DrawImage(0, 0, (rankingReached || fetching ? rankingImages : rankingLocalImages)[list], true);
    if (fetching) {
        DrawImageRotated(320, 240, 1.0, 0.0, nowLoadingImage, true, false);
        return;
    }
    if (RankingBoard().ListOfPage(subPage) >= 0) {
        RankingBoard().Draw(subPage, rankingImages);
        return;
    }
    DrawRankingList(list);
    RankingBoard().DrawArrows(subPage, list);
}

void CTitle::Draw() const {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    if (timer < TITLE_INTRO_FRAMES) {
        DrawIntro();
        return;
    }

    DrawImage(0, 0, titleImage, true);
    // A slow bob of the logo, up to 8 pixels each way, once round in 360 frames.
    const float angle = static_cast<float>(timer - 32) * std::numbers::pi_v<float> / 180.0f;
    const int bob = static_cast<int>(8.0f * std::sin(angle));
    DrawImage(0, static_cast<float>(bob), logoImage, true);

    switch (page) {
    case TITLE_MENU: DrawMenuPage(); break;
    case TITLE_STORY: DrawImage(0, 0, storyImage, true); break;
    case TITLE_RULES: DrawRulesPage(); break;
    case TITLE_START: DrawStartPage(); break;
    case TITLE_RANKING: DrawRankingPage(); break;
    default: break;
    }
}
