// Watching kept games within the running game: the Ranking page's lists with
// ids from a stand-in server on loopback, an entry chosen by keys, pad and
// mouse, WATCH, the watched game to its end (or Escape) and back to the list;
// the same from an id given at start-up; answers that cannot be watched.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/recording.h"
#include "core/globals.h"
#include "core/notice.h"
#include "core/settings.h"
#include "front/daily_record.h"
#include "front/gameover.h"
#include "front/title.h"
#include "front/watch_lists.h"
#include "platform/http.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/player.h"
#include "play/replay.h"
#include "tests/front/front_support.h"
#include "tests/support/harness.h"
#include "tests/support/routed_server.h"
#include "tests/support/scene_bot.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNow = 1700000000;  // the fixture's calendar clock
constexpr int kVerifiedStandardPage = 4;  // after the two old lists and today's two

class Watching : public test::GameFixture {
protected:
    fronttest::EnglishTexts english;  // the page's words are read back from the screen
    void SetUp() override {
        GameFixture::SetUp();
        fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", folder.path(), fs::copy_options::recursive);
        WriteDefaultConfig();
        fronttest::WriteFrontArt();
        SetHttpSeam(nullptr);  // the stand-in server answers, through the real HTTP
        savedServer = settings.rankingServer;
        settings.rankingServer = server.Url();
    }
    void TearDown() override {
        StopPlayback();
        settings.rankingServer = savedServer;
        GameFixture::TearDown();
    }

    // Whole frames until done() (or about ten seconds: the answers come from
    // another thread, so frames alone say nothing of the time).
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end || !RunFrames(1)) return false;
        }
        return true;
    }
    void Tap(int key) {
        Key(key, true);
        RunFrames(1);
        Key(key, false);
        RunFrames(1);
    }
    void TapPad(int button) {
        harness::SetPadButton(button, true);
        RunFrames(1);
        harness::SetPadButton(button, false);
        RunFrames(1);
    }
    void ClickOn(const ButtonRect& r) {
        Mouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1);
        RunFrames(1);
        Mouse((r.left + r.right) / 2, (r.top + r.bottom) / 2, 0);
        RunFrames(1);
    }

    // A bot's whole Standard game, then back at the title's menu: the score
    // and the body watch.cgi would hand out for it.
    void PlayAGame() {
        StartGame();
        bot::SceneBot player(4242u);
        ASSERT_TRUE(player.ReachTitleMenu());
        bot::GameResult game;
        ASSERT_TRUE(player.PlayGame(0, MODE_STANDARD, game));
        score = game.score;
        ASSERT_GT(score, 0);
        const std::string kept = folder.Read("replays/game-000001.kvr");
        ASSERT_FALSE(kept.empty());
        const PackedScoreRecord record = MakeScoreRecord("tester", score, 1234, 0, MODE_STANDARD);
        body.assign(record.begin(), record.end());
        body += kept;
    }

    // The answers of a server that keeps the game as "g1", first of one in
    // the verified Standard list, and the old lists as always.
    void ServeLists() {
        const std::string s = std::to_string(score);
        server.Route("/product/qz41/ranking.cgi", 200, "1,tester," + s + ",0\n");
        server.Route("/product/qz41/lists.cgi", 200, "total\t0\n");
        server.Route("/product/qz41/lists.cgi?mode=0&list=verified", 200,
                     "total\t2\n1\tg1\ttester\t" + s + "\t0\n2\tg2\tother\t5\t1\nyou\t1\tg1\ttester\t" + s + "\t0\n");
        server.Route("/product/qz41/watch.cgi?id=g1", 200, body);
    }

    // From the menu to the Ranking page, all of its lists in.
    void OpenRanking() {
        ClickOn(MenuEntryRect(3));
        ASSERT_EQ(globals.title->page, TITLE_RANKING);
        ASSERT_TRUE(RunUntil([] {
            for (int list = 0; list < ID_LISTS; ++list)
                if (RankingBoard().StateOf(list) == ListState::Fetching) return false;
            return true;
        }));
        Mouse(10, 470);
    }

    // Width of a line of n glyphs, as the bitmap font lays it out.
    static int TextWidth(size_t n) { return 18 * (int(n) - 1) + 24; }
    // The message drawn over the middle of the list board.
    static std::string BoardMessage(size_t n) {
        return fronttest::ReadText(320 - TextWidth(n) / 2, RankingLineY(4) + 12, int(n));
    }

    std::string ScoreText(int32_t value) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", value);
        return text;
    }

    test::RoutedServer server;
    std::string savedServer;
    int32_t score = 0;
    std::string body;
};

