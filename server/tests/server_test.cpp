// The real server binary on a loopback port, spoken to over HTTP. The
// ServerSuite tests run once on SQLite and once on PostgreSQL and must see
// the very same bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/record.h"
#include "server/tests/backend.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

const char kEmptyList[] = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";

std::string Ranking(int port, int mode) {
    Answer a = Get(port, "/product/qz41/ranking.cgi?mode=" + std::to_string(mode));
    EXPECT_EQ(a.status, 200);
    return a.body;
}

int Register(int port, const std::string& data, const char* source = nullptr) {
    return Request(port, "/product/qz41/register.cgi?data=" + data, "GET", "", source).status;
}

bool ExitedWith(int status, int code) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Records (URL-safe Base64 of the 18 bytes) used below:
const char kAb1234Pellar0[] = "YWIAAAAAAADSBAAAZAAAAAEA";  // ab, 1234, frame 100, Pellar, Standard
const char kAb4030Pellar0[] = "YWIAAAAAAAC-DwAAZAAAAAEA";  // ab, 4030, frame 100, Pellar, Standard
const char kQMaxPellar1[] = "UQAAAAAAAAD___9_BwAAAAEB";    // Q, 2147483647, frame 7, Pellar, Respect
const char kLongName0[] = "YWJjZGVmZ2gFAAAAZAAAAAAA";      // abcdefgh, 5, frame 100, Ivo, Standard

class ServerSuite : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    void SetUp() override {
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
    }
};

