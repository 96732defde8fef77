// What an operator sees: the access log, /healthz, /metrics, and how a
// full disk is answered.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "server/record.h"
#include "server/tests/backend.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

TEST(Operations, AccessLogHealthAndMetrics) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"))) << server.Log();
    int port = server.port;
    EXPECT_EQ(Get(port, "/product/qz41/ranking.cgi?mode=0&secret=abc").status, 200);
    EXPECT_EQ(Get(port, "/product/qz41/ranking.cgi?mode=7").status, 400);
    EXPECT_EQ(Get(port, "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA").status, 200);
    EXPECT_EQ(Request(port, "/product/qz41/register.cgi", "POST", "Content-Length: 3\r\n").status, 405);
    EXPECT_EQ(Get(port, "/a%0Ab%20c").status, 404);
    Answer health = Get(port, "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");

    Answer metrics = Get(port, "/metrics");
    EXPECT_EQ(metrics.status, 200);
    EXPECT_EQ(metrics.Header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    for (const char* expected : {
             "korvamoss_requests_total{route=\"ranking\",status=\"200\"} 1\n",
             "korvamoss_requests_total{route=\"ranking\",status=\"400\"} 1\n",
             "korvamoss_requests_total{route=\"register\",status=\"200\"} 1\n",
             "korvamoss_requests_total{route=\"register\",status=\"405\"} 1\n",
             "korvamoss_requests_total{route=\"other\",status=\"404\"} 1\n",
             "korvamoss_requests_total{route=\"healthz\",status=\"200\"} 1\n",
             "korvamoss_request_duration_seconds_bucket{route=\"ranking\",status=\"200\",le=\"+Inf\"} 1\n",
             "korvamoss_request_duration_seconds_count{route=\"register\",status=\"200\"} 1\n",
             "# TYPE korvamoss_request_duration_seconds histogram\n",
         }) {
        EXPECT_NE(metrics.body.find(expected), std::string::npos) << expected << metrics.body;
    }
    EXPECT_TRUE(server.Stop() == 0);

    // One line per request: time, method, path without its query, status,
    // duration. Control bytes in a path cannot break a line.
    std::vector<std::string> lines = Lines(server.Log());
    ASSERT_EQ(lines.size(), 8u) << server.Log();
    const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [A-Z]+ \S+ \d{3} \d+\.\d{3}ms)");
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
    // Lines are written as answers finish, so two threads may swap them.
    auto logged = [&](const std::string& piece) {
        for (const std::string& line : lines) {
            if (line.find(piece) != std::string::npos) return true;
        }
        return false;
    };
    for (const char* piece : {" GET /product/qz41/ranking.cgi 200 ", " GET /product/qz41/ranking.cgi 400 ",
                              " GET /product/qz41/register.cgi 200 ", " POST /product/qz41/register.cgi 405 ",
                              " GET /a%0Ab%20c 404 ", " GET /healthz 200 ", " GET /metrics 200 "}) {
        EXPECT_TRUE(logged(piece)) << piece << "\n" << server.Log();
    }
    EXPECT_EQ(server.Log().find("secret"), std::string::npos);
    EXPECT_EQ(server.Log().find("YWIAAAAAAADSBAAAZAAAAAEA"), std::string::npos);
}

// Standard output that nobody reads (a full pipe) must cost log lines, not
// answers.
TEST(Operations, AStuckLogReaderDoesNotStallTheServer) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        execl(KORVA_SERVER_BINARY, KORVA_SERVER_BINARY, "--port", "0", "--db", dir.File("ranking.db").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string first;
    char c;
    while (first.find('\n') == std::string::npos && read(fds[0], &c, 1) == 1) first += c;
    size_t at = first.find("127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << first;
    int port = std::atoi(first.c_str() + at + 10);

    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    int answered = 0;
    // More lines than the pipe and the writer's queue (8192) together hold.
    for (int i = 0; i < 12000; ++i) {
        if (!SendAll(fd, "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")) break;
        if (ReadAnswer(fd, 2000).status != 200) break;
        ++answered;
    }
    close(fd);
    EXPECT_EQ(answered, 12000);
    std::string metrics = Get(port, "/metrics").body;
    EXPECT_EQ(metrics.find("korvamoss_access_log_dropped_total 0\n"), std::string::npos) << metrics;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
}

TEST(Operations, AccessLogCanBeTurnedOff) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--access-log", "off"})) << server.Log();
    EXPECT_EQ(Get(server.port, "/healthz").status, 200);
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_EQ(Lines(server.Log()).size(), 1u) << server.Log();
}

// A file-size limit stands in for a full disk: registrations that cannot
// be written are answered 503 (and the server stays up and keeps serving
// the ranking); every one answered 200 is there afterwards, in a sound
// database.
TEST(Operations, FullDiskIs503AndTheDatabaseStaysIntact) {
    TempDir dir;
    std::string db = dir.File("ranking.db");
    std::vector<ScoreRecord> answered;
    int unavailable = 0;
    {
        CServerProcess server;
        // Room for the empty schema (scores and the trust ledger's tables)
        // and a few dozen registrations.
        server.fileSizeLimit = 512 * 1024;
        ASSERT_TRUE(server.Start(db)) << server.Log();
        for (int i = 0; i < 3000 && unavailable < 20; ++i) {
            ScoreRecord r;
            std::snprintf(r.name, sizeof r.name, "f%d", i);
            r.score = i;
            r.frameCount = uint32_t(i);
            std::string source = "127.3." + std::to_string(i / 10 / 250) + "." + std::to_string(i / 10 % 250 + 1);
            Answer a = Request(server.port, "/product/qz41/register.cgi?data=" + EncodeScoreRecord(r), "GET", "",
                               source.c_str());
            if (a.status == 200) {
                answered.push_back(r);
            } else {
                ASSERT_EQ(a.status, 503) << i;
                EXPECT_EQ(a.Header("retry-after"), "5");
                ++unavailable;
            }
        }
        EXPECT_EQ(unavailable, 20);
        EXPECT_GT(answered.size(), 10u);
        EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").status, 200);
        EXPECT_EQ(server.Stop(), 0);
    }

    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &check, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(check);

    auto store = OpenForCheck(db);
    ASSERT_TRUE(store);
    int missing = 0;
    for (const ScoreRecord& r : answered) missing += store->Contains(r) ? 0 : 1;
    EXPECT_EQ(missing, 0) << "of " << answered.size();
}

}  // namespace