TEST_F(Watching, TheVerifiedListsGameIsChosenByKeysAndWatchedToTheListedScore) {
    PlayAGame();
    ServeLists();
    OpenRanking();
    ASSERT_EQ(RankingBoard().Pages(), 2 + ID_LISTS);
    // The lists were asked for today's date and the player's own place.
    EXPECT_EQ(server.Count("lists.cgi?mode=0&list=daily&date=" + UtcDate(kNow) + "&name=tester"), 1);
    EXPECT_EQ(server.Count("lists.cgi?mode=1&list=verified&name=tester"), 1);

    for (int page = 0; page < kVerifiedStandardPage; ++page) Tap(KEY_RIGHT);
    ASSERT_EQ(globals.title->subPage, kVerifiedStandardPage);
    EXPECT_EQ(fronttest::ReadText(LIST_KIND_X, LIST_CORNER_Y, 8), "VERIFIED");
    EXPECT_EQ(fronttest::ReadText(RANKING_LINE_X, RankingLineY(0), 22), " 1   tester " + ScoreText(score) + " Ivo");
    EXPECT_EQ(fronttest::ReadText(RANKING_LINE_X, RankingLineY(1), 25), " 2    other 000005 Pellar");
    const std::string own = "YOU 1/2";
    EXPECT_EQ(fronttest::ReadText(LIST_OWN_RIGHT - TextWidth(own.size()), LIST_CORNER_Y, 7), own);

    // Down, down, up: the first entry; the pad's Down goes on to the second.
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    Tap(KEY_UP);
    EXPECT_EQ(RankingBoard().Chosen(2), 0);
    TapPad(PAD_DOWN);
    EXPECT_EQ(RankingBoard().Chosen(2), 1);
    TapPad(PAD_UP);
    EXPECT_EQ(RankingBoard().Chosen(2), 0);
    TapPad(PAD_UP);
    EXPECT_EQ(RankingBoard().Chosen(2), 0) << "the choice stays within the list";

    globals.game->player.bestScore[MODE_STANDARD] = 0;  // the watched game must not become the best
    // The player's own choice and generator, which the watched game borrows.
    globals.game->mode = MODE_RESPECT;
    globals.game->character = 1;
    uint32_t words[4];
    std::memcpy(words, globals.game->randomState, sizeof words);
    Tap(KEY_RETURN);
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    EXPECT_EQ(server.Count("watch.cgi?id=g1"), 1);
    EXPECT_TRUE(WatchingWithinGame());
    RunFrames(READY_FRAMES + 2);
    EXPECT_EQ(fronttest::ReadText(24, 456, 6), "REPLAY");
    // The watcher's clicks change nothing in the watched game.
    Mouse(BOARD_LEFT + 5, BOARD_TOP + 5, 1);
    RunFrames(1);
    Mouse(10, 470, 0);
    ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, GAME_FRAMES + END_FRAMES + 2));
    EXPECT_EQ(globals.game->player.score, score);
    RunFrames(GAMEOVER_FADE_FRAMES + 2);
    EXPECT_EQ(fronttest::ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 10), ScoreText(score));
    EXPECT_EQ(fronttest::ReadText(GAMEOVER_BEST_X, GAMEOVER_BEST_Y, 9), "") << "no NEW BEST for a watched game";
    EXPECT_EQ(fronttest::ReadText(24, 456, 6), "REPLAY");
    // A click on REGISTER while watching registers nothing.
    ClickOn(REGISTER_BUTTON_RECT);
    EXPECT_EQ(server.Count("register.cgi"), 0);

    // Back to the list it was chosen from, the game still running.
    ASSERT_TRUE(RunUntilScene(SCENE_TITLE, 400));
    EXPECT_FALSE(globals.quitRequested);
    EXPECT_FALSE(PlaybackActive());
    EXPECT_EQ(globals.title->page, TITLE_RANKING);
    EXPECT_EQ(globals.title->subPage, kVerifiedStandardPage);
    EXPECT_EQ(globals.game->player.bestScore[MODE_STANDARD], 0);
    EXPECT_EQ(globals.game->mode, MODE_RESPECT);
    EXPECT_EQ(globals.game->character, 1);
    EXPECT_EQ(std::memcmp(words, globals.game->randomState, sizeof words), 0);
    EXPECT_TRUE(folder.Read("replays/game-000002.kvr").empty()) << "a watched game is not kept as played";
}

TEST_F(Watching, EscapeGoesBackToTheListAndTheMouseChoosesToo) {
    PlayAGame();
    ServeLists();
    OpenRanking();
    globals.title->subPage = kVerifiedStandardPage;
    // The second line, by the mouse, then WATCH.
    ClickOn(ListLineRect(1));
    EXPECT_EQ(RankingBoard().Chosen(2), 1);
    ClickOn(ListLineRect(0));
    EXPECT_EQ(RankingBoard().Chosen(2), 0);
    ClickOn(WATCH_BUTTON_RECT);
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    RunFrames(READY_FRAMES + 30);
    Tap(KEY_ESCAPE);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_EQ(globals.title->page, TITLE_RANKING);
    EXPECT_EQ(globals.title->subPage, kVerifiedStandardPage);
    EXPECT_FALSE(PlaybackActive());
    EXPECT_FALSE(globals.quitRequested);
    // And the page works on: the pad's A watches again.
    TapPad(PAD_A);
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    EXPECT_EQ(server.Count("watch.cgi?id=g1"), 2);
}

