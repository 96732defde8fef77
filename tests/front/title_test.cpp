// The title scene, driven through whole frames of the real game.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ticket.h"
#include "core/globals.h"
#include "core/sound_tables.h"
#include "core/settings.h"
#include "front/daily_deal.h"
#include "front/title.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "play/board.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

constexpr int LEFT = 1, RIGHT = 2;

// The middle of a button.
int MidX(const ButtonRect& r) { return (r.left + r.right) / 2; }
int MidY(const ButtonRect& r) { return (r.top + r.bottom) / 2; }

class TitleScene : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        SetHttpSeam([this](const std::string& url, const HttpOptions& options) {
            // The New Game page's ticket request runs on a thread of its
            // own; these tests count what the frames ask.
            if (url.find(TICKET_PATH) != std::string::npos || url.find(kDailyPath) != std::string::npos) return std::string();
            requests.push_back(url);
            agents.push_back(options.agent);
            return answer(url);
        });
    }

    // To the Menu page with the intro over and the mouse off every button.
    void ToMenu() {
        StartToTitle();
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES);
        ASSERT_EQ(globals.title->timer, TITLE_INTRO_FRAMES);
    }

    void ClickAt(int x, int y, int buttons = LEFT) {
        Press(x, y, buttons);
        RunFrames(1);
    }
    void ClickOn(const ButtonRect& r, int buttons = LEFT) { ClickAt(MidX(r), MidY(r), buttons); }

    CTitle& title() { return *globals.title; }

    std::vector<std::string> requests;
    std::vector<std::string> agents;
    std::function<std::string(const std::string&)> answer = [](const std::string&) {
        return std::string();
    };
};

TEST(HitRect, AllFourEdgesBelongToTheButton) {
    const ButtonRect r{427, 220, 587, 260};
    struct Case {
        int x, y;
        bool hit;
    } cases[] = {
        {427, 220, true}, {587, 220, true}, {427, 260, true}, {587, 260, true}, {500, 240, true},
        {426, 240, false}, {588, 240, false}, {500, 219, false}, {500, 261, false},
        {426, 219, false}, {588, 261, false},
    };
    for (const Case& c : cases) EXPECT_EQ(HitRect(c.x, c.y, r), c.hit) << c.x << "," << c.y;
}

TEST_F(TitleScene, ALeftClickInTheIntroEndsItWithoutChoosing) {
    StartToTitle();
    Mouse(10, 470);
    RunFrames(5);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x050A0F, 1)) << "alpha 40 of the title picture";
    const int clicks = Plays(SE_CLICK);

    const ButtonRect start = MenuEntryRect(0);
    ClickOn(start);
    EXPECT_EQ(title().page, TITLE_MENU);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    EXPECT_GT(title().timer, TITLE_INTRO_FRAMES);
    EXPECT_EQ(Pixel(10, 10), TITLE) << "the fade ended at once";
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

TEST_F(TitleScene, MenuEntriesCountTheirEdgePixelsButNotTheGaps) {
    ToMenu();
    struct Case {
        int x, y;
        int page;  // -1: nothing chosen
    } cases[] = {
        {427, 220, TITLE_START},   {587, 260, TITLE_START},   {587, 220, TITLE_START},
        {427, 260, TITLE_START},   {426, 240, -1},            {588, 240, -1},
        {500, 219, -1},            {500, 261, -1},            {500, 267, -1},
        {500, 268, TITLE_STORY},   {427, 308, TITLE_STORY},   {500, 309, -1},
        {500, 316, TITLE_RULES},   {587, 404, TITLE_RANKING}, {500, 405, -1},
        {500, 411, -1},
    };
    for (const Case& c : cases) {
        title().page = TITLE_MENU;
        const int clicks = Plays(SE_CLICK);
        ClickAt(c.x, c.y);
        const int expectedPage = c.page < 0 ? TITLE_MENU : c.page;
        EXPECT_EQ(title().page, expectedPage) << c.x << "," << c.y;
        EXPECT_EQ(Plays(SE_CLICK), clicks + (c.page < 0 ? 0 : 1)) << c.x << "," << c.y;
    }
    EXPECT_FALSE(globals.quitRequested);
}

