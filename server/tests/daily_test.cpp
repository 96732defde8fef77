// The daily deal, the lists and the kept replays on the real server binary,
// on both stores: one deal a day and mode for every key, one game a key,
// verified daily games listed in order with each player's place, every
// verified game's replay handed out as posted and re-playing to its score,
// and the retention that keeps what the lists show.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "server/commit.h"
#include "server/daily.h"
#include "server/record.h"
#include "server/replay_endpoint.h"
#include "server/tests/backend.h"
#include "server/tests/ranked_games.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

// Splits a list answer into rows at newlines and each row into fields at tabs, so "total\t3\n"
// becomes {{"total", "3"}}.
std::vector<std::vector<std::string>> Lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// Each test gets a fresh database on its parameter's backend and a random 32-byte ticket secret.
// The secret is written to an owner-only file for the server, and a CTicketDesk is built from the
// same secret so the test can issue and check tickets the server will accept.
class DailySuite : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    std::string secretPath;
    std::string secret;
    std::unique_ptr<CTicketDesk> desk;

    void SetUp() override {
        // sodium_init must succeed before randombytes_buf fills the secret.
        ASSERT_GE(sodium_init(), 0);
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
        secret.assign(32, '\0');
        randombytes_buf(secret.data(), secret.size());
        secretPath = dir.File("ticket.secret");
        std::ofstream(secretPath, std::ios::binary) << secret;
        ASSERT_EQ(chmod(secretPath.c_str(), 0600), 0);
        desk = std::make_unique<CTicketDesk>(secret);
    }

    // Starts the server with --ticket-secret, which enables daily deals; the plain server in the
    // first test, started without it, answers 404 on the daily path.
    bool Start(CServerProcess& server) { return server.Start(database, {"--ticket-secret", secretPath}); }
};

// Appends the mode to the signed query that TicketQuery builds for DAILY_PATH at the current time.
std::string DailyQuery(const char* name, const Player& player, int mode) {
    return TicketQuery(name, player, NowSeconds(), DAILY_PATH) + "&mode=" + std::to_string(mode);
}

