// The daily deal: offered on the New Game page only when the server deals
// one, "played" once today's attempt is used (the server's 410, or this
// computer's own record), the time until the next deal; the record of days
// played in a row; the day's place and the share after a daily game.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ticket.h"
#include "front/commitment.h"
#include "front/daily_deal.h"
#include "front/daily_place.h"
#include "front/daily_record.h"
#include "front/gameover.h"
#include "front/ranked_ticket.h"
#include "front/title.h"
#include "net/percent.h"
#include "platform/platform.h"
#include "tests/front/ranked_game_support.h"
#include "tests/front/scripted_server.h"

namespace {

using namespace fronttest;

// Parses a YYYY-MM-DD date into its UTC day number. A bad date fails the test where it is used and
// returns 0, so the surrounding checks go on instead of the run stopping. Day(d) * 86400 gives
// back d through UtcDate, so day numbers count from 1970-01-01.
int64_t Day(const char* date) {
    int64_t day = 0;
    EXPECT_TRUE(UtcDayNumber(date, day)) << date;
    return day;
}

// Dates before 1970 fall on the earlier day: second -1 is 1969-12-31, not 1970-01-01. The last
// second of a day, day * 86400 + 86399, still names that day.
TEST(DailyDates, UtcDaysAndTheNextDeal) {
    EXPECT_EQ(UtcDate(0), "1970-01-01");
    EXPECT_EQ(UtcDate(951782400), "2000-02-29");
    EXPECT_EQ(UtcDate(-1), "1969-12-31");
    EXPECT_EQ(UtcDate(Day("2026-12-14") * 86400 + 86399), "2026-12-14");
    // 2024 is a leap year because it divides by 4, and 2000 because it divides by 400. Each date
    // must survive the trip from text to day number and back.
    for (const char* good : {"2024-02-29", "2000-02-29", "1999-12-31"}) EXPECT_EQ(UtcDate(Day(good) * 86400), good);
    int64_t day = 0;
    // Refused: a leap day in 2026, and one in 1900, which divides by 100 but not 400; month 13,
    // April 31 and month 00; a one-digit month; anything after the date; padding; slashes; and the
    // empty string.
    for (const char* bad : {"2026-02-29", "1900-02-29", "2026-13-01", "2026-04-31", "2026-00-10", "2026-1-01",
                            "2026-01-01x", "20260101  ", "2026/01/01", ""})
        EXPECT_FALSE(UtcDayNumber(bad, day)) << bad;
    // At exactly midnight a whole day is left, 86400 and not 0, because that second already
    // belongs to the new deal. One second before midnight leaves 1. A negative time is also
    // counted to the end of its own day.
    const int64_t midnight = Day("2026-12-15") * 86400;
    EXPECT_EQ(SecondsToNextDeal(midnight), 86400);
    EXPECT_EQ(SecondsToNextDeal(midnight - 1), 1);
    EXPECT_EQ(SecondsToNextDeal(-1), 1);

    // Hours and minutes, the minutes rounded up: "0:00" never shows.
    const struct {
        int64_t left;
        const char* line;
    } lines[] = {{86400, "24:00"}, {3600, "1:00"}, {3599, "1:00"}, {61, "0:02"}, {1, "0:01"}};
    // The line is searched rather than compared whole, because NextDealLine may put words around
    // the time, as in "NEXT IN 1:00" on the page.
    for (const auto& c : lines) {
        char line[32];
        NextDealLine(c.left, line, sizeof line);
        EXPECT_NE(std::strstr(line, c.line), nullptr) << c.left << " " << line;
    }
}

// A second mode on the same day marks that mode but does not lengthen the streak. On the next day
// the streak stands until that day's game is played.
TEST(DailyRecord, TheStreakCountsDaysInARow) {
    DailyRecord r;
    EXPECT_EQ(StreakOn(r, "2026-12-14"), 0);
    r = AfterDailyGame(r, "2026-12-14", 0);
    EXPECT_EQ(r.streak, 1);
    EXPECT_TRUE(PlayedOn(r, "2026-12-14", 0));
    EXPECT_FALSE(PlayedOn(r, "2026-12-14", 1));
    r = AfterDailyGame(r, "2026-12-14", 1);  // the other mode, the same day
    EXPECT_EQ(r.streak, 1);
    EXPECT_TRUE(PlayedOn(r, "2026-12-14", 1));
    EXPECT_EQ(StreakOn(r, "2026-12-15"), 1) << "yesterday's streak stands until today is over";
    EXPECT_FALSE(PlayedOn(r, "2026-12-15", 0)) << "a new day, a new deal";
    r = AfterDailyGame(r, "2026-12-15", 1);
    EXPECT_EQ(r.streak, 2);
    // A new day clears the played marks. After playing only mode 1 on the 15th, mode 0 is free
    // again.
    EXPECT_FALSE(r.played[0]);
    // The 31st comes after a gap of days, so the streak starts again at 1. The 1st of the new year
    // follows it, so the streak is 2 across the year's end.
    r = AfterDailyGame(r, "2026-12-31", 0);
    r = AfterDailyGame(r, "2027-01-01", 0);
    EXPECT_EQ(r.streak, 2) << "over the year's end";
    // The 2nd is skipped, so on the 3rd the old streak counts for nothing. The next game starts a
    // new streak at 1.
    EXPECT_EQ(StreakOn(r, "2027-01-03"), 0) << "a day missed";
    r = AfterDailyGame(r, "2027-01-03", 0);
    EXPECT_EQ(r.streak, 1);
}

TEST(DailyRecord, TheFileIsReadStrictly) {
    DailyRecord r;
    r = AfterDailyGame(r, "2026-12-13", 1);
    r = AfterDailyGame(r, "2026-12-14", 0);
    r = AfterDailyGame(r, "2026-12-14", 1);
    const std::string text = DailyRecordText(r);
    // The played modes are listed in ascending order, one space apart. Every line, the last
    // included, ends in a bare newline.
    EXPECT_EQ(text, "KVD1\nlast 2026-12-14\nstreak 2\nplayed 0 1\n");
    DailyRecord back;
    ASSERT_TRUE(ParseDailyRecord(text, back));
    EXPECT_EQ(DailyRecordText(back), text);

    // Refused, in order: empty; no final newline; anything after the record; another format tag; a
    // date that does not exist; a streak of zero, with a leading zero, negative, too large, or
    // beyond 64 bits; no modes; modes out of order, repeated, or out of range; and CRLF line ends.
    const char* bad[] = {
        "",
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed 0 1",            // cut short
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed 0 1\n\n",        // more after it
        "KVD2\nlast 2026-12-14\nstreak 2\nplayed 0\n",
        "KVD1\nlast 2026-02-30\nstreak 2\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak 0\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak 02\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak -2\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak 100000\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak 99999999999999999999\nplayed 0\n",
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed\n",
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed 1 0\n",
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed 0 0\n",
        "KVD1\nlast 2026-12-14\nstreak 2\nplayed 2\n",
        "KVD1\r\nlast 2026-12-14\r\nstreak 2\r\nplayed 0\r\n",
    };
    // out.streak is set beforehand so the test can check that a refused parse writes nothing.
    // Filling in part of the record and then failing would be caught here.
    for (const char* text : bad) {
        DailyRecord out;
        out.streak = 77;
        EXPECT_FALSE(ParseDailyRecord(text, out)) << text;
        EXPECT_EQ(out.streak, 77) << "left untouched: " << text;
    }
}

// The two keys differ only in their first byte. That is enough for a ticket carrying key's public
// key to be refused when the player holds other.
TEST(DailyAnswer, OnlyATicketForThisPlayerIsADeal) {
    PlayerKey key, other;
    key.ready = other.ready = true;
    key.publicKey[0] = 1;
    other.publicKey[0] = 2;
    Ticket t;
    t.issued = 5;
    std::strcpy(t.name, "ab");
    std::memcpy(t.key, key.publicKey, kPlayerKeyBytes);
    t.words[0] = 1;
    const std::string ticket = TicketText(t);
    // A 200 counts as a deal only if its body is a ticket for this name and key; one trailing
    // newline is allowed. 410 means today's deal is used. Other definite refusals mean there is no
    // deal. No answer, 429 or 503 leave the question open as Unknown.
    const struct {
        long status;
        std::string body;
        const PlayerKey* key;
        DailyStatus said;
    } cases[] = {
        {200, ticket, &key, DailyStatus::Offered},
        {200, ticket + "\n", &key, DailyStatus::Offered},
        {200, ticket, &other, DailyStatus::Absent},
        {200, "<html>not found</html>", &key, DailyStatus::Absent},
        {200, "", &key, DailyStatus::Absent},
        {410, "played\n", &key, DailyStatus::Played},
        {404, "no daily\n", &key, DailyStatus::Absent},
        {403, "banned\n", &key, DailyStatus::Absent},
        {400, "bad request\n", &key, DailyStatus::Absent},
        {0, "", &key, DailyStatus::Unknown},
        {429, "slow down\n", &key, DailyStatus::Unknown},
        {503, "", &key, DailyStatus::Unknown},
    };
    for (const auto& c : cases) {
        Ticket out;
        EXPECT_EQ(DailyStatusOf(c.status, c.body, "ab", *c.key, &out), c.said) << c.status << " " << c.body;
    }
    // The ticket names "ab", so asking as "cd" finds no deal. A null output ticket is accepted
    // here.
    EXPECT_EQ(DailyStatusOf(200, ticket, "cd", key, nullptr), DailyStatus::Absent) << "another name's";
}

TEST(DailyPlace, TheYouLineGivesPlaceTotalAndId) {
    // The total line comes first, then one tab-separated row per listed player. The "you" row
    // carries place, id, name, score and one last field.
    const std::string head = "total\t211\n1\tid1\tzed\t900\t0\n2\tid2\tamy\t800\t1\n";
    const struct {
        std::string answer;
        bool ok;
        // The failing cases fill only the answer and ok, so place, total and id keep these
        // defaults and are never compared.
        int place = 0, total = 0;
        const char* id = "";
    } cases[] = {
        {head + "you\t3\tA-z_9\ttester\t40\t1\n", true, 3, 211, "A-z_9"},
        {"total\t1\nyou\t1\tx\ttester\t-5\t0\n", true, 1, 1, "x"},
        {head, false},                                                   // not in the list
        {head + "you\t3\tA-z_9\tother\t40\t1\n", false},                 // another name
        {head + "you\t3\tA-z_9\ttester\t40\t1", false},                  // cut short
        {head + "you\t212\tA\ttester\t40\t1\n", false},                  // past the total
        {head + "you\t0\tA\ttester\t40\t1\n", false},
        {head + "you\t3\ta/b\ttester\t40\t1\n", false},                  // not an id
        {head + "you\t3\t\ttester\t40\t1\n", false},
        {head + "you\t3\t" + std::string(33, 'a') + "\ttester\t40\t1\n", false},
        {head + "you\t3\tA\ttester\t40\t1\textra\n", false},
        {head + "you\t3\tA\ttester\t40\n", false},
        {"total\tmany\nyou\t3\tA\ttester\t40\t1\n", false},
        {"3\tA\ttester\t40\t1\nyou\t3\tA\ttester\t40\t1\n", false},     // no total line
        {"", false},
    };
    for (const auto& c : cases) {
        ListPlace out;
        EXPECT_EQ(ParseListPlace(c.answer, "tester", out), c.ok) << c.answer;
        if (!c.ok) continue;
        EXPECT_EQ(out.place, c.place);
        EXPECT_EQ(out.total, c.total);
        EXPECT_EQ(out.id, c.id);
    }
    // The list query sends mode, list kind, date and name in that order.
    EXPECT_EQ(DailyListAddress("https://r.example", 1, "2026-12-14", "ab"),
              "https://r.example/product/qz41/lists.cgi?mode=1&list=daily&date=2026-12-14&name=ab");
    EXPECT_EQ(WatchAddress("https://r.example", "A-z_9"), "https://r.example/product/qz41/play/?watch=A-z_9");
}

// Percent-decoding for reading share addresses back. Each %XY becomes one byte, and '+' is left as
// it is. The address must hold only well-formed hex escapes, because std::stoi throws on anything
// else.
std::string Decoded(const std::string& url) {
    std::string out;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%' && i + 2 < url.size()) {
            out += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

TEST(DailyShare, TheDayModeScorePlaceAndAWatchLink) {
    const std::string watch = WatchAddress("https://r.example", "A-z_9");
    const std::string url = DailyShareAddress("2026-12-14", 1, 4321, 3, 211, watch, "https://r.example");
    // The fixed share prefix is 31 characters long, so the percent-encoded status text starts at
    // offset 31.
    ASSERT_EQ(url.rfind("http://twitter.com/home?status=", 0), 0u);
    // No space, newline or slash may follow the prefix. The whole status, the watch link's slashes
    // included, must be percent-encoded.
    EXPECT_EQ(url.find_first_of(" \n/", 31), std::string::npos) << "encoded whole: " << url;
    const std::string text = Decoded(url.substr(31));
    // Mode 1 is named "Respect" in the text. The date, score, place and total all appear in it.
    for (const char* piece : {"2026-12-14", "Respect", "4321", "3", "211"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;
    EXPECT_NE(text.find(" https://r.example/product/qz41/play/?watch=A-z_9 #qz41"), std::string::npos) << text;

    // Not placed yet: no place; a server on this computer: no link.
    const std::string unplaced = Decoded(DailyShareAddress("2026-12-14", 0, 50, 0, 0, "", "https://r.example").substr(31));
    EXPECT_NE(unplaced.find("Standard"), std::string::npos);
    EXPECT_EQ(unplaced.find("211"), std::string::npos);
    EXPECT_EQ(unplaced.find("http"), std::string::npos);
    // When the ranking server is on loopback, the watch link is left out but the tag is kept.
    const std::string local = Decoded(
        DailyShareAddress("2026-12-14", 0, 50, 3, 211, WatchAddress("http://127.0.0.1:8417", "x"), "http://127.0.0.1:8417")
            .substr(31));
    EXPECT_EQ(local.find("127.0.0.1"), std::string::npos) << local;
    EXPECT_NE(local.find("#qz41"), std::string::npos);
}

// The New Game page against a server whose answers the test scripts.
constexpr uint32_t DAILY_PICTURE = 0x70A030;

class DailyPage : public FrontFixture {
protected:
    EnglishTexts english;
    using Clock = std::chrono::steady_clock;

    // The daily picture is painted in one opaque colour so that DailyDrawn can spot it from a
    // single pixel. The calendar clock reads the fixture's now, so a test moves the date just by
    // assigning it.
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        test::WritePng("data/daily.png", 125, 39, 0xFF000000u | DAILY_PICTURE);
        SetCalendarClock([this] { return now; });
        // Every request goes to the test's own server on loopback.
        SetHttpSeam(nullptr);
    }
    // Tickets, daily state, the local record and the clock hook are all reset before the base
    // teardown, so no deal or record carries over into the next test.
    void TearDown() override {
        ResetTickets();
        ResetDaily();
        ForgetLocalDailyRecord();
        SetCalendarClock(nullptr);
        FrontFixture::TearDown();
    }
    // A daily ticket for this player, as the server deals it.
    std::string DailyTicket(uint32_t word) {
        Ticket t;
        t.id[0] = uint8_t(word);
        t.issued = uint64_t(now);
        std::strcpy(t.name, globals.playerName.c_str());
        std::memcpy(t.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes);
        t.words[0] = word;
        t.words[3] = 9;
        return TicketText(t) + "\n";
    }
    // The server is set after the title comes up and before the New Game page opens, so the page's
    // first daily request goes to it. The mouse is parked out of the way.
    void OpenStartPage(const std::string& server) {
        StartToTitle();
        settings.rankingServer = server;
        Mouse(10, 470);
        RunFrames(TITLE_INTRO_FRAMES + 1);
        Press(MidX(MenuEntryRect(0)), MidY(MenuEntryRect(0)), 1);
        RunFrames(1);
        ASSERT_EQ(globals.title->page, TITLE_START);
    }
    // Frames run until pred holds or the wall-clock limit passes. pred is checked once more at the
    // end, so success on the last frame still counts.
    template <class Pred>
    bool RunUntil(Pred pred, int seconds = 10) {
        const auto until = Clock::now() + std::chrono::seconds(seconds);
        while (!pred() && Clock::now() < until) RunFrames(1);
        return pred();
    }
    // Asked and answered, or given the time an answer would take.
    void WaitForAnswer(ScriptedServer& server) {
        ASSERT_TRUE(RunUntil([&] { return Asked(server) > 0; }));
        RunUntil([] { return DailyChoice(globals.game->mode) != DailyStatus::Unknown; }, 2);
        RunFrames(2);
    }
    static int Asked(ScriptedServer& server) {
        int n = 0;
        for (const std::string& t : server.Targets()) n += t.find(kDailyPath) != std::string::npos;
        return n;
    }
    // Only the RGB part of the pixel is compared, because the alpha byte is masked off.
    bool DailyDrawn() { return (harness::BackBufferPixel(140, 300) & 0xFFFFFF) == DAILY_PICTURE; }
    // The read starts 9 pixels per character left of DAILY_LINE_CENTRE_X, so it is centred on the
    // line.
    std::string DailyLine(int length) {
        return ReadText(int(DAILY_LINE_CENTRE_X) - 9 * length, int(DAILY_LINE_Y), length);
    }
    // Integer division rounds the middle of the rect down.
    static int MidX(const ButtonRect& r) { return (r.left + r.right) / 2; }
    static int MidY(const ButtonRect& r) { return (r.top + r.bottom) / 2; }

    // 23:00 UTC: the next deal in an hour.
    int64_t now = Day("2026-12-14") * 86400 + 23 * 3600;
};

TEST_F(DailyPage, OfferedItIsChosenByMouseAndDealsTheDaysWords) {
    ScriptedServer server([this](const std::string& target) -> ScriptedAnswer {
        if (target.find(kDailyPath) != std::string::npos) return {200, DailyTicket(0x5150)};
        return {404, "no tickets here\n"};
    });
    OpenStartPage(server.Url());
    // DailyTicket copies the player's public key, so the key must exist before the server answers.
    ASSERT_TRUE(CurrentPlayerKey().ready);
    WaitForAnswer(server);
    ASSERT_EQ(DailyChoice(0), DailyStatus::Offered);
    EXPECT_TRUE(DailyDrawn());
    EXPECT_EQ(DailyLine(12), "NEXT IN 1:00");
    for (const std::string& target : server.Targets()) {
        if (target.find(kDailyPath) == std::string::npos) continue;
        // Each daily request must begin with the path, mode 0, the name and the key, and must
        // carry a signature like a ticket request.
        EXPECT_EQ(target.rfind(std::string(kDailyPath) + "?mode=0&name=" + globals.playerName + "&key=", 0), 0u)
            << target;
        EXPECT_NE(target.find("&sig="), std::string::npos) << "signed as a ticket request";
    }

    // The fresh ticket comes in the background: frames go on meanwhile.
    Press(MidX(DAILY_BUTTON_RECT), MidY(DAILY_BUTTON_RECT), 1);
    EXPECT_TRUE(DailyGameWanted());
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    // Two requests: one to learn of the offer, and a fresh one when DAILY is pressed.
    EXPECT_EQ(Asked(server), 2) << "a fresh ticket at DAILY, the newest this key has";
    ASSERT_NE(CurrentGameTicket(), nullptr);
    Ticket dealt;
    // The dealt game must run on the server's own ticket, which is recognised by the word the
    // script put in it.
    ASSERT_TRUE(UnpackTicket(CurrentGameTicket(), kTicketBytes, dealt));
    EXPECT_EQ(dealt.words[0], 0x5150u);
    EXPECT_TRUE(CurrentDailyGame().daily);
    EXPECT_EQ(CurrentDailyGame().date, "2026-12-14");
    EXPECT_EQ(CurrentDailyGame().mode, 0);
}

TEST_F(DailyPage, KeysReachItBesideStart) {
    ScriptedServer server([this](const std::string& target) -> ScriptedAnswer {
        if (target.find(kDailyPath) != std::string::npos) return {200, DailyTicket(0x77)};
        return {404, ""};
    });
    OpenStartPage(server.Url());
    WaitForAnswer(server);
    ASSERT_EQ(DailyChoice(0), DailyStatus::Offered);
    // The cursor starts on START; Left is DAILY, Right back, and a press deals.
    auto tap = [this](int key) {
        Key(key, true);
        RunFrames(1);
        Key(key, false);
        RunFrames(1);
    };
    tap(KEY_LEFT);
    EXPECT_EQ(globals.title->startChoice, START_CHOICE_DAILY);
    tap(KEY_RIGHT);
    EXPECT_EQ(globals.title->startChoice, START_CHOICE_START);
    tap(KEY_LEFT);
    tap(KEY_RETURN);
    ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
    EXPECT_TRUE(CurrentDailyGame().daily);
}

TEST_F(DailyPage, PlayedTodaySaysSoAndDealsNothing) {
    // The server's word for one mode, this computer's record for the other.
    folder.Write(kDailyFileName, "KVD1\nlast 2026-12-14\nstreak 4\nplayed 1\n");
    // The server refuses mode 0 as already played but offers mode 1. The local record's "played 1"
    // must still mark mode 1 as played.
    ScriptedServer server([this](const std::string& target) -> ScriptedAnswer {
        if (target.find(kDailyPath) == std::string::npos) return {404, ""};
        if (target.find("mode=0") != std::string::npos) return {410, "played\n"};
        return {200, DailyTicket(3)};
    });
    OpenStartPage(server.Url());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Press(MidX(ModeOptionRect(mode)), MidY(ModeOptionRect(mode)), 1);
        WaitForAnswer(server);
        EXPECT_EQ(DailyChoice(mode), DailyStatus::Played);
        // The word PLAYED is read from 4 pixels left of the button's edge.
        EXPECT_EQ(ReadText(DAILY_BUTTON_RECT.left - 4, DAILY_BUTTON_RECT.top, 6), "PLAYED");
        EXPECT_EQ(DailyLine(12), "NEXT IN 1:00");
        const int asked = Asked(server);
        Press(MidX(DAILY_BUTTON_RECT), MidY(DAILY_BUTTON_RECT), 1);
        RunFrames(1);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        EXPECT_EQ(Asked(server), asked) << "nothing asked for a deal already used";
    }

    // At midnight the next deal comes: asked again, and offered.
    now = Day("2026-12-15") * 86400 + 5;
    // At five seconds past midnight the record is a day old, so mode 1 is asked for again and
    // offered.
    ASSERT_TRUE(RunUntil([] { return DailyChoice(1) == DailyStatus::Offered; }));
}

TEST_F(DailyPage, NotOfferedOfflineOrByAServerWithoutDailyDeals) {
    const ScriptedAnswer answers[] = {{404, "no daily\n"}, {200, "<html>hello</html>"}, {503, "busy\n"}};
    for (const ScriptedAnswer& answer : answers) {
        SCOPED_TRACE(answer.body);
        ScriptedServer server([&](const std::string& target) -> ScriptedAnswer {
            if (target.find(kDailyPath) != std::string::npos) return answer;
            return {404, ""};
        });
        // Each case gets a new server on a new address. After the first case the page stays open,
        // so the daily state is reset and the setting is pointed at the new server.
        if (globals.title == nullptr) {
            OpenStartPage(server.Url());
        } else {
            ResetDaily();
            settings.rankingServer = server.Url();
        }
        WaitForAnswer(server);
        EXPECT_NE(DailyChoice(0), DailyStatus::Offered);
        EXPECT_FALSE(DailyDrawn());
        EXPECT_EQ(DailyLine(12), "") << "no time line either";
        Press(MidX(DAILY_BUTTON_RECT), MidY(DAILY_BUTTON_RECT), 1);
        RunFrames(1);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        Key(KEY_LEFT, true);
        RunFrames(1);
        Key(KEY_LEFT, false);
        RunFrames(1);
        // With no offer, Left cannot move the cursor onto DAILY.
        EXPECT_NE(globals.title->startChoice, START_CHOICE_DAILY);
    }
    // No ranking server at all: nothing asked, nothing shown.
    ResetDaily();
    // An empty server setting leaves the status Unknown, because no request goes out.
    settings.rankingServer = "";
    RunFrames(30);
    EXPECT_EQ(DailyChoice(0), DailyStatus::Unknown);
    EXPECT_FALSE(DailyDrawn());
}

// A daily game played through: committed, registered, verified, placed.
class DailyGameOver : public RankedGame {
protected:
    // The browser and clipboard hooks are cleared along with the commitment and daily state, so
    // later tests use the real ones.
    void TearDown() override {
        ForgetCommitments();
        ResetDaily();
        ForgetLocalDailyRecord();
        SetBrowserSeam(nullptr);
        SetClipboardSeam(nullptr);
        RankedGame::TearDown();
    }
    // Same as the page's ticket, but issued at the shared clock's time and without a trailing
    // newline.
    std::string DailyTicket(uint32_t word) {
        Ticket t;
        t.id[0] = uint8_t(word);
        t.issued = uint64_t(clock.load());
        std::strcpy(t.name, globals.playerName.c_str());
        std::memcpy(t.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes);
        t.words[0] = word;
        return TicketText(t);
    }
    // Waits for a Respect-mode offer, then presses DAILY near its top edge. After the ready
    // frames, every cell is emptied and a fixed set of pieces is placed. One press at cell (8,9)
    // must then bring game over within the cleared-hold and end frames.
    void PlayDailyGame() {
        ASSERT_TRUE(RunUntil([] { return DailyChoice(MODE_RESPECT) == DailyStatus::Offered; }));
        Press((DAILY_BUTTON_RECT.left + DAILY_BUTTON_RECT.right) / 2, DAILY_BUTTON_RECT.top + 4, 1);
        ASSERT_TRUE(RunUntil([] { return globals.scene == SCENE_PLAY; }));
        ASSERT_TRUE(CurrentDailyGame().daily);
        RunFrames(READY_FRAMES + 5);
        CBlock& block = globals.game->block;
        for (Cell& cell : block.cells) cell = Cell{};
        const int pieces[][3] = {{2, 9, 6}, {14, 9, 6}, {8, 2, 6}, {8, 15, 6}, {0, 0, 1}, {17, 17, 2}};
        for (const auto& p : pieces) block.SetType(p[0], p[1], p[2]);
        Press(BOARD_LEFT + CELL_PIXELS * 8 + 12, BOARD_TOP + CELL_PIXELS * 9 + 12, 1);
        Mouse(10, 470);
        ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, CLEARED_HOLD_FRAMES + END_FRAMES + 8));
    }
    // Daily rows are 28 pixels apart. Each read starts 9 pixels per character, plus 3, left of the
    // headline's middle.
    std::string DailyLineAt(int k, int length) {
        return ReadText(GAMEOVER_HEADLINE_MIDDLE - 9 * length - 3, GAMEOVER_DAILY_Y + 28 * k, length);
    }
};

