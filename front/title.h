// The title scene: intro fade, the menu painted on the title picture, and the
// Story, Rules, Start and Ranking pages. One object lives for the whole run
// (globals.title); it is re-entered through Reset.
#pragma once

#include "core/scene.h"

#include <cstdint>
#include <cstddef>

#include "front/ranking.h"
#include "core/local_scores.h"

enum TitlePage : int {
    TITLE_MENU = 0, TITLE_STORY = 1, TITLE_RULES = 2, TITLE_START = 3, TITLE_RANKING = 4,
};

// A button on screen; all four edges belong to it.
struct ButtonRect {
    int left, top, right, bottom;
};

// True when this frame's mouse position lies in the rectangle, edges included.
bool HitRect(const ButtonRect& rect);
// The same test for an explicit point.
bool HitRect(int x, int y, const ButtonRect& rect);
// The lit look of a button under the mouse, the same for every scene.
void DrawHighlight(const ButtonRect& rect);
// The lit look of a button under the pointer (colours 0x00RRGGBB).
constexpr uint32_t HIGHLIGHT_COLOUR = 0xFFC840;
constexpr int HIGHLIGHT_ALPHA = 88;
constexpr uint32_t HIGHLIGHT_RIM = 0xFFD65A;
// Where the keys aim (the mouse hidden): a frame round the button's glow.
constexpr uint32_t KEY_CURSOR_COLOUR = 0x2878FF;
constexpr int KEY_CURSOR_GAP = 4;    // pixels between the button's edge and the frame
constexpr int KEY_CURSOR_WIDTH = 3;
// An option not chosen, shaded so the chosen one stands out.
void DrawDimmed(const ButtonRect& rect);
constexpr int DIMMED_ALPHA = 96;

constexpr int TITLE_INTRO_FRAMES = 32;
constexpr int RULE_PAGES = 5;
constexpr int MENU_ENTRIES = 5;

// Menu entry k: 0 Start, 1 Story, 2 Rules, 3 Ranking, 4 quit.
constexpr ButtonRect MenuEntryRect(int k) { return {427, 220 + 48 * k, 587, 260 + 48 * k}; }
constexpr ButtonRect BACK_ARROW_RECT = {92, 378, 146, 408};
constexpr ButtonRect FORWARD_ARROW_RECT = {492, 378, 546, 408};
constexpr ButtonRect CharacterOptionRect(int k) { return {232 + 96 * k, 202, 312 + 96 * k, 226}; }
constexpr ButtonRect ModeOptionRect(int k) { return {232 + 96 * k, 256, 312 + 96 * k, 280}; }
// The character's portrait above its option (drawn only, never clicked).
constexpr ButtonRect PortraitRect(int k) { return {230 + 96 * k, 106, 314 + 96 * k, 190}; }
constexpr ButtonRect START_BUTTON_RECT = {280, 303, 360, 327};
// "RANKED" or "UNRANKED" beside START, on the parchment left free between
// the mode row and the rules text (18-pixel glyphs, centred on this x).
constexpr float RANKED_LINE_CENTRE_X = 470.0f;
constexpr float RANKED_LINE_Y = 304.0f;

// The daily deal of the chosen mode, beside the free deal's START; its
// picture (a plate on a pad of its own) is drawn only when the server deals
// one. Under it, the time until the next deal.
constexpr ButtonRect DAILY_BUTTON_RECT = {148, 303, 248, 327};
constexpr int DAILY_PICTURE_X = 136;
constexpr int DAILY_PICTURE_Y = 296;
constexpr float DAILY_LINE_CENTRE_X = 198.0f;
constexpr float DAILY_LINE_Y = 332.0f;
// The plate once today's deal is used (0x00RRGGBB): its pad's green.
constexpr uint32_t DAILY_PLAYED_COLOUR = 0x344E34;
// "NEXT IN" and the hours and minutes until the next UTC midnight, into out
// (cut to capacity, always terminated): drawn every frame, so no allocation.
void NextDealLine(int64_t secondsLeft, char* out, size_t capacity);

// The key cursor's stops on the Start page, row by row (DAILY left of START
// on the last row, while it is offered).
enum StartChoice : int {
    START_CHOICE_IVO, START_CHOICE_PELLAR, START_CHOICE_STANDARD, START_CHOICE_RESPECT,
    START_CHOICE_START, START_CHOICE_DAILY, START_CHOICES
};

// Where line k of a ranking list is drawn.
constexpr int RANKING_LINE_X = 92;
constexpr int RankingLineY(int k) { return 128 + 24 * k; }
// Without the server the page shows the top ten kept on this computer on a
// picture of its own (its heads over a dated list, and the notes that say
// where the scores come from), its lines from this x.
constexpr int RANKING_LOCAL_LINE_X = 64;

class CTitle : public CScene {
public:
    CTitle();  // starts the twelve pictures loading
    virtual ~CTitle();

    int titleImage;
    int logoImage;
    int storyImage;
    int startImage;
    int ruleImages[RULE_PAGES];
    int rankingImages[RANKING_LISTS];
    int rankingLocalImages[RANKING_LISTS];  // the top ten kept on this computer
    int nowLoadingImage;
    int dailyImage;
    int32_t rankingEntryTimer;
    int32_t timer;       // frames since the title was entered
    int32_t page;        // TitlePage
    int32_t subPage;     // Rules: picture 0..4; Ranking: list 0 or 1
    RankingEntry rankings[RANKING_LISTS][RANKING_ENTRIES];
    // False when the last fetch got no lists from the server: the page then
    // shows localScores instead.
    bool rankingReached = true;
    LocalScores localScores;
    int32_t menuChoice;   // the key cursor on the Menu page: entry 0..4
    int32_t startChoice;  // on the Start page: StartChoice

    // Before Update: keys and pad choose entries and turn pages by aiming
    // the input record's clicks (Up/Down, Left/Right, Return/Space/A press,
    // X/Backspace/B and on the pages Escape go back).
    void ApplyKeys() override;
    void Update() override;
    void Draw() const override;
    // Next frame starts with the fade-in on the Menu page.
    void Reset();
    // Clears both lists and refills them from the ranking server (blocking).
    void FetchRankings();

private:
    void TurnPage(int pages);
    void StartGame();
    // Deals today's game once DAILY's fresh ticket has come.
    void StartDailyGame();
    void DrawRankingList(int list) const;
    // Draw, page by page.
    void DrawIntro() const;
    void DrawMenuPage() const;
    void DrawRulesPage() const;
    void DrawStartPage() const;
    void DrawRankingPage() const;
};