TEST_P(DailySuite, OneDealADayAndModeForEveryKeyAndOneGameAKey) {
    const Player ann, ben;
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    const int port = server.port;
    // Each daily answer must be 200, parse as a ticket, and verify under the test's own desk,
    // which shows the server signs with the same secret.
    auto dealt = [&](const char* name, const Player& player, int mode) {
        const Answer a = Get(port, DailyQuery(name, player, mode));
        Ticket ticket;
        EXPECT_EQ(a.status, 200) << a.body;
        EXPECT_TRUE(ParseTicketText(a.body, ticket)) << a.body;
        EXPECT_TRUE(desk->Authentic(ticket));
        return ticket;
    };
    // annAgain is asked after ben's request, so a matching id shows the ticket comes back for the
    // key rather than simply repeating the last one issued.
    const Ticket annToday = dealt("ann", ann, 0), benToday = dealt("ben", ben, 0), annAgain = dealt("ann", ann, 0);
    // The New Game page asks for the free deal and both modes' daily deals
    // at once: a daily deal is no choice among deals, so none of them voids
    // another.
    const Ticket annOther = dealt("ann", ann, 1);
    // Both the free ticket and the repeated daily ticket are then checked in the store: both still
    // live means neither request voided the other.
    const Answer free = Request(port, TicketQuery("ann", ann, NowSeconds()), "GET", "", "127.0.5.2");
    Ticket freeTicket;
    ASSERT_TRUE(ParseTicketText(free.body, freeTicket)) << free.body;
    {
        auto check = OpenForCheck(database);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->TicketIsLive(ann.pk, freeTicket.id, freeTicket.issued, freeTicket.issued + 80),
                  TicketLive::Live);
        EXPECT_EQ(check->TicketIsLive(ann.pk, annAgain.id, annAgain.issued, annAgain.issued + 80), TicketLive::Live);
    }
    // Its game committed, the day's ticket is played.
    const Ranked game = PlayTicket(annAgain, ann, 77u, 0);
    const Answer committed = PostTo(port, COMMIT_PATH, CommitBodyFor(game.Body()), "127.0.5.1");
    EXPECT_EQ(committed.status, 200) << committed.body;
    EXPECT_EQ(std::memcmp(annToday.words, benToday.words, sizeof annToday.words), 0) << "one deal for every key";
    EXPECT_NE(std::memcmp(annToday.id, benToday.id, kTicketIdBytes), 0) << "each key its own ticket";
    EXPECT_EQ(std::memcmp(annToday.id, annAgain.id, kTicketIdBytes), 0) << "asked again: the same ticket";
    EXPECT_EQ(std::memcmp(annToday.words, annAgain.words, sizeof annToday.words), 0);
    EXPECT_NE(std::memcmp(annToday.words, annOther.words, sizeof annToday.words), 0) << "the other mode's deal";
    EXPECT_NE(std::memcmp(annToday.id, annOther.id, kTicketIdBytes), 0);
    // Derived, not stored: any instance with the secret deals the same, and
    // the next day another.
    const CTicketDesk elsewhere(secret);
    // 24 * 3600 seconds later falls on the next UTC day, whose deal must differ.
    const std::string today = UtcDay(NowSeconds()), tomorrow = UtcDay(NowSeconds() + 24 * 3600);
    uint32_t words[4], next[4];
    elsewhere.DailyWords(today, 0, words);
    elsewhere.DailyWords(tomorrow, 0, next);
    EXPECT_EQ(std::memcmp(words, annToday.words, sizeof words), 0);
    EXPECT_NE(std::memcmp(words, next, sizeof words), 0) << "the next day's deal";

    // A key whose day-and-mode game is committed gets 410 "played" instead of a ticket.
    const Answer played = Get(port, DailyQuery("ann", ann, 0));
    EXPECT_EQ(played.status, 410);
    EXPECT_EQ(played.body, "played\n");
    EXPECT_EQ(Get(port, DailyQuery("ann", ann, 1)).status, 200) << "the other mode is another game";
    EXPECT_EQ(Get(port, DailyQuery("ben", ben, 0)).status, 200) << "another key's is its own";
    // Refused requests: no mode, an out-of-range mode, and a query with no signature all get 400.
    const struct {
        const char* name;
        std::string target;
        int status;
    } refused[] = {
        {"no mode", TicketQuery("ben", ben, NowSeconds(), DAILY_PATH), 400},
        {"mode 2", DailyQuery("ben", ben, 2), 400},
        {"unsigned", std::string(DAILY_PATH) + "?mode=0&name=ben", 400},
    };
    for (const auto& c : refused) EXPECT_EQ(Get(port, c.target).status, c.status) << c.name;
    const std::string metrics = Get(server.opsPort, "/metrics").body;
    // 6 counts the daily tickets dealt with 200: annToday, benToday, annAgain and annOther, then
    // the mode-1 and ben requests after the commit. The 410 and the refused requests are not
    // counted.
    EXPECT_NE(metrics.find("korvamoss_daily_tickets_total 6\n"), std::string::npos) << metrics;
    EXPECT_TRUE(WIFEXITED(server.Stop()));

    // The same database served without a ticket secret has no daily deal, so the path answers 404
    // "no daily".
    CServerProcess plain;
    ASSERT_TRUE(plain.Start(database)) << plain.Log();
    const Answer none = Get(plain.port, DailyQuery("ann", ann, 0));
    EXPECT_EQ(none.status, 404);
    EXPECT_EQ(none.body, "no daily\n");
    EXPECT_TRUE(WIFEXITED(plain.Stop()));
}