TEST_F(DailyGameOver, ThePlaceTheStreakAndAShareToWatchIt) {
    const int64_t day = Day("2026-12-14");
    // The clock is set to noon on the 14th.
    clock = day * 86400 + 12 * 3600;
    // Daily requests get a ticket whose word is the day number, and list requests place this
    // player 3rd of 211. Every other request gets "ok".
    getAnswer = [this](const std::string& url) {
        if (url.find(kDailyPath) != std::string::npos) return DailyTicket(uint32_t(clock.load() / 86400));
        if (url.find(kListsPath) != std::string::npos)
            return "total\t211\n1\tq\tzed\t900\t0\nyou\t3\tWatch_me-1\t" + globals.playerName + "\t40\t1\n";
        return std::string("ok");
    };
    std::vector<std::string> opened;
    // The browser hook records the share address instead of opening it, and the clipboard hook
    // always reports success.
    SetBrowserSeam([&](const std::string& url) { opened.push_back(url); });
    SetClipboardSeam([](const std::string&) { return true; });
    OpenStartPageWithTicket();
    ClickOn(ModeOptionRect(MODE_RESPECT));
    PlayDailyGame();
    ASSERT_TRUE(RunUntil([&] { return !PostsTo(kCommitPath).empty(); }));
    RunFrames(GAMEOVER_FADE_FRAMES + 2);
    EXPECT_EQ(DailyLineAt(0, 16), "DAILY 2026-12-14");
    EXPECT_EQ(DailyLineAt(2, 12), "1-DAY STREAK");
    // The place is only asked for once the registration is verified.
    EXPECT_TRUE(GetsTo(kListsPath).empty()) << "not placed before it is verified";
    // The local record is written at game over, with mode 1 as the mode played.
    EXPECT_EQ(folder.Read(kDailyFileName), "KVD1\nlast 2026-12-14\nstreak 1\nplayed 1\n");

    ClickOn(REGISTER_BUTTON_RECT);
    ASSERT_TRUE(RunUntil([&] { return globals.gameover->CurrentRegisterResult() == RegisterResult::Verified; }));
    // dailyPlaced turns true once the list answer is read. One more frame is needed to draw it.
    ASSERT_TRUE(RunUntil([&] { return globals.gameover->dailyPlaced; }));
    RunFrames(1);
    EXPECT_EQ(DailyLineAt(1, 9), "#3 of 211");
    const std::vector<std::string> lists = GetsTo(kListsPath);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_NE(lists[0].find("mode=1&list=daily&date=2026-12-14&name=" + globals.playerName), std::string::npos);

    ClickOn(SHARE_BUTTON_RECT);
    ASSERT_EQ(opened.size(), 1u);
    // The share text carries the day, the mode, the score, the place and a watch link built from
    // the test server and the listed id.
    const std::string text = Decoded(opened[0]);
    for (const char* piece : {"2026-12-14", "Respect", "40 points", "#3 of 211",
                              "http://ranking.test/product/qz41/play/?watch=Watch_me-1 #qz41"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece << " in " << text;

    // The next day's deal, played too: two days in a row.
    clock = (day + 1) * 86400 + 600;
    // A day later the same player plays the new deal. The streak becomes 2, and the place row
    // stays empty because nothing has placed this game yet.
    OpenStartPageWithTicket();
    ClickOn(ModeOptionRect(MODE_RESPECT));
    PlayDailyGame();
    RunFrames(GAMEOVER_FADE_FRAMES + 2);
    EXPECT_EQ(DailyLineAt(0, 16), "DAILY 2026-12-15");
    EXPECT_EQ(DailyLineAt(2, 12), "2-DAY STREAK");
    EXPECT_EQ(DailyLineAt(1, 9), "") << "the last game's place is not this one's";
}

}  // namespace
