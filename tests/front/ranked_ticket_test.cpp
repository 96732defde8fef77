// The New Game page's ticket: asked for in the background (frames go on
// while the server is slow), shown as RANKED once in hand, dealt from at
// START and then gone; nothing is asked without a ranking server, and an
// answer that is not a ticket for this player leaves the game unranked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/globals.h"
#include "core/settings.h"
#include "core/ticket.h"
#include "front/ranked_ticket.h"
#include "front/title.h"
#include "net/player_key.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "tests/front/front_support.h"

namespace {

using Clock = std::chrono::steady_clock;

class RankedTicket : public fronttest::FrontFixture {
    fronttest::EnglishTexts english;  // the lines beside START are read back from the screen
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        // Plain pictures and a font whose text can be read back.
        fronttest::WriteFrontArt();
    }
    void TearDown() override {
        ResetTickets();
        SetHttpSeam(nullptr);
        FrontFixture::TearDown();
    }
    // The title's Start page, with the ranking server set after start-up.
    void OpenStartPage(const std::string& server) {
        StartToTitle();
        settings.rankingServer = server;
        RunFrames(TITLE_INTRO_FRAMES + 1);
        Press((MenuEntryRect(0).left + MenuEntryRect(0).right) / 2, MenuEntryRect(0).top + 4, 1);
        RunFrames(1);
        ASSERT_EQ(globals.title->page, TITLE_START);
    }
    // A ticket the server would send this player (its seal is the server's
    // business; the game only carries it).
    std::string TicketFor(const char* name) {
        Ticket t;
        t.id[0] = 9;
        t.issued = 1000;
        std::strcpy(t.name, name);
        std::memcpy(t.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes);
        t.words[0] = 0x12345678u;
        t.words[1] = 0x9abcdef0u;
        return TicketText(t);
    }
    std::string Line(const char* text) {
        const int length = int(std::strlen(text));
        return fronttest::ReadText(int(RANKED_LINE_CENTRE_X) - 9 * length, int(RANKED_LINE_Y), length);
    }
};

TEST_F(RankedTicket, SlowServerNeverHoldsAFrameAndTheTicketDealsTheGame) {
    std::atomic<int> asked{0};
    std::atomic<bool> release{false}, gaveUp{false};
    std::string answer;
    SetHttpSeam([&](const std::string& url, const HttpOptions&) {
        if (url.find(TICKET_PATH) == std::string::npos) return std::string();
        ++asked;
        // A server that answers only when the test says so. Frames that
        // waited for it would keep it waiting until it gave up.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!release && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!release) gaveUp = true;
        return answer;
    });
    OpenStartPage("http://127.0.0.1:9");
    ASSERT_TRUE(CurrentPlayerKey().ready);
    answer = TicketFor(globals.playerName.c_str());
    // The request goes out on a thread of its own, whenever that thread is
    // given the processor (a loaded machine, a sanitizer build): frames go
    // on meanwhile, and then 30 more while the server sits on it.
    const auto asking = Clock::now() + std::chrono::seconds(5);
    while (asked.load() == 0 && Clock::now() < asking) RunFrames(1);
    RunFrames(30);
    EXPECT_FALSE(gaveUp.load()) << "frames waited for the ticket";
    EXPECT_EQ(asked.load(), 1) << "one request at a time";
    EXPECT_FALSE(TicketInHand());
    EXPECT_EQ(Line(kUnrankedLine), kUnrankedLine);
    release = true;
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!TicketInHand() && Clock::now() < until) RunFrames(1);
    ASSERT_TRUE(TicketInHand());
    RunFrames(1);
    EXPECT_EQ(Line(kRankedLine), kRankedLine);

    Press((START_BUTTON_RECT.left + START_BUTTON_RECT.right) / 2, START_BUTTON_RECT.top + 4, 1);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    ASSERT_NE(CurrentGameTicket(), nullptr);
    Ticket dealt;
    ASSERT_TRUE(UnpackTicket(CurrentGameTicket(), kTicketBytes, dealt));
    EXPECT_EQ(dealt.words[0], 0x12345678u);
    EXPECT_FALSE(TicketInHand()) << "a ticket deals one game";
}