TEST_F(Watching, AnswersThatCannotBeWatchedSaySoOnThePage) {
    PlayAGame();
    // The same game under another name: not the game the list says.
    const PackedScoreRecord record = MakeScoreRecord("someone", score, 1234, 0, MODE_STANDARD);
    std::string otherName = body;
    otherName.replace(0, SCORE_RECORD_SIZE, std::string(record.begin(), record.end()));
    struct Case {
        const char* what;
        int status;
        std::string answer;
        const char* said;
    } cases[] = {
        {"unknown id", 404, "no such replay", "REPLAY NOT FOUND"},
        {"cut short", 200, body.substr(0, body.size() / 2), "REPLAY IS BROKEN"},
        {"an error page", 200, "<html>oops</html>", "REPLAY IS BROKEN"},
        {"the record alone", 200, body.substr(0, SCORE_RECORD_SIZE), "REPLAY IS BROKEN"},
        {"another player's game", 200, otherName, "NOT THE LISTED GAME"},
        {"a busy server", 503, "busy", "SERVER BUSY"},
    };
    ServeLists();
    OpenRanking();
    globals.title->subPage = kVerifiedStandardPage;
    Tap(KEY_DOWN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/product/qz41/watch.cgi?id=g1", c.status, c.answer);
        Tap(KEY_RETURN);
        ASSERT_TRUE(RunUntil([] { return RankingBoard().Watch().State() != WatchState::Fetching; }));
        RunFrames(1);
        EXPECT_EQ(RankingBoard().Watch().State(), WatchState::Failed);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        EXPECT_FALSE(PlaybackActive());
        EXPECT_EQ(BoardMessage(std::string(c.said).size()), c.said);
    }
}

TEST_F(Watching, WithoutListsOnTheServerOnlyTheOldListsAreShown) {
    struct Case {
        const char* what;
        int status;
        int pages;
    } cases[] = {
        {"no lists.cgi", 404, 2},
        {"lists.cgi cannot say", 503, 2 + ID_LISTS},
    };
    StartGame();
    bot::SceneBot player(1u);
    ASSERT_TRUE(player.ReachTitleMenu());
    server.Route("/product/qz41/ranking.cgi", 200, "1,tester,10,0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Route("/product/qz41/lists.cgi", c.status, "x");
        OpenRanking();
        EXPECT_EQ(RankingBoard().Pages(), c.pages);
        EXPECT_TRUE(globals.title->rankingReached);
        for (int k = 0; k < 6; ++k) Tap(KEY_RIGHT);
        EXPECT_EQ(globals.title->subPage, c.pages - 1) << "the arrows stop at the last page there is";
        if (c.pages > 2) {
            EXPECT_EQ(BoardMessage(18), "LIST NOT AVAILABLE");
        }
        Tap(KEY_ESCAPE);
        ASSERT_EQ(globals.title->page, TITLE_MENU);
    }
    // No server at all: this computer's lists alone.
    settings.rankingServer = "http://127.0.0.1:9";
    OpenRanking();
    EXPECT_FALSE(globals.title->rankingReached);
    EXPECT_EQ(RankingBoard().Pages(), 2);
}

TEST_F(Watching, AnIdGivenAtStartIsWatchedOnceTheTitleIsUpThenBackToTheTitle) {
    PlayAGame();
    ServeLists();
    globals.game->player.bestScore[MODE_STANDARD] = 0;
    WatchAtStart("g1");
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, READY_FRAMES + GAME_FRAMES + END_FRAMES + 2));
    EXPECT_EQ(globals.game->player.score, score);
    ASSERT_TRUE(RunUntilScene(SCENE_TITLE, 400));
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    EXPECT_FALSE(globals.quitRequested);
    EXPECT_EQ(globals.game->player.bestScore[MODE_STANDARD], 0);

    // An id the server does not know: a notice, and the title as it was.
    WatchAtStart("nothere");
    ASSERT_TRUE(RunUntil([] { return std::string(NoticeLine(0)) != ""; }));
    EXPECT_EQ(std::string(NoticeLine(0)), "REPLAY NOT FOUND");
    EXPECT_EQ(globals.scene, SCENE_TITLE);
}

}  // namespace

namespace {

// --replay takes a kept replay as watch.cgi hands it out (the record, then
// the replay) as well as the replay alone, and still refuses a cut one.
TEST(LoadPlayback, TakesTheServersBodyAsWellAsTheReplayAlone) {
    test::ScratchFolder folder;
    std::ifstream file(std::string(KORVA_SOURCE_DIR) + "/tests/rules/kept_replays/game-m0-c0-e13.body",
                       std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(body.size(), SCORE_RECORD_SIZE);
    struct Case {
        const char* what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"record and replay", body, true},
        {"the replay alone", body.substr(SCORE_RECORD_SIZE), true},
        {"record and a cut replay", body.substr(0, body.size() - 5), false},
        {"the record alone", body.substr(0, SCORE_RECORD_SIZE), false},
    };
    for (const Case& c : cases) {
        folder.Write("kept.bin", c.bytes);
        std::string why;
        EXPECT_EQ(LoadPlayback((folder.path() / "kept.bin").string(), why), c.loads) << c.what << ": " << why;
        StopPlayback();
    }
}

}  // namespace
