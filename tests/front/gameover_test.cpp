// The game-over scene through whole frames: fade, score, the two buttons and
// the way back to the title.
#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/ticket.h"
#include "core/globals.h"
#include "core/sound_tables.h"
#include "core/settings.h"
#include "front/daily_deal.h"
#include "front/gameover.h"
#include "front/replay_files.h"
#include "front/upload_queue.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "play/player.h"
#include "tests/front/front_support.h"
#include "tests/front/hostile_server.h"

namespace {

using namespace fronttest;

constexpr int LEFT = 1, RIGHT = 2;

// A loopback port nobody listens on: connections are refused at once.
std::string DeadAddress() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

class GameoverScene : public FrontFixture {
protected:
    EnglishTexts english;  // the notes are read back from the screen
    void SetUp() override {
        FrontFixture::SetUp();
        // REGISTER sends only where a ranking server is set (the seam answers).
        settings.rankingServer = "http://ranking.test";
        WriteFrontArt();
        SetHttpSeam([this](const std::string& url, const HttpOptions& options) {
            // The New Game page's ticket request runs on a thread of its
            // own; these tests count what the frames ask.
            if (url.find(TICKET_PATH) != std::string::npos || url.find(kDailyPath) != std::string::npos) return std::string();
            requests.push_back(url);
            agents.push_back(options.agent);
            return std::string("ok");
        });
    }

    // As a finished game leaves things: the score set, the music stopped, the
    // scene switched.
    void EnterGameover(int32_t score) {
        globals.game->player.score = score;
        StopAllBgm();
        globals.scene = SCENE_GAMEOVER;
    }

    void StartAtGameover(int32_t score) {
        StartToTitle();
        Mouse(10, 470);
        EnterGameover(score);
    }

    std::vector<std::string> requests;
    std::vector<std::string> agents;
};

TEST_F(GameoverScene, FadesInOnTheFirstGameOverOnly) {
    StartAtGameover(1234);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x020303, 1)) << "alpha 8";
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "") << "no score during the fade";
    RunFrames(15);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x283038, 1)) << "alpha 128";
    RunFrames(15);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x4D5D6C, 1)) << "alpha 248";
    RunFrames(1);
    EXPECT_EQ(Pixel(10, 10), GAMEOVER);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "001234");

    // Back to the title, which fades in again from black with its music.
    globals.title->timer = 500;
    globals.title->page = TITLE_RULES;
    Press(10, 10, RIGHT);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    EXPECT_EQ(globals.title->timer, 0);
    EXPECT_EQ(Pixel(10, 10), 0u) << "the title's first frame is black";
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(10, 10), 0x010203, 1));

    // The second game over shows the picture at full strength at once.
    EnterGameover(7);
    RunFrames(1);
    EXPECT_EQ(Pixel(10, 10), GAMEOVER);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 8), "000007");
}

TEST_F(GameoverScene, ScoresOfSevenDigitsAreDrawnWhole) {
    StartAtGameover(1234567);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    RunFrames(1);
    EXPECT_EQ(ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 10), "1234567");
}

TEST_F(GameoverScene, RegisterSendsTheRecordAtOnceEvenDuringTheFade) {
    StartAtGameover(1234);
    globals.game->character = 1;
    globals.game->mode = 0;
    const int clicks = Plays(SE_CLICK);
    const int32_t frame = globals.frameCount;
    Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], RegisterAddress(settings.rankingServer, MakeScoreRecord("tester", 1234, frame, 1, 0)));
    const std::string prefix = settings.rankingServer + "/product/qz41/register.cgi?data=";
    EXPECT_EQ(requests[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(requests[0].size(), prefix.size() + 24);
    EXPECT_EQ(agents[0], "qz41");
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);
    EXPECT_LT(globals.gameover->timer, GAMEOVER_FADE_FRAMES);

    // The game is registered once: a second press sends nothing, and the
    // screen says it was sent.
    RunFrames(3);
    Press(REGISTER_BUTTON_RECT.right, REGISTER_BUTTON_RECT.bottom, LEFT);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(browserOpened.empty());
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    RunFrames(GAMEOVER_FADE_FRAMES);
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y, 14), "Score sent.");
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_SHARE_NOTE_Y, 14), "");

    // The next game may register again.
    Press(10, 10, RIGHT);
    globals.game->player.Reset();
    EnterGameover(99);
    RunFrames(1);
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y, 14), "") << "a new game has no result yet";
    Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
    EXPECT_EQ(requests.size(), 2u);
}