TEST_P(DailySuite, VerifiedDailyGamesAreListedInOrderAndTheirReplaysWatched) {
    const Player players[3];
    const char* names[3] = {"cy", "di", "ed"};
    // Dealt as daily.cgi deals, long enough ago for the games to have been
    // played since.
    const uint64_t now = NowSeconds(), issued = now - 100;
    const std::string today = UtcDay(now);
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    std::vector<Ranked> games;
    for (int k = 0; k < 3; ++k) {
        // Each ticket is issued by the test's desk and recorded with DealDaily, so the server
        // finds a mode-1 daily deal for it as if daily.cgi had dealt it.
        const Ticket ticket = desk->IssueDaily(names[k], players[k].pk, issued, today, 1);
        ASSERT_TRUE(check->DealDaily(ticket.id, today, 1, players[k].pk, UtcDay(now - 2 * 24 * 3600)));
        // Seeds 500, 501 and 502 give each player a different game.
        games.push_back(PlayTicket(ticket, players[k], 500u + uint32_t(k), 1));
    }
    // cy's ordinary ranked game: the verified list, not the daily one.
    games.push_back(PlayRanked(*desk, "cy", players[0], issued, 999u, 1));
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    const int port = server.port;
    std::map<std::string, Bytes> posted;  // by replay id
    for (size_t g = 0; g < games.size(); ++g) {
        // Every record is registered before its replay is posted, and each post comes from its own
        // address. The posted bodies are kept under the base64url ticket id, which is the id the
        // lists report.
        ASSERT_EQ(Register(port, games[g].record), 200);
        const Bytes body = games[g].Body();
        const Answer a = Post(port, body, "127.0.6." + std::to_string(g + 1));
        ASSERT_EQ(a.status, 200) << a.body << server.Log();
        posted[Base64UrlEncode(games[g].ticket.id, kTicketIdBytes)] = body;
    }

    // The day's list: best first, ties by verification order, with ids.
    const std::vector<std::vector<std::string>> daily =
        Lines(Get(port, std::string(LISTS_PATH) + "?mode=1&list=daily&date=" + today + "&name=di").body);
    // Five rows: the total, three entries and the "you" row for the asked name di.
    ASSERT_EQ(daily.size(), 5u);
    EXPECT_EQ(daily[0], (std::vector<std::string>{"total", "3"}));
    std::vector<const Ranked*> order = {&games[0], &games[1], &games[2]};
    // stable_sort keeps game order among equal scores; games were posted in that order, which
    // matches the list's tie rule of verification order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Ranked* a, const Ranked* b) { return a->game.score > b->game.score; });
    for (size_t k = 0; k < 3; ++k) {
        const std::vector<std::string> expected = {std::to_string(k + 1),
                                                   Base64UrlEncode(order[k]->ticket.id, kTicketIdBytes),
                                                   order[k]->ticket.name, std::to_string(order[k]->game.score), "0"};
        EXPECT_EQ(daily[k + 1], expected) << k;
    }
    size_t diPlace = 0;
    // diPlace is the 1-based place of games[1] in the sorted order.
    for (size_t k = 0; k < 3; ++k) diPlace = order[k] == &games[1] ? k + 1 : diPlace;
    EXPECT_EQ(daily[4][0], "you");
    EXPECT_EQ(daily[4][1], std::to_string(diPlace));
    EXPECT_EQ(daily[4][3], "di");

    // The verified list: each name's best, cy once.
    const std::vector<std::vector<std::string>> verified =
        Lines(Get(port, std::string(LISTS_PATH) + "?mode=1&list=verified").body);
    // Three names remain: cy has two verified games (daily and ranked) but appears once, with the
    // higher of the two scores.
    ASSERT_EQ(verified.size(), 4u);
    EXPECT_EQ(verified[0], (std::vector<std::string>{"total", "3"}));
    const int32_t cyBest = std::max(games[0].game.score, games[3].game.score);
    bool cySeen = false;
    for (size_t k = 1; k < verified.size(); ++k) {
        if (verified[k][2] != "cy") continue;
        EXPECT_FALSE(cySeen);
        cySeen = true;
        EXPECT_EQ(verified[k][3], std::to_string(cyBest));
    }
    EXPECT_TRUE(cySeen);
    // No daily games were played in mode 0, so its list is the total line alone.
    EXPECT_EQ(Get(port, std::string(LISTS_PATH) + "?mode=0&list=daily&date=" + today).body, "total\t0\n");
    EXPECT_EQ(Get(port, std::string(LISTS_PATH) + "?mode=1&list=verified&name=zed").body.find("you"),
              std::string::npos)
        << "a name not in the list has no place";

    // Every listed id is served: the body as posted, re-playing to its
    // listed score; cached for good, and gzipped for a client that takes it.
    for (size_t k = 1; k <= 3; ++k) {
        const std::string& id = daily[k][1];
        const Answer plain = Get(port, std::string(WATCH_PATH) + "?id=" + id);
        ASSERT_EQ(plain.status, 200) << id;
        // The served replay must be byte-for-byte the body that was posted.
        EXPECT_EQ(plain.body, AsText(posted[id]));
        EXPECT_EQ(plain.Header("content-type"), "application/octet-stream");
        EXPECT_EQ(plain.Header("cache-control"), "public, max-age=31536000, immutable");
        // Re-played with the game's rules, it reproduces its record.
        const ReplayPostAnswer replayed =
            HandleReplayPost(reinterpret_cast<const unsigned char*>(plain.body.data()), plain.body.size());
        EXPECT_TRUE(replayed.markVerified) << replayed.body;
        EXPECT_EQ(std::to_string(replayed.record.score), daily[k][3]);
        const Answer packed =
            Request(port, std::string(WATCH_PATH) + "?id=" + id, "GET", "Accept-Encoding: gzip, deflate\r\n");
        EXPECT_EQ(packed.Header("content-encoding"), "gzip");
        // The gzip answer unpacks to the plain body and carries the same etag, so one cached
        // validator covers both encodings.
        EXPECT_EQ(Gunzip(packed.body), plain.body);
        EXPECT_EQ(packed.Header("etag"), plain.Header("etag"));
        EXPECT_FALSE(plain.Header("etag").empty());
        const Answer same =
            Request(port, std::string(WATCH_PATH) + "?id=" + id, "GET", "If-None-Match: " + plain.Header("etag") + "\r\n");
        // Sending that etag back in If-None-Match gets 304 Not Modified.
        EXPECT_EQ(same.status, 304);
    }
    // A well-formed id with no replay gets 404. An empty id, an id containing '.', an id 33
    // characters long, or no id at all gets 400.
    const struct {
        const char* target;
        int status;
    } cases[] = {
        {"?id=AAAAAAAAAAAAAAAAAAAAAA", 404},
        {"?id=", 400},
        {"?id=a.b", 400},
        {"?id=123456789012345678901234567890123", 400},
        {"", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(port, std::string(WATCH_PATH) + c.target).status, c.status) << c.target;
    // A bad mode, an unknown list, a daily list without a date, an impossible or two-digit-year
    // date, a name with '-' and an empty name all get 400. A valid date with no games gets 200.
    const struct {
        const char* query;
        int status;
    } lists[] = {
        {"?mode=2&list=verified", 400},
        {"?mode=1&list=best", 400},
        {"?mode=1&list=daily", 400},
        {"?mode=1&list=daily&date=2026-02-30", 400},
        {"?mode=1&list=daily&date=26-12-14", 400},
        {"?mode=1&list=verified&name=a-b", 400},
        {"?mode=1&list=verified&name=", 400},
        {"?mode=1&list=daily&date=2026-02-28", 200},
    };
    for (const auto& c : lists) EXPECT_EQ(Get(port, std::string(LISTS_PATH) + c.query).status, c.status) << c.query;
    // The product page shows today's list (no play folder here: no links).
    const std::string page = Get(port, "/product/qz41/").body;
    // The page's heading for today's mode-1 list must be present, and after it the first row must
    // be the top player's name followed by &nbsp;.
    const size_t todays = page.find("<h3>" + today + ", Respect mode</h3>");
    ASSERT_NE(todays, std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td>1</td><td>" + std::string(order[0]->ticket.name) + "&nbsp;", todays), std::string::npos);
    EXPECT_EQ(page.find("?watch="), std::string::npos);
    const std::string metrics = Get(server.opsPort, "/metrics").body;
    EXPECT_NE(metrics.find("korvamoss_daily_games_verified_total 3\n"), std::string::npos) << metrics;
    // 9 is three served answers for each of the three ids: plain, gzip and 304. verified_total is
    // 3 because cy's ranked game is not a daily one.
    EXPECT_NE(metrics.find("korvamoss_replays_served_total 9\n"), std::string::npos) << metrics;

    // The operator's actions reach the lists: hidden, di leaves both; shown
    // again, di is back in the verified list (the daily entry stays gone);
    // banned, ed leaves both.
    auto listed = [&](const std::string& query) {
        std::string found;
        for (const std::vector<std::string>& line : Lines(Get(port, std::string(LISTS_PATH) + query).body)) {
            if (line.size() == 5) found += line[2] + " ";
        }
        return found;
    };
    const std::string dailyQuery = "?mode=1&list=daily&date=" + today, verifiedQuery = "?mode=1&list=verified";
    ASSERT_EQ(check->SetHidden("di", 0, true, "ops"), 1);
    EXPECT_EQ(listed(dailyQuery).find("di "), std::string::npos);
    EXPECT_EQ(listed(verifiedQuery).find("di "), std::string::npos);
    // With di hidden, the day's total drops from 3 to 2.
    EXPECT_EQ(Lines(Get(port, std::string(LISTS_PATH) + dailyQuery).body)[0][1], "2");
    ASSERT_EQ(check->SetHidden("di", 0, false, "ops"), 1);
    EXPECT_NE(listed(verifiedQuery).find("di "), std::string::npos);
    EXPECT_EQ(listed(dailyQuery).find("di "), std::string::npos);
    ASSERT_EQ(check->Ban("ed", "ops"), 1);
    // di's daily entry did not return when unhidden, so banning ed leaves cy alone.
    EXPECT_EQ(listed(dailyQuery), "cy ") << "cy alone is left of the day";
    EXPECT_EQ(listed(verifiedQuery).find("ed "), std::string::npos);
    EXPECT_NE(listed(verifiedQuery).find("cy "), std::string::npos);
    EXPECT_TRUE(WIFEXITED(server.Stop()));
}

// Past its days a kept replay goes, unless a list still shows it: the top
// hundred of its day's list, or a name's best.
TEST_P(DailySuite, RetentionKeepsEveryListsTopHundredAndEachNamesBest) {
    {
        auto store = OpenForCheck(database);  // the schema, made
        ASSERT_TRUE(store);
    }
    const int64_t now = int64_t(NowSeconds());
    std::string replays = "INSERT INTO kept_replays (id, name, mode, score, player_character, verified_at, body, gzip)"
                          " VALUES ";
    std::string games = "INSERT INTO daily_games (day, mode, public_key, name, score, player_character, seq, replay_id)"
                        " VALUES ";
    // Builds 105 rows for one day in mode 0. Entry k has score 1000 - k and seq k + 1, and its
    // replay has verified_at 0, so every one of these replays is past the 30 days.
    for (int k = 0; k < 105; ++k) {
        // Entry k: replay dk of name nk, place k + 1 of its day.
        char row[160];
        std::snprintf(row, sizeof row, "('d%d', 'n%d', 0, %d, 0, 0, 'x', ''), ", k, k, 1000 - k);
        replays += row;
        std::snprintf(row, sizeof row, "%s('2026-01-01', 0, 'k%d', 'n%d', %d, 0, %d, 'd%d')", k == 0 ? "" : ", ", k, k,
                      1000 - k, k + 1, k);
        games += row;
    }
    // x1 is old and in no list; x2 was verified now, so it is within its days.
    replays += "('x1', 'old', 1, 5, 0, 0, 'x', ''), ('x2', 'new', 1, 5, 0, " + std::to_string(now) + ", 'x', '')";
    ASSERT_TRUE(RawSql(database, replays));
    ASSERT_TRUE(RawSql(database, games));
    // n103, 104th of its day, has its best there.
    ASSERT_TRUE(RawSql(database, "INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id)"
                                 " VALUES (0, 'n103', 897, 0, 104, 'd103')"));
    const std::string out = dir.File("prune.txt");
    // prune-replays is run with 30 days. The 5 removed are d100, d101, d102, d104 and x1: d103
    // stays as n103's best, and x2 is recent.
    ASSERT_EQ(RunProcess({KORVA_ADMIN_BINARY, "--db", database, "prune-replays", "30"}, {}, out, 30000), 0);
    std::ifstream said(out);
    const std::string text((std::istreambuf_iterator<char>(said)), {});
    EXPECT_NE(text.find("5 kept replays"), std::string::npos) << text;
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    auto kept = [&](const std::string& id) {
        std::string body, gzip;
        return check->KeptReplay(id, body, gzip) == Stored::Yes;
    };
    auto entry = [](int k) {
        char id[16];
        std::snprintf(id, sizeof id, "d%d", k);
        return std::string(id);
    };
    for (int k = 0; k < 100; ++k) EXPECT_TRUE(kept(entry(k))) << k;
    for (int k : {100, 101, 102, 104}) EXPECT_FALSE(kept(entry(k))) << k;
    EXPECT_TRUE(kept("d103")) << "a name's best";
    EXPECT_FALSE(kept("x1")) << "old and in no list";
    EXPECT_TRUE(kept("x2")) << "within its days";
    // The list itself still reads whole.
    ListAnswer list;
    // Pruning removes replays, not list rows, so the day still totals 105 and n104, the last
    // entry, is at place 105.
    ASSERT_TRUE(check->ReadList(0, "2026-01-01", "n104", list));
    EXPECT_EQ(list.total, 105);
    EXPECT_EQ(list.own.place, 105);

    // A place below the top ten follows a name's best as it is raised:
    // v0 goes from last to first, and v1 is last of twelve.
    std::string best = "INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id) VALUES ";
    // v0 to v11 get scores 100 to 111 and seq 200 to 211, so v1, at 101, is second lowest: place
    // 11 of 12.
    for (int k = 0; k < 12; ++k) {
        char row[96];
        std::snprintf(row, sizeof row, "%s(1, 'v%d', %d, 0, %d, 'v%d')", k == 0 ? "" : ", ", k, 100 + k, 200 + k, k);
        best += row;
    }
    ASSERT_TRUE(RawSql(database, best));
    // An empty date reads mode 1's name's-best list, which these rows fill.
    ASSERT_TRUE(check->ReadList(1, "", "v1", list));
    EXPECT_EQ(list.own.place, 11);
    // Raising v0 to 300 moves it from twelfth to first, pushing v1 to twelfth. The top list still
    // holds ten rows, with v0 first.
    ASSERT_TRUE(RawSql(database, "UPDATE best_kept SET score = 300, seq = 300 WHERE mode = 1 AND name = 'v0'"));
    ASSERT_TRUE(check->ReadList(1, "", "v1", list));
    EXPECT_EQ(list.total, 12);
    EXPECT_EQ(list.own.place, 12);
    ASSERT_EQ(list.top.size(), 10u);
    EXPECT_EQ(list.top[0].name, "v0");
}

// ranking.cgi answers as it always has, byte for byte, whatever the lists
// hold: the answers written down in the fixture, with and without
// --verified-only.
TEST_P(DailySuite, RankingAnswerIsUnchanged) {
    struct Row {
        const char* name;
        int32_t score;
        int character;
        int mode;
        bool verified;
    };
    // In registration order: equal scores rank by it.
    const Row rows[] = {
        {"amy", 500, 0, 0, true}, {"bob", 700, 1, 0, true},  {"cat", 500, 1, 0, false}, {"amy", 650, 1, 0, false},
        {"dan", 100, 0, 0, false}, {"eve", 900, 0, 0, false}, {"fay", 300, 0, 0, false}, {"gus", 200, 1, 0, false},
        {"hal", 50, 0, 0, true},   {"ivy", 400, 0, 0, false}, {"jon", 10, 1, 0, false},  {"kim", 20, 0, 0, false},
        {"lee", 300, 0, 1, false}, {"max", 300, 1, 1, true},  {"ned", 5, 0, 1, false},
    };
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    // frames is increased for each row so no two records are the same.
    uint32_t frames = 5000;
    std::vector<ScoreRecord> verified;
    for (const Row& row : rows) {
        const Bytes record = ScoreRecordBytes(row.name, row.score, frames++, row.character, row.mode);
        ASSERT_EQ(Register(server.port, record), 200) << row.name;
        if (!row.verified) continue;
        ScoreRecord decoded;
        // Decoding the registered bytes back gives MarkVerified the same record the server stored.
        ASSERT_EQ(DecodeScoreRecord(Base64UrlEncode(record.data(), record.size()), decoded), RecordError::None);
        verified.push_back(decoded);
    }
    // The server is stopped before the store is opened directly to mark the verified rows.
    EXPECT_TRUE(WIFEXITED(server.Stop()));
    {
        auto check = OpenForCheck(database);
        ASSERT_TRUE(check);
        for (const ScoreRecord& record : verified) ASSERT_EQ(check->MarkVerified(record), MarkResult::Marked);
    }
    // A name in the lists alone, above everyone.
    ASSERT_TRUE(RawSql(database, "INSERT INTO best_kept (mode, name, score, player_character, seq, replay_id)"
                                 " VALUES (0, 'zz', 99999, 0, 1, 'r1'), (1, 'zz', 99999, 0, 2, 'r2')"));

    // Fixture lines starting "# " name a section, and the lines after it are joined with newlines
    // and no trailing newline. The four sections are two modes, each with and without
    // --verified-only.
    std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/server/tests/fixtures/ranking_answers.txt");
    std::map<std::string, std::string> expected;
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.rfind("# ", 0) == 0) {
            section = line.substr(2);
            continue;
        }
        std::string& answer = expected[section];
        answer += (answer.empty() ? "" : "\n") + line;
    }
    ASSERT_EQ(expected.size(), 4u);
    for (const bool strict : {false, true}) {
        CServerProcess again;
        ASSERT_TRUE(again.Start(database, strict ? std::vector<std::string>{"--verified-only"}
                                                 : std::vector<std::string>{}))
            << again.Log();
        for (const char* mode : {"0", "1"}) {
            const std::string query = std::string("ranking.cgi?mode=") + mode;
            const Answer a = Get(again.port, std::string("/product/qz41/") + query);
            EXPECT_EQ(a.status, 200);
            // A section key looks like "ranking.cgi?mode=0" or "verified-only ranking.cgi?mode=1".
            EXPECT_EQ(a.body, expected[(strict ? "verified-only " : "") + query]) << query;
            EXPECT_EQ(a.Header("content-type"), "text/plain; charset=utf-8");
            EXPECT_EQ(a.Header("cache-control"), "no-store");
        }
        EXPECT_TRUE(WIFEXITED(again.Stop()));
    }
}

// Each backend gets its own instantiation, named by BackendName. The Postgres tests fail in SetUp
// when FreshDatabase returns an empty location.
INSTANTIATE_TEST_SUITE_P(Sqlite, DailySuite, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, DailySuite, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