TEST_P(ServerSuite, RegistersRanksRefusesAndPersists) {
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    int port = server.port;

    Answer empty = Get(port, "/product/qz41/ranking.cgi?mode=0");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, kEmptyList);
    EXPECT_EQ(empty.Header("content-type").rfind("text/plain", 0), 0u);
    EXPECT_EQ(empty.Header("x-content-type-options"), "nosniff");

    EXPECT_EQ(Register(port, kAb1234Pellar0), 200);
    EXPECT_EQ(Register(port, kLongName0), 200);
    EXPECT_EQ(Register(port, kQMaxPellar1), 200);
    EXPECT_EQ(Register(port, kAb1234Pellar0), 200);  // repeat: answered, stored once
    EXPECT_EQ(Register(port, kAb4030Pellar0), 200);  // ab improves

    const std::string refused[] = {
        "/product/qz41/register.cgi",
        "/product/qz41/register.cgi?data=",
        "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAE",      // 23 characters
        "/product/qz41/register.cgi?data=YWIAAAAAAAD%2FDwAAZAAAAAEA",  // standard alphabet
        "/product/qz41/register.cgi?data=YWIAAAAAAAD_____ZAAAAAEA",    // negative score
        "/product/qz41/register.cgi?data=YWIAAAAAAAAFAAAAZAAAAAIA",    // character 2
        "/product/qz41/register.cgi?data=YS1iAAAAAAAFAAAAZAAAAAAA",    // name "a-b"
        "/product/qz41/register.cgi?data=YWIAAAAAAAAFAAAAZAAAAAAC",    // mode 2
        "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAAA&data=bmV3AAAAAAAFAAAAZAAAAAAA",
        "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAAA&data=YWIAAAAAAADSBAAAZAAAAAEA",
        "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAAA=",
        "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAAA=A",
        "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAA%41",
        "/product/qz41/ranking.cgi",
        "/product/qz41/ranking.cgi?mode=2",
        "/product/qz41/ranking.cgi?mode=-1",
        "/product/qz41/ranking.cgi?mode=00",
        "/product/qz41/ranking.cgi?mode=0&mode=1",
        "/product/qz41/ranking.cgi?mode=%27%20OR%201=1",
        "/product/qz41/ranking.cgi?mode=1=1",
        "/product/qz41/ranking.cgi?mode",
        "/product/qz41/ranking.cgi?mode=%30",
    };
    for (const std::string& target : refused) {
        EXPECT_EQ(Get(port, target).status, 400) << target;
    }

    const std::string standard = "1,ab,4030,1\n2,abcdefgh,5,0\n3\n4\n5\n6\n7\n8\n9\n10";
    const std::string respect = "1,Q,2147483647,1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    EXPECT_EQ(Ranking(port, 0), standard);
    EXPECT_EQ(Ranking(port, 1), respect);
    // Other query parameters are no business of ours.
    EXPECT_EQ(Get(port, "/product/qz41/ranking.cgi?t=99&mode=1").body, respect);

    Answer page = Get(port, "/product/qz41/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.Header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.Header("x-content-type-options"), "nosniff");
    EXPECT_NE(page.Header("content-security-policy").find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.body.find("<td>abcdefgh</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<td>2147483647</td>"), std::string::npos);
    // The page's short addresses lead to it.
    for (const char* path : {"/", "/product/qz41"}) {
        Answer moved = Get(port, path);
        EXPECT_EQ(moved.status, 301) << path;
        EXPECT_EQ(moved.Header("location"), "/product/qz41/") << path;
    }

    // HEAD answers as GET would and stores nothing, nor spends the budget.
    ScoreRecord probe;
    std::memcpy(probe.name, "head", 4);
    probe.score = 777;
    probe.frameCount = 5;
    const std::string headTarget = "/product/qz41/register.cgi?data=" + EncodeScoreRecord(probe);
    Answer head = Request(port, headTarget, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(Request(port, "/product/qz41/register.cgi?data=YWIAAAAAAAD_____ZAAAAAEA", "HEAD").status, 400);
    EXPECT_EQ(Ranking(port, 0), standard);
    EXPECT_EQ(OpenForCheck(database)->Contains(probe), Stored::No);
    // A banned name is refused and stays out of the lists.
    ASSERT_EQ(OpenForCheck(database)->Ban("head", "test"), 1);
    EXPECT_EQ(Get(port, headTarget).status, 403);
    EXPECT_EQ(OpenForCheck(database)->Contains(probe), Stored::No);

    EXPECT_TRUE(ExitedWith(server.Stop(), 0));

    // A restart on the same database serves the same lists and still knows
    // which records it has.
    CServerProcess again;
    ASSERT_TRUE(again.Start(database));
    EXPECT_EQ(Ranking(again.port, 0), standard);
    EXPECT_EQ(Ranking(again.port, 1), respect);
    EXPECT_EQ(Register(again.port, kAb1234Pellar0), 200);
    EXPECT_EQ(Ranking(again.port, 0), standard);
    EXPECT_TRUE(ExitedWith(again.Stop(), 0));
}

// Ties, the ten-place cut and one entry per name, as the game reads them.
TEST_P(ServerSuite, OrdersTiesByRegistrationAndKeepsTen) {
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    auto record = [](const std::string& name, int32_t score, uint32_t frames, int character, int mode) {
        ScoreRecord r;
        name.copy(r.name, PLAYER_NAME_MAX);
        r.score = score;
        r.frameCount = frames;
        r.character = uint8_t(character);
        r.mode = uint8_t(mode);
        return EncodeScoreRecord(r);
    };
    // Registration order matters for ties, so each from its own address
    // (the per-address budget is 10 at once).
    const std::string sent[] = {
        record("ab", 500, 10, 0, 0),  record("cd", 900, 11, 1, 0),  record("ab", 1200, 12, 1, 0),
        record("ab", 700, 13, 0, 0),  record("ef", 900, 14, 0, 0),  record("gh", 1200, 15, 0, 0),
        record("cd", 900, 16, 0, 0),  record("AB", 100, 17, 0, 0),  record("zz", 99999, 18, 1, 1),
    };
    for (const std::string& data : sent) ASSERT_EQ(Register(server.port, data, "127.0.0.2"), 200);
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(Register(server.port, record(std::string("p") + std::to_string(i), 10 * i, uint32_t(i), i % 2, 1), "127.0.0.3"),
                  i < 10 ? 200 : 429);
    }
    EXPECT_EQ(Ranking(server.port, 0), "1,ab,1200,1\n2,gh,1200,0\n3,cd,900,1\n4,ef,900,0\n5,AB,100,0\n6\n7\n8\n9\n10");
    EXPECT_EQ(Ranking(server.port, 1),
              "1,zz,99999,1\n2,p9,90,1\n3,p8,80,0\n4,p7,70,1\n5,p6,60,0\n6,p5,50,1\n7,p4,40,0\n8,p3,30,1\n"
              "9,p2,20,0\n10,p1,10,1");
}

