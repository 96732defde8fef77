// replay.cgi on the real server binary, on both stores: games without a
// ticket are never verified, and what the route takes is bounded before a
// byte of body is read.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "play/replay.h"
#include "server/record.h"
#include "server/tests/backend.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"
#include "tests/rules/headless_player.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string Base64Url(const Bytes& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (size_t at = 0; at + 2 < bytes.size(); at += 3) {
        uint32_t v = uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(digits[(v >> shift) & 63u]);
    }
    return text;
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One game as the client sends it: the record (registered with register.cgi)
// and the body (record + replay) for replay.cgi.
struct Sent {
    HeadlessGame game;
    Bytes record;
    ScoreRecord decoded;
    Bytes Body(const Bytes& replay) const {
        Bytes body = record;
        body.insert(body.end(), replay.begin(), replay.end());
        return body;
    }
    Bytes Body() const { return Body(game.replay); }
};

Sent Play(const char* name, uint32_t seed, int mode, int character, int recordMode) {
    Sent s;
    s.game = PlayHeadless(seed, mode, character);
    s.record = ScoreRecordBytes(name, s.game.score, 5000u + uint32_t(s.game.frames), character, recordMode);
    EXPECT_EQ(DecodeScoreRecord(Base64Url(s.record), s.decoded), RecordError::None);
    return s;
}

Bytes Reencoded(const Bytes& replay, void (*edit)(Replay&)) {
    Replay r;
    EXPECT_EQ(DecodeReplay(replay.data(), replay.size(), r), ReplayError::None);
    edit(r);
    Bytes out;
    EncodeReplay(r, out);
    return out;
}

Answer Post(int port, const std::string& target, const std::string& body, const char* source,
            const std::string& extraHeaders = "") {
    int fd = ConnectLoopback(port, source);
    if (fd < 0) return Answer{};
    std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders;
    if (extraHeaders.find("Transfer-Encoding") == std::string::npos) {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    SendAll(fd, request);
    Answer a = ReadAnswer(fd);
    close(fd);
    return a;
}

int Register(int port, const Bytes& record) {
    return Request(port, "/product/qz41/register.cgi?data=" + Base64Url(record)).status;
}

std::string Ranking(int port, int mode) {
    Answer a = Get(port, "/product/qz41/ranking.cgi?mode=" + std::to_string(mode));
    EXPECT_EQ(a.status, 200);
    return a.body;
}

const char kReplayPath[] = "/product/qz41/replay.cgi";

class ReplaySuite : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    void SetUp() override {
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
    }
};

// Games dealt by the client's own clock (format 1, no ticket) are never
// verified, honest or not; the tampered ones are refused as well, and
// nothing they send changes a list. Ranked games: ranked_replay_test.cpp.
TEST_P(ReplaySuite, UnrankedReplaysAreNeverVerified) {
    const Sent alice = Play("alice", 31337u, 1, 1, 1);
    const Sent standard = Play("carol", 777u, 0, 0, 1);   // a Standard game registered as Respect
    const Sent stranger = Play("bob", 99u, 1, 0, 1);      // never registered

    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    const int port = server.port;
    for (const Bytes* record : {&alice.record, &standard.record}) {
        ASSERT_EQ(Register(port, *record), 200);
    }
    const std::string before[] = {Ranking(port, 0), Ranking(port, 1)};

    Bytes editedScore = alice.Body();
    editedScore[8] = static_cast<unsigned char>(editedScore[8] + 10);
    struct Case {
        const char* name;
        Bytes body;
    };
    const Case sent[] = {
        {"honest", alice.Body()},
        {"edited score", editedScore},
        {"cut frames", alice.Body(Bytes(alice.game.replay.begin(), alice.game.replay.end() - 9))},
        {"another deal", alice.Body(Reencoded(alice.game.replay, [](Replay& r) { r.randomWords[0] ^= 0x5a5a5a5au; }))},
        {"Standard game registered as Respect", standard.Body()},
        {"never registered", stranger.Body()},
        {"record alone", alice.record},
    };
    // Each from its own address, so the replay budget is not what answers.
    int source = 10;
    for (const Case& c : sent) {
        const std::string from = "127.0.0." + std::to_string(source++);
        EXPECT_EQ(Post(port, kReplayPath, AsText(c.body), from.c_str()).status, 400) << c.name;
    }
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->IsVerified(alice.decoded));
    EXPECT_EQ(check->Contains(stranger.decoded), Stored::No);
    EXPECT_EQ(check->Count(), 2);
    EXPECT_EQ(Ranking(port, 0), before[0]);
    EXPECT_EQ(Ranking(port, 1), before[1]);
    EXPECT_EQ(Get(port, "/product/qz41/").body.find("title=\"verified by replay\""), std::string::npos);
    EXPECT_TRUE(WIFEXITED(server.Stop()));

    CServerProcess strict;
    ASSERT_TRUE(strict.Start(database, {"--verified-only"})) << strict.Log();
    EXPECT_EQ(Ranking(strict.port, 1), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_TRUE(WIFEXITED(strict.Stop()));
}