TEST_F(TitleScene, MenuHighlightFollowsTheMouseAndSkipsGaps) {
    ToMenu();
    Mouse(500, 280);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(500, 280), Highlighted(TITLE)));
    // The gold rim runs along the entry's own hit rectangle, no further.
    EXPECT_EQ(Pixel(427, 268), HIGHLIGHT_RIM);
    EXPECT_EQ(Pixel(428, 269), HIGHLIGHT_RIM);
    EXPECT_TRUE(Near(Pixel(429, 270), Highlighted(TITLE)));
    EXPECT_EQ(Pixel(426, 268), TITLE);
    EXPECT_EQ(Pixel(500, 240), TITLE) << "only the entry under the mouse";
    Mouse(500, 264);
    RunFrames(1);
    EXPECT_EQ(Pixel(500, 264), TITLE);
    EXPECT_EQ(Pixel(500, 280), TITLE);
}

TEST_F(TitleScene, TheLogoBobsUpAndDown) {
    ToMenu();
    struct Case {
        int timer;  // after the update
        int bob;
    } cases[] = {{122, 8}, {232, -2}, {33, 0}};
    for (const Case& c : cases) {
        title().timer = c.timer - 1;
        RunFrames(1);
        const int top = LOGO_BAND_TOP + c.bob, bottom = LOGO_BAND_BOTTOM + c.bob;
        EXPECT_EQ(Pixel(10, top - 1), TITLE) << c.timer;
        EXPECT_EQ(Pixel(10, top), LOGO) << c.timer;
        EXPECT_EQ(Pixel(10, bottom), LOGO) << c.timer;
        EXPECT_EQ(Pixel(10, bottom + 1), TITLE) << c.timer;
    }
}

TEST_F(TitleScene, StoryPageAndBack) {
    ToMenu();
    ClickOn(MenuEntryRect(1));
    EXPECT_EQ(Pixel(10, 300), STORY);
    const int cancels = Plays(SE_CANCEL);
    ClickAt(10, 300, LEFT);
    EXPECT_EQ(title().page, TITLE_STORY) << "a left click does nothing there";
    ClickAt(10, 300, RIGHT);
    EXPECT_EQ(title().page, TITLE_MENU);
    EXPECT_EQ(Plays(SE_CANCEL), cancels + 1);
    EXPECT_EQ(Pixel(10, 300), TITLE);
}

TEST_F(TitleScene, RuleArrowsAreDisabledAtTheEnds) {
    ToMenu();
    ClickOn(MenuEntryRect(2));
    ASSERT_EQ(title().page, TITLE_RULES);
    ASSERT_EQ(title().subPage, 0);

    // Page 0: the back arrow neither highlights nor reacts.
    Mouse(MidX(BACK_ARROW_RECT), MidY(BACK_ARROW_RECT));
    RunFrames(1);
    EXPECT_EQ(Pixel(MidX(BACK_ARROW_RECT), MidY(BACK_ARROW_RECT)), RULE0);
    int clicks = Plays(SE_CLICK);
    ClickOn(BACK_ARROW_RECT);
    EXPECT_EQ(title().subPage, 0);
    EXPECT_EQ(Plays(SE_CLICK), clicks);

    // Forward through the pages, using the arrow's corner pixels.
    const int corners[4][2] = {{492, 378}, {546, 408}, {546, 378}, {492, 408}};
    for (int page = 1; page <= 4; ++page) {
        ClickAt(corners[page - 1][0], corners[page - 1][1]);
        EXPECT_EQ(title().subPage, page);
        EXPECT_EQ(Plays(SE_CLICK), clicks + page);
        EXPECT_EQ(Pixel(10, 300), RULE0 + page);
    }
    clicks = Plays(SE_CLICK);

    // Page 4: the forward arrow is dead, the back arrow alive.
    Mouse(MidX(FORWARD_ARROW_RECT), MidY(FORWARD_ARROW_RECT));
    RunFrames(1);
    EXPECT_EQ(Pixel(MidX(FORWARD_ARROW_RECT), MidY(FORWARD_ARROW_RECT)), RULE0 + 4);
    ClickOn(FORWARD_ARROW_RECT);
    EXPECT_EQ(title().subPage, 4);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    Mouse(MidX(BACK_ARROW_RECT), MidY(BACK_ARROW_RECT));
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(MidX(BACK_ARROW_RECT), MidY(BACK_ARROW_RECT)), Highlighted(RULE0 + 4)));
    ClickOn(BACK_ARROW_RECT);
    EXPECT_EQ(title().subPage, 3);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);

    const int cancels = Plays(SE_CANCEL);
    ClickAt(10, 10, RIGHT);
    EXPECT_EQ(title().page, TITLE_MENU);
    EXPECT_EQ(Plays(SE_CANCEL), cancels + 1);
}