TEST_F(GameoverScene, RegisterWithoutAServerSaysSoAndDoesNotSendAgain) {
    SetHttpSeam(nullptr);  // real requests, to loopback only
    struct Case {
        const char* name;
        bool listening;  // a server that takes the connection and hangs up
    };
    for (const Case& c : {Case{"nothing listens", false}, Case{"hangs up without an answer", true}}) {
        SCOPED_TRACE(c.name);
        // There but never answering: each connection is taken and closed at once.
        HostileServer server(Behaviour::Refuse);
        settings.rankingServer = c.listening ? server.Url() : DeadAddress();
        if (!started) StartAtGameover(4321);
        globals.game->player.Reset();
        EnterGameover(4321);
        globals.gameover->timer = GAMEOVER_FADE_FRAMES;
        Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
        RunFrames(1);
        // Not lost: the screen says it is being sent again in the background.
        EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y, 14), "Not sent yet;");
        EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y + 28, 14), "retrying.");
        EXPECT_EQ(QueuedUploads(), 1);
        const int tried = server.Connections();
        EXPECT_EQ(tried, c.listening ? 1 : 0);
        Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
        RunFrames(2);
        EXPECT_EQ(server.Connections(), tried) << "a second press sends nothing";
        EXPECT_EQ(QueuedUploads(), 1) << "nor queues it twice";
        EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y + 28, 14), "retrying.");
        // As when the game ends: nothing is left waiting for the next case.
        ForgetUploadsInMemory();
        std::error_code ignored;
        std::filesystem::remove_all(ReplayFolder(), ignored);
        EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    }
    // With no ranking server set there is nowhere to send it, and the
    // screen says so.
    settings.rankingServer.clear();
    globals.game->player.Reset();
    EnterGameover(4321);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    Press(REGISTER_BUTTON_RECT.left, REGISTER_BUTTON_RECT.top, LEFT);
    RunFrames(1);
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y, 14), "UNRANKED: no");
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_REGISTER_NOTE_Y + 28, 14), "server set.");
    EXPECT_EQ(QueuedUploads(), 0);
}

TEST(RegisterResultOf, AnswersSortIntoSentRefusedAndUnreachable) {
    struct Case {
        long status;
        RegisterResult result;
    };
    for (const Case& c : {Case{0, RegisterResult::Unreachable}, Case{200, RegisterResult::Sent},
                          Case{204, RegisterResult::Sent}, Case{301, RegisterResult::Refused},
                          Case{400, RegisterResult::Refused}, Case{500, RegisterResult::Refused}}) {
        EXPECT_EQ(RegisterResultOf(c.status), c.result) << c.status;
    }
    // Every result but None has words on screen, none wider than the note's
    // well (it ends at x 627), in the game's own Japanese and in English.
    const auto width = [](const char* text) {  // as the bitmap font lays a line out
        int w = 0, tail = 0;
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
            if (*p < 128) w += 18, tail = 6;
            else if ((*p & 0xC0) != 0x80) w += 24, tail = 0;
        }
        return w + tail;
    };
    const int well = 627 - GAMEOVER_NOTE_X;
    for (const bool english : {false, true}) {
        std::unique_ptr<fronttest::EnglishTexts> texts;
        if (english) texts = std::make_unique<fronttest::EnglishTexts>();
        SCOPED_TRACE(english ? "English" : "Japanese");
        for (RegisterResult r : {RegisterResult::Sent, RegisterResult::Unreachable, RegisterResult::Verified,
                                 RegisterResult::Refused, RegisterResult::NoServer, RegisterResult::Retrying,
                                 RegisterResult::GaveUp}) {
            const NoteLines note = RegisterNote(r);
            EXPECT_GT(std::string(note.first).size(), 0u);
            EXPECT_LE(width(note.first), well) << note.first;
            EXPECT_LE(width(note.second), well) << note.second;
        }
        for (ShareResult r : {ShareResult::Opened, ShareResult::OpenedNoClipboard, ShareResult::NoBrowser,
                              ShareResult::NoBrowserOrClipboard}) {
            EXPECT_LE(width(ShareNote(r).first), well) << ShareNote(r).first;
            EXPECT_LE(width(ShareNote(r).second), well) << ShareNote(r).second;
        }
        EXPECT_EQ(std::string(RegisterNote(RegisterResult::None).first), "");
    }
}

