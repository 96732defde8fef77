// A ranked game played to its end in a few hundred frames: a ticket from the
// test's ticket.cgi, a Respect board left with one pair, the pair taken, and
// the game over. Every request goes to the fixture's seams: GETs are
// answered from `getAnswer`, POSTs from `postAnswers` in turn (then "ok").
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/ticket.h"
#include "front/ranked_ticket.h"
#include "net/player_key.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "play/board.h"
#include "tests/front/front_support.h"

namespace fronttest {

class RankedGame : public FrontFixture {
protected:
    EnglishTexts english;  // the game over's notes are read back from the screen
    using Clock = std::chrono::steady_clock;

    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        SetCalendarClock([this] { return clock.load(); });
        SetHttpSeam([this](const std::string& url, const HttpOptions&) {
            std::lock_guard<std::mutex> hold(lock);
            gets.push_back(url);
            if (url.find(TICKET_PATH) != std::string::npos) return ticketText;
            return getAnswer(url);
        });
        SetHttpPostSeam([this](const std::string& url, const std::string& body) {
            std::lock_guard<std::mutex> hold(lock);
            posts.push_back({url, body});
            const size_t n = posts.size() - 1;
            return n < postAnswers.size() ? postAnswers[n] : HttpPostAnswer{200, "ok\n", 0};
        });
    }
    void TearDown() override {
        ResetTickets();
        SetHttpSeam(nullptr);
        SetHttpPostSeam(nullptr);
        SetCalendarClock(nullptr);
        FrontFixture::TearDown();
    }

    struct Post {
        std::string url, body;
    };
    std::vector<Post> PostsTo(const char* path) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Post> out;
        for (const Post& p : posts)
            if (p.url.find(path) != std::string::npos) out.push_back(p);
        return out;
    }
    std::vector<std::string> GetsTo(const char* path) {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<std::string> out;
        for (const std::string& g : gets)
            if (g.find(path) != std::string::npos) out.push_back(g);
        return out;
    }
    // Frames until pred holds or the machine's time bound passes (the
    // requests run on threads of their own).
    template <class Pred>
    bool RunUntil(Pred pred, int seconds = 10) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (!pred() && Clock::now() < until) RunFrames(1);
        return pred();
    }

    void ClickOn(const ButtonRect& r, int buttons = 1) {
        Press((r.left + r.right) / 2, (r.top + r.bottom) / 2, buttons);
        RunFrames(1);
    }

    // The title's Start page with a ticket in hand (its words are the
    // fixture's, the seal is the server's business).
    // From start-up, or from a game-over screen (a right click back).
    void OpenStartPageWithTicket() {
        if (globals.scene == SCENE_GAMEOVER) {
            Press(10, 470, 2);
            RunFrames(1);
        } else {
            StartToTitle();
        }
        settings.rankingServer = "http://ranking.test";
        Ticket t;
        t.id[0] = uint8_t(++dealt);
        // Each deal a second or two after the last, as a server's are: two
        // in one second would overtake each other.
        t.issued = uint64_t(clock.load()) + 2u * uint64_t(dealt);
        std::strcpy(t.name, globals.playerName.c_str());
        std::memcpy(t.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes);
        t.words[0] = 0x2468aceu;
        t.words[1] = 0x13579bdu;
        {
            std::lock_guard<std::mutex> hold(lock);
            ticketText = TicketText(t);
        }
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES + 1);
        ClickOn(MenuEntryRect(0));
        ASSERT_EQ(globals.title->page, TITLE_START);
        ASSERT_TRUE(RunUntil([] { return TicketInHand(); }));
    }

    // START, then the board left with four pieces of 6 around one empty cell
    // (and lone pieces), all four taken: 40 points and no pairs left.
    void PlayRankedGameToItsEnd() {
        ClickOn(ModeOptionRect(MODE_RESPECT));
        Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, 1);
        ASSERT_EQ(globals.scene, SCENE_PLAY);
        ASSERT_NE(CurrentGameTicket(), nullptr);
        RunFrames(READY_FRAMES + 5);
        CBlock& block = globals.game->block;
        for (Cell& cell : block.cells) cell = Cell{};
        const int pieces[][3] = {{2, 9, 6}, {14, 9, 6}, {8, 2, 6}, {8, 15, 6}, {0, 0, 1}, {17, 17, 2}, {5, 12, 3}};
        for (const auto& p : pieces) block.SetType(p[0], p[1], p[2]);
        Press(BOARD_LEFT + CELL_PIXELS * 8 + 12, BOARD_TOP + CELL_PIXELS * 9 + 12, 1);
        Mouse(10, 470);
        ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, CLEARED_HOLD_FRAMES + END_FRAMES + 8));
        ASSERT_EQ(globals.game->player.score, 40);
    }

    std::atomic<int64_t> clock{1800000000};
    int dealt = 0;
    std::mutex lock;
    std::string ticketText;
    std::function<std::string(const std::string&)> getAnswer = [](const std::string&) { return std::string("ok"); };
    std::vector<std::string> gets;
    std::vector<Post> posts;
    std::vector<HttpPostAnswer> postAnswers;
};

}  // namespace fronttest