// What the route takes and refuses, decided before the body is read.
TEST_P(ReplaySuite, OnlyReplayTakesAPostAndOnlyWithinItsLimits) {
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    const int port = server.port;

    const std::string small(100, 'x');
    for (const char* path : {"/product/qz41/ranking.cgi?mode=0", "/product/qz41/register.cgi", "/product/qz41/",
                             "/healthz", "/metrics", "/nowhere"}) {
        EXPECT_EQ(Post(port, path, small, "127.0.0.40").status, 405) << path;
    }
    Answer get = Request(port, kReplayPath);
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.Header("allow"), "POST");

    const std::string big(17 * 1024, 'x');
    EXPECT_EQ(Post(port, kReplayPath, big, "127.0.0.41").status, 413);
    // A chunked body gives no length: it is cut where it passes 16 KiB (the
    // connection closes; an answer cannot be sent mid-body) and never
    // reaches the verifier.
    std::string chunked;
    for (int i = 0; i < 17; ++i) chunked += "400\r\n" + std::string(1024, 'x') + "\r\n";
    chunked += "0\r\n\r\n";
    Answer cut = Post(port, kReplayPath, chunked, "127.0.0.42", "Transfer-Encoding: chunked\r\n");
    EXPECT_TRUE(cut.status == 413 || cut.status == -1) << cut.status;
    // A short chunked body is read whole and judged.
    EXPECT_EQ(Post(port, kReplayPath, "5\r\nhello\r\n0\r\n\r\n", "127.0.0.42", "Transfer-Encoding: chunked\r\n").status,
              400);

    // Each address has a budget of replays: ten at once, then one a second.
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
        Answer a = Post(port, kReplayPath, small, "127.0.0.43");
        EXPECT_TRUE(a.status == 400 || a.status == 429) << a.status;
        refused += a.status == 429;
    }
    EXPECT_GE(refused, 1);
    EXPECT_EQ(Post(port, kReplayPath, small, "127.0.0.44").status, 400);
    EXPECT_EQ(OpenForCheck(database)->Count(), 0);
    EXPECT_TRUE(WIFEXITED(server.Stop()));
}

// A database made before replays existed: the first start adds the flag
// (every old record unverified), later starts leave it as it is.
TEST(PostgresMigration, OldDatabaseGainsTheVerifiedFlagOnce) {
    TempDir dir;
    const std::string uri = FreshDatabase(Backend::Postgres, dir);
    ASSERT_FALSE(uri.empty());
    PGconn* old = PQconnectdb(uri.c_str());
    ASSERT_EQ(PQstatus(old), CONNECTION_OK) << PQerrorMessage(old);
    PGresult* made = PQexec(old,
                            "CREATE TABLE korva_schema (version integer NOT NULL);"
                            "INSERT INTO korva_schema VALUES (1);"
                            "CREATE TABLE scores (id bigserial PRIMARY KEY, name text NOT NULL,"
                            " mode smallint NOT NULL, score integer NOT NULL, frame_count bigint NOT NULL,"
                            " player_character smallint NOT NULL, UNIQUE (name, mode, score, frame_count));"
                            "CREATE TABLE best (mode smallint NOT NULL, name text NOT NULL, score integer NOT NULL,"
                            " player_character smallint NOT NULL, score_id bigint NOT NULL REFERENCES scores(id),"
                            " PRIMARY KEY (mode, name));"
                            "INSERT INTO scores VALUES (1, 'ab', 0, 10, 1, 0);"
                            "INSERT INTO best VALUES (0, 'ab', 10, 0, 1);");
    EXPECT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(old);
    PQclear(made);
    PQfinish(old);

    ScoreRecord ab;
    std::memcpy(ab.name, "ab", 2);
    ab.score = 10;
    ab.frameCount = 1;
    for (int open = 0; open < 2; ++open) {
        auto store = OpenForCheck(uri);
        ASSERT_TRUE(store) << "open " << open;
        RankingList list;
        ASSERT_TRUE(store->Top(0, list)) << store->LastError();
        ASSERT_EQ(list.count, 1);
        EXPECT_EQ(list.rows[0].verified, open == 1);
        if (open == 0) {
            EXPECT_EQ(store->MarkVerified(ab), MarkResult::Marked);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ReplaySuite, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, ReplaySuite, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