TEST_P(ServerSuite, SigtermFinishesTheRequestInFlight) {
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();

    int fd = ConnectLoopback(server.port);
    ASSERT_GE(fd, 0);
    // A first answer on this connection proves the server holds it.
    ASSERT_TRUE(SendAll(fd, "GET /product/qz41/ranking.cgi?mode=0 HTTP/1.1\r\nHost: x\r\n\r\n"));
    Answer first = ReadAnswer(fd);
    ASSERT_EQ(first.status, 200);

    // Half of the next request is on the wire when the stop signal arrives.
    ASSERT_TRUE(SendAll(fd, "GET /product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA HTTP/1.1\r\nHost: x\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(server.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // No new connection is taken while it drains.
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").status, -1);
    ASSERT_TRUE(SendAll(fd, "\r\n"));

    Answer reply = ReadAnswer(fd);
    close(fd);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "ok");
    EXPECT_EQ(reply.Header("connection"), "close");
    EXPECT_TRUE(ExitedWith(server.Stop(), 0));

    // And the record it answered "ok" for was kept.
    CServerProcess again;
    ASSERT_TRUE(again.Start(database));
    EXPECT_EQ(Ranking(again.port, 0), "1,ab,1234,1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
}

// Registrations from many clients; the server is killed outright in the
// middle. Every registration that was answered 200 must be stored.
TEST_P(ServerSuite, KillNineLosesNoAnsweredRegistration) {
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    constexpr int kClients = 8;
    constexpr int kPerClient = 400;
    std::mutex lock;
    std::vector<ScoreRecord> answered;
    std::atomic<int> failed{0};
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kPerClient; ++i) {
                ScoreRecord r;
                std::snprintf(r.name, sizeof r.name, "k%dn%d", t, i);
                r.score = i;
                r.frameCount = uint32_t(t * 100000 + i);
                r.mode = uint8_t(i % 2);
                // A fresh source address every 10 records keeps clear of
                // the per-address registration budget.
                int n = t * kPerClient + i;
                std::string source = "127.1." + std::to_string(n / 10 / 250) + "." + std::to_string(n / 10 % 250 + 1);
                int status = Register(server.port, EncodeScoreRecord(r), source.c_str());
                if (status == 200) {
                    std::lock_guard<std::mutex> guard(lock);
                    answered.push_back(r);
                } else {
                    ++failed;
                }
            }
        });
    }
    // Kill once a good number are through, while the rest are in flight.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (answered.size() >= 200) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.Kill();
    for (std::thread& c : clients) c.join();
    ASSERT_GE(answered.size(), 200u);
    EXPECT_GT(failed.load(), 0) << "the kill came after the load";

    auto store = OpenForCheck(database);
    ASSERT_TRUE(store);
    int missing = 0;
    for (const ScoreRecord& r : answered) {
        if (store->Contains(r) != Stored::Yes) ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << answered.size() << " answered";
    EXPECT_GE(store->Count(), int64_t(answered.size()));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ServerSuite, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, ServerSuite, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

TEST(ServerProcess, CommandLine) {
    TempDir dir;
    std::string out = dir.File("out.txt");
    EXPECT_TRUE(ExitedWith(RunProcess({KORVA_SERVER_BINARY, "--help"}, {}, out, 5000), 0));
    EXPECT_NE(ReadFile(out).find("--db PATH"), std::string::npos);

    const std::vector<std::string> bad[] = {
        {KORVA_SERVER_BINARY, "--port", "70000"},
        {KORVA_SERVER_BINARY, "--port", "12ab"},
        {KORVA_SERVER_BINARY, "--port"},
        {KORVA_SERVER_BINARY, "--db="},
        {KORVA_SERVER_BINARY, "--verbose"},
        {KORVA_SERVER_BINARY, "--trust-proxy", "nginx.example"},
        {KORVA_SERVER_BINARY, "--threads", "0"},
        {KORVA_SERVER_BINARY, "--access-log", "maybe"},
    };
    for (const auto& argv : bad) {
        EXPECT_TRUE(ExitedWith(RunProcess(argv, {}, out, 5000), 2)) << argv.back();
    }

    // A port that is taken, a database that cannot be created and a
    // PostgreSQL nobody listens on are errors; the password stays out of
    // the message.
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db")));
    std::string port = std::to_string(server.port);
    EXPECT_TRUE(ExitedWith(
        RunProcess({KORVA_SERVER_BINARY, "--port", port, "--db", dir.File("other.db")}, {}, out, 5000), 1));
    EXPECT_TRUE(ExitedWith(RunProcess({KORVA_SERVER_BINARY, "--port=0", "--db", dir.File("no/such/dir.db")}, {},
                                      out, 5000),
                           1));
    std::string nobody = "postgresql://ranker:s3cret@127.0.0.1:" + std::to_string(PickFreePort()) + "/ranking";
    EXPECT_TRUE(ExitedWith(RunProcess({KORVA_SERVER_BINARY, "--port=0", "--db", nobody}, {}, out, 10000), 1));
    std::string message = ReadFile(out);
    EXPECT_NE(message.find("ranker:***@127.0.0.1"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cret"), std::string::npos) << message;
    EXPECT_TRUE(ExitedWith(server.Stop(), 0));
}

// scripts/with-ranking-server around a small shell command that talks to
// the port it was given.
TEST(WithRankingServer, StartsServesAndStopsAroundTheCommand) {
    TempDir dir;
    int port = PickFreePort();
    ASSERT_GT(port, 0);
    std::string db = dir.File("game.db");
    std::string seen = dir.File("seen.txt");
    std::string script = std::string(KORVA_SOURCE_DIR) + "/scripts/with-ranking-server";
    std::string command =
        "exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port) +
        " && printf 'GET /product/qz41/ranking.cgi?mode=1 HTTP/1.0\\r\\n\\r\\n' >&3 && cat <&3 > " + seen +
        "; exit 7";
    int status = RunProcess({script, "/bin/bash", "-c", command},
                            {"KORVA_SERVER=" KORVA_SERVER_BINARY, "KORVA_RANKING_PORT=" + std::to_string(port),
                             "KORVA_RANKING_DB=" + db},
                            dir.File("out.txt"), 20000);
    EXPECT_TRUE(ExitedWith(status, 7)) << ReadFile(dir.File("out.txt"));
    std::string reply = ReadFile(seen);
    EXPECT_NE(reply.find("\r\n\r\n1\n2\n"), std::string::npos) << reply;
    EXPECT_TRUE(std::filesystem::exists(db));
    EXPECT_FALSE(PortAnswers(port));
}

TEST(WithRankingServer, LeavesARunningServerAlone) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("running.db")));
    std::string port = std::to_string(server.port);
    std::string script = std::string(KORVA_SOURCE_DIR) + "/scripts/with-ranking-server";
    std::string command = "exec 3<>/dev/tcp/127.0.0.1/" + port +
                          " && printf 'GET /product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA "
                          "HTTP/1.0\\r\\n\\r\\n' >&3 && cat <&3 >/dev/null";
    int status = RunProcess({script, "/bin/bash", "-c", command},
                            {"KORVA_SERVER=" KORVA_SERVER_BINARY, "KORVA_RANKING_PORT=" + port,
                             "KORVA_RANKING_DB=" + dir.File("unused.db")},
                            dir.File("out.txt"), 20000);
    EXPECT_TRUE(ExitedWith(status, 0)) << ReadFile(dir.File("out.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("unused.db")));
    EXPECT_EQ(Ranking(server.port, 0), "1,ab,1234,1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_TRUE(ExitedWith(server.Stop(), 0));
}

}  // namespace