TEST_F(TitleScene, RankingShowsNowLoadingFirstThenBothLists) {
    answer = [](const std::string& url) {
        if (url.ends_with("mode=0")) return std::string("1,ab12,12340,0\n2,cd34,9870,1");
        return std::string("1,xy,5,1\r\n2,zz,4,0\r\n3,ww,3,0\r\n");
    };
    ToMenu();
    Press(MidX(MenuEntryRect(3)), MidY(MenuEntryRect(3)), LEFT);
    // The frame of the choice: the now-loading picture in the middle, no lines,
    // and no request yet.
    EXPECT_EQ(title().page, TITLE_RANKING);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(Pixel(320, 240), NOW_LOADING);
    EXPECT_EQ(Pixel(320 - NOW_LOADING_W / 2, 240 - NOW_LOADING_H / 2), NOW_LOADING);
    EXPECT_EQ(Pixel(320 - NOW_LOADING_W / 2 - 1, 240), RANK0);
    EXPECT_EQ(ReadText(92, 128, 30), "");

    RunFrames(1);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], settings.rankingServer + "/product/qz41/ranking.cgi?mode=0");
    EXPECT_EQ(requests[1], settings.rankingServer + "/product/qz41/ranking.cgi?mode=1");
    EXPECT_EQ(agents[0], "qz41");
    EXPECT_EQ(Pixel(320, 100), RANK0);
    EXPECT_EQ(ReadText(92, RankingLineY(0), 30), " 1     ab12 012340 Ivo");
    EXPECT_EQ(ReadText(92, RankingLineY(1), 30), " 2     cd34 009870 Pellar");
    EXPECT_EQ(ReadText(92, RankingLineY(2), 30), " 3") << "nobody's place is blank";
    EXPECT_EQ(ReadText(92, RankingLineY(9), 30), "10");
    EXPECT_EQ(Pixel(10, 10), RANK0) << "the server's list, not this computer's";

    // List 0: no back arrow. List 1 holds as many lines as list 0 (2 of 3).
    int clicks = Plays(SE_CLICK);
    ClickOn(BACK_ARROW_RECT);
    EXPECT_EQ(title().subPage, 0);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    ClickOn(FORWARD_ARROW_RECT);
    EXPECT_EQ(title().subPage, 1);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);
    EXPECT_EQ(Pixel(10, 10), RANK0 + 1);
    EXPECT_EQ(ReadText(92, RankingLineY(0), 30), " 1       xy 000005 Pellar");
    EXPECT_EQ(ReadText(92, RankingLineY(1), 30), " 2       zz 000004 Ivo");
    EXPECT_EQ(ReadText(92, RankingLineY(2), 30), " 3");
    EXPECT_EQ(Pixel(MidX(FORWARD_ARROW_RECT), MidY(FORWARD_ARROW_RECT)), RANK0 + 1)
        << "the mouse is still on it, but list 1 is the last";
    ClickOn(FORWARD_ARROW_RECT);
    EXPECT_EQ(title().subPage, 1);
    EXPECT_EQ(requests.size(), 2u) << "turning lists does not fetch";

    // Leaving and coming back fetches again, clearing first: the server is down now.
    answer = [](const std::string&) { return std::string(); };
    folder.Write("scores.txt", "0 90 0 2026-11-30\n0 700 1 2026-12-01\n1 11 0 2026-12-02\n");
    ClickAt(10, 10, RIGHT);
    EXPECT_EQ(title().page, TITLE_MENU);
    ClickOn(MenuEntryRect(3));
    EXPECT_EQ(requests.size(), 4u);
    EXPECT_EQ(title().subPage, 0);
    EXPECT_EQ(title().rankings[1][0].name, "");
    // Instead of rows of zeros: the page shows the scores kept on this
    // computer, best first, dated in full, on the picture that says where
    // they come from.
    EXPECT_EQ(Pixel(10, 10), RANK_LOCAL0);
    EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(0), 30), " 1 2026-12-01 000700 Pellar");
    EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(1), 30), " 2 2026-11-30 000090 Ivo");
    EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(2), 30), " 3");
    ClickOn(FORWARD_ARROW_RECT);
    EXPECT_EQ(Pixel(10, 10), RANK_LOCAL0 + 1);
    EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(0), 30), " 1 2026-12-02 000011 Ivo") << "Respect's own list";
    EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(1), 30), " 2");
}