// A ticket held over a minute is replaced by a fresh one; START with the
// fresh one on its way deals from it (the server counts it a second deal
// in play, which would void a game dealt from the old one).
TEST_F(RankedTicket, ATicketHeldOverAMinuteIsRefreshedAndTheFreshOneDeals) {
    std::atomic<int64_t> clock{1000000};
    SetCalendarClock([&] { return clock.load(); });
    std::atomic<int> asked{0};
    std::atomic<bool> release{true};
    std::atomic<uint32_t> word{1};
    SetHttpSeam([&](const std::string& url, const HttpOptions&) {
        if (url.find(TICKET_PATH) == std::string::npos) return std::string();
        ++asked;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Ticket t;
        t.id[0] = uint8_t(word.load());
        t.issued = 1000 + word.load();  // a later deal, a later second
        std::strcpy(t.name, globals.playerName.c_str());
        std::memcpy(t.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes);
        t.words[0] = word.load();
        return TicketText(t);
    });
    OpenStartPage("http://127.0.0.1:9");
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!TicketInHand() && Clock::now() < until) RunFrames(1);
    ASSERT_TRUE(TicketInHand());
    RunFrames(30);
    EXPECT_EQ(asked.load(), 1) << "a ticket under a minute old is kept";

    // A minute on, a fresh one is asked for; the old one stays in hand
    // (RANKED) until it comes, and START waits for it.
    release = false;
    word = 2;
    clock += 61;
    const auto again = Clock::now() + std::chrono::seconds(3);
    while (asked.load() < 2 && Clock::now() < again) RunFrames(1);
    ASSERT_EQ(asked.load(), 2);
    EXPECT_TRUE(TicketInHand());
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    Press((START_BUTTON_RECT.left + START_BUTTON_RECT.right) / 2, START_BUTTON_RECT.top + 4, 1);
    releaser.join();
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    Ticket dealt;
    ASSERT_NE(CurrentGameTicket(), nullptr);
    ASSERT_TRUE(UnpackTicket(CurrentGameTicket(), kTicketBytes, dealt));
    EXPECT_EQ(dealt.words[0], 2u) << "dealt from the fresh ticket";
    SetCalendarClock(nullptr);
}

TEST_F(RankedTicket, OfflineAndForeignAnswersStayUnranked) {
    std::atomic<int> asked{0};
    std::string answer;
    SetHttpSeam([&](const std::string& url, const HttpOptions&) {
        if (url.find(TICKET_PATH) != std::string::npos) ++asked;
        return answer;
    });
    // No ranking server: nothing is asked, and the page says why the game
    // will be unranked.
    OpenStartPage("");
    RunFrames(20);
    EXPECT_EQ(asked.load(), 0);
    EXPECT_EQ(Line(kUnrankedLine), kUnrankedLine);
    const int length = int(std::strlen(kNoServerLine));
    EXPECT_EQ(fronttest::ReadText(int(RANKED_LINE_CENTRE_X) - 9 * length, int(RANKED_LINE_Y) + 28, length),
              kNoServerLine);

    const std::string foreign[] = {"", "not a ticket", TicketFor("someone"), TicketFor(globals.playerName.c_str()) + "x"};
    settings.rankingServer = "http://127.0.0.1:9";
    for (const std::string& a : foreign) {
        ResetTickets();
        answer = a;
        asked = 0;
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (asked.load() == 0 && Clock::now() < until) RunFrames(1);
        RunFrames(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        RunFrames(5);
        EXPECT_FALSE(TicketInHand()) << a;
        EXPECT_EQ(asked.load(), 1) << "a failure is not asked again at once: " << a;
    }
    Press((START_BUTTON_RECT.left + START_BUTTON_RECT.right) / 2, START_BUTTON_RECT.top + 4, 1);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(CurrentGameTicket(), nullptr);
}

// What ticket.cgi answers when the player, not the server, has to act.
TEST(TicketRefusal, TheServersWordsSayWhatThePlayerCanFix) {
    const struct {
        long status;
        const char* body;
        TicketRefusal refusal;
    } cases[] = {
        {403, "this name is banned from the ranking", TicketRefusal::Banned},
        {403, "this name belongs to another player's key", TicketRefusal::NameTaken},
        {400, "request time is too far from the server's clock", TicketRefusal::Clock},
        {400, "bad signature", TicketRefusal::None},
        {503, "try again later", TicketRefusal::None},
        {0, "", TicketRefusal::None},
    };
    for (const auto& c : cases) EXPECT_EQ(TicketRefusalOf(c.status, c.body), c.refusal) << c.status << " " << c.body;
}

}  // namespace

namespace {

// A ticket dealt at or after another's issue second, under another id, voids
// the other's game on the server: the older one is no longer dealt from.
TEST(TicketOvertaken, AnotherDealInTheSameSecondOrLaterOvertakes) {
    ResetTickets();
    auto ticket = [](uint8_t id, uint64_t issued) {
        Ticket t;
        t.id[0] = id;
        t.issued = issued;
        return t;
    };
    NoteTicketDealt(ticket(1, 100));
    EXPECT_FALSE(TicketOvertaken(ticket(1, 100))) << "not by itself";
    EXPECT_FALSE(TicketOvertaken(ticket(2, 101))) << "a later deal is the newest";
    EXPECT_TRUE(TicketOvertaken(ticket(2, 100))) << "the same second";
    EXPECT_TRUE(TicketOvertaken(ticket(2, 99)));
    NoteTicketDealt(ticket(3, 105));
    EXPECT_TRUE(TicketOvertaken(ticket(2, 101)));
    ResetTickets();
    EXPECT_FALSE(TicketOvertaken(ticket(2, 99)));
}

}  // namespace