// Each press would open another browser tab: SHARE acts once per game, as
// REGISTER does, and again for the next game.
TEST_F(GameoverScene, ShareOpensAndCopiesTheAddressOncePerGame) {
    StopTranslations();  // the post in the game's own Japanese; the notes are read in English below
    StartAtGameover(0);
    globals.game->character = 1;
    globals.game->mode = 1;
    const int clicks = Plays(SE_CLICK);
    Press(SHARE_BUTTON_RECT.left, SHARE_BUTTON_RECT.top, LEFT);
    RunFrames(1);
    Press(SHARE_BUTTON_RECT.right, SHARE_BUTTON_RECT.bottom, LEFT);
    const std::string expected = ShareAddress(1, 1, 0, settings.rankingServer);
    ASSERT_EQ(browserOpened.size(), 1u);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(browserOpened[0], expected);
    EXPECT_EQ(clipboard[0], expected) << "the whole address, not just the status text";
    EXPECT_NE(expected.find("Respect%E3%83%A2"), std::string::npos);
    EXPECT_NE(expected.find("Pellar%E3%81%A1"), std::string::npos);
    EXPECT_NE(expected.find("%E3%81%A70%E7%82%B9"), std::string::npos);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 2) << "each press still clicks";
    EXPECT_TRUE(requests.empty());
    ASSERT_TRUE(StartTranslationsIn(KORVA_BINARY_DIR "/locale"));
    RunFrames(GAMEOVER_FADE_FRAMES);
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_SHARE_NOTE_Y, 14), "Post opened;");
    EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_SHARE_NOTE_Y + 28, 14), "link copied.");

    globals.game->player.Reset();
    EnterGameover(0);
    Press(SHARE_BUTTON_RECT.left, SHARE_BUTTON_RECT.top, LEFT);
    EXPECT_EQ(browserOpened.size(), 2u) << "the next game shares again";
}

TEST_F(GameoverScene, ShareSaysWhenTheBrowserOrClipboardFailed) {
    StartAtGameover(10);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    struct Case {
        bool browser, clipboard;
        const char* first;
        const char* second;
    };
    for (const Case& c : {Case{false, true, "No browser;", "link copied."},
                          Case{true, false, "Post opened;", "no clipboard."},
                          Case{false, false, "No browser,", "no clipboard."}}) {
        SetBrowserStartSeam([&c](const std::string&) { return c.browser; });
        SetClipboardSeam([&c](const std::string&) { return c.clipboard; });
        globals.game->player.Reset();  // a game of its own: SHARE acts once per game
        EnterGameover(10);
        Press(SHARE_BUTTON_RECT.left, SHARE_BUTTON_RECT.top, LEFT);
        RunFrames(1);
        EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_SHARE_NOTE_Y, 14), c.first);
        EXPECT_EQ(ReadText(GAMEOVER_NOTE_X, GAMEOVER_SHARE_NOTE_Y + 28, 14), c.second);
    }
}

TEST_F(GameoverScene, ANewBestScoreIsPointedOut) {
    StartAtGameover(0);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    struct Case {
        int32_t bestBefore, score;
        bool newBest;
    };
    for (const Case& c : {Case{100, 150, true}, Case{100, 100, false}, Case{100, 20, false}, Case{0, 0, false},
                          Case{0, 10, true}}) {
        globals.game->mode = MODE_STANDARD;
        globals.game->player.bestScore[MODE_STANDARD] = c.bestBefore;
        globals.game->player.Reset();
        globals.game->player.bestScore[MODE_STANDARD] = std::max(c.bestBefore, c.score);  // as play raises it
        EnterGameover(c.score);
        RunFrames(1);
        EXPECT_EQ(ReadText(GAMEOVER_BEST_X, GAMEOVER_BEST_Y, 9), c.newBest ? "NEW BEST!" : "") << c.score;
    }
}

TEST_F(GameoverScene, ButtonsHighlightUnderTheMouseOnly) {
    StartAtGameover(5);
    globals.gameover->timer = GAMEOVER_FADE_FRAMES;
    Mouse(400, 200);
    RunFrames(1);
    EXPECT_TRUE(Near(Pixel(400, 200), Highlighted(GAMEOVER)));
    EXPECT_EQ(Pixel(400, 240), GAMEOVER);
    Mouse(400, 224);  // between the buttons
    RunFrames(1);
    EXPECT_EQ(Pixel(400, 200), GAMEOVER);
    EXPECT_EQ(Pixel(400, 224), GAMEOVER);
    const int clicks = Plays(SE_CLICK);
    Press(400, 224, LEFT);
    EXPECT_EQ(Plays(SE_CLICK), clicks);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(browserOpened.empty());
}

}  // namespace