TEST_F(TitleScene, RankingSurvivesLongAndHostileAnswers) {
    const std::string longName(300, 'n');
    answer = [&](const std::string& url) {
        if (url.ends_with("mode=0")) return "1,ab,5,0\n2," + longName + ",7,9\n" + std::string(5000, ',');
        return std::string("1,c,1,1\n2,d,2,1\n3,e,3,1");
    };
    ToMenu();
    ClickOn(MenuEntryRect(3));
    EXPECT_EQ(title().rankings[0][0].name, "ab");
    EXPECT_EQ(title().rankings[0][1].name, longName);
    EXPECT_EQ(title().rankings[0][1].character, 9);
    // A long name pushes the rest of its line right, off the screen.
    EXPECT_EQ(ReadText(92, RankingLineY(1), 30), " 2 " + longName.substr(0, 27));
    EXPECT_EQ(ReadText(92, RankingLineY(2), 30), " 3") << "a line of commas";
}

TEST_F(TitleScene, StartPageChoicesAreSilentAndFramed) {
    ToMenu();
    ClickOn(MenuEntryRect(0));
    ASSERT_EQ(title().page, TITLE_START);
    const int clicks = Plays(SE_CLICK), cancels = Plays(SE_CANCEL);
    Mouse(10, 470);
    RunFrames(1);
    EXPECT_EQ(Pixel(232, 202), 0x202020u) << "frame around the chosen character";
    EXPECT_EQ(Pixel(232, 256), 0x202020u) << "frame around the chosen mode";
    EXPECT_EQ(Pixel(240, 210), START);
    // A gold ring just outside the chosen options and portrait; the others dimmed.
    for (const ButtonRect& r : {CharacterOptionRect(0), ModeOptionRect(0), PortraitRect(0)}) {
        EXPECT_EQ(Pixel(r.left - 1, r.top - 1), HIGHLIGHT_RIM) << r.left << "," << r.top;
        EXPECT_EQ(Pixel(r.right + 2, r.bottom + 2), HIGHLIGHT_RIM) << r.right << "," << r.bottom;
    }
    EXPECT_EQ(Pixel(MidX(CharacterOptionRect(1)), MidY(CharacterOptionRect(1))), Dimmed(START));
    EXPECT_EQ(Pixel(MidX(ModeOptionRect(1)), MidY(ModeOptionRect(1))), Dimmed(START));

    ClickOn(CharacterOptionRect(1));
    ClickOn(ModeOptionRect(1));
    EXPECT_EQ(globals.game->character, 1);
    EXPECT_EQ(globals.game->mode, 1);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    EXPECT_EQ(Plays(SE_CANCEL), cancels);
    EXPECT_TRUE(Near(Pixel(MidX(ModeOptionRect(1)), MidY(ModeOptionRect(1))), Highlighted(START)));
    Mouse(10, 470);
    RunFrames(1);
    EXPECT_EQ(Pixel(328, 202), 0x202020u);
    EXPECT_EQ(Pixel(232, 202), Dimmed(START));
    EXPECT_EQ(Pixel(231, 201), START) << "no ring around what is no longer chosen";
    EXPECT_EQ(Pixel(328, 256), 0x202020u);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

TEST_F(TitleScene, StartAndRightClickInOneFrameStartTheGameAndLeaveTheMenuPage) {
    ToMenu();
    ClickOn(MenuEntryRect(0));
    ClickOn(ModeOptionRect(1));
    ASSERT_EQ(globals.game->mode, MODE_RESPECT);
    ASSERT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    globals.game->player.score = 999;
    globals.game->player.timeLeft = 5;
    const int cancels = Plays(SE_CANCEL);

    Press(MidX(START_BUTTON_RECT), MidY(START_BUTTON_RECT), LEFT | RIGHT);
    EXPECT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(title().page, TITLE_MENU);
    EXPECT_EQ(Plays(SE_CANCEL), cancels + 1);
    EXPECT_EQ(globals.game->player.score, 0);
    EXPECT_EQ(globals.game->player.timeLeft, GAME_FRAMES);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 0);
    // The board was dealt for the chosen mode.
    int counts[PIECE_KINDS] = {};
    for (const Cell& cell : globals.game->block.cells) ++counts[cell.type];
    for (int kind = 1; kind < PIECE_KINDS; ++kind) {
        EXPECT_EQ(counts[kind], pieceCounts[MODE_RESPECT][kind]) << "kind " << kind;
    }
}

TEST_F(TitleScene, TheQuitEntryEndsTheProgramAfterThatFrame) {
    ToMenu();
    const int clicks = Plays(SE_CLICK);
    const ButtonRect quit = MenuEntryRect(4);
    Mouse(quit.right, quit.bottom, LEFT);
    EXPECT_FALSE(RunFrames(1));
    EXPECT_TRUE(globals.quitRequested);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);
}

}  // namespace
