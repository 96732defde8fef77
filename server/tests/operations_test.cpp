// What an operator sees: the access log, /healthz, /metrics, and how a
// full disk is answered.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <atomic>
#include <mutex>
#include <regex>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "server/record.h"
#include "server/tests/backend.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, so the
// failure messages below print nothing for it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Splits on newlines; a last line without one is still kept, and a trailing newline adds no empty
// entry.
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
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--trust-proxy", "127.0.0.9"})) << server.Log();
    int port = server.port;
    EXPECT_EQ(Request(port, "/product/qz41/ranking.cgi?mode=0&secret=abc", "GET",
                      "User-Agent: Mozilla/5.0 \"quoted\" \\ \x01 end\r\n", "127.0.0.5")
                  .status,
              200);
    // Sent from the default source, so the log shows it under 127.0.0.1.
    EXPECT_EQ(Get(port, "/product/qz41/ranking.cgi?mode=7").status, 400);
    EXPECT_EQ(Get(port, "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA").status, 200);
    EXPECT_EQ(Request(port, "/product/qz41/register.cgi", "POST", "Content-Length: 3\r\n").status, 405);
    // The path keeps its percent-escapes in the log, so the encoded newline cannot split the line.
    EXPECT_EQ(Get(port, "/a%0Ab%20c").status, 404);
    // Through the proxy: its client and its request id (a forged id in any
    // other form is replaced by one of the server's own).
    EXPECT_EQ(Request(port, "/product/qz41/", "GET", "X-Real-IP: 2001:db8::7\r\nX-Request-ID: abc-123\r\n", "127.0.0.9")
                  .status,
              200);
    // An ID with a space and a quote is not accepted, so the log must not contain it.
    EXPECT_EQ(Request(port, "/product/qz41/", "GET", "X-Real-IP: 192.0.2.1\r\nX-Request-ID: a b\"c\r\n", "127.0.0.9")
                  .status,
              200);
    // Every field at its longest, all escaped: the line is not cut, and its
    // request id at the end stands.
    const std::string longPath = "/" + [] {
        std::string p;
        for (int i = 0; i < 300; ++i) p += "%01";
        return p;
    }();
    // The raw fields are 900 path characters, a 300-letter method and 200 control bytes that
    // escape to 800 characters. Only some answer is required, since the point is the log line.
    EXPECT_NE(Request(port, longPath, std::string(300, 'X'),
                      "User-Agent: " + std::string(200, '\x01') + "\r\nX-Real-IP: 192.0.2.2\r\n"
                      "X-Request-ID: long-id-1\r\n", "127.0.0.9")
                  .status,
              -1);
    // Health and metrics are on the operations address only.
    EXPECT_EQ(Get(port, "/healthz").status, 404);
    // This request, /healthz above and /a%0Ab%20c make the three 404s counted for route other.
    EXPECT_EQ(Get(port, "/metrics").status, 404);
    Answer health = Get(server.opsPort, "/healthz");
    EXPECT_EQ(health.status, 200);
    // The health body is exactly "ok" and a newline.
    EXPECT_EQ(health.body, "ok\n");

    Answer metrics = Get(server.opsPort, "/metrics");
    EXPECT_EQ(metrics.status, 200);
    // rfind at position 0 tests that the content type starts with the Prometheus text format
    // version.
    EXPECT_EQ(metrics.Header("content-type").rfind("text/plain; version=0.0.4", 0), 0u);
    // Each route and status seen once above counts 1. The healthz 200 is the operations-port
    // request, and no replay was sent, so the verification CPU total is zero.
    for (const char* expected : {
             "korvamoss_requests_total{route=\"ranking\",status=\"200\"} 1\n",
             "korvamoss_requests_total{route=\"ranking\",status=\"400\"} 1\n",
             "korvamoss_requests_total{route=\"register\",status=\"200\"} 1\n",
             "korvamoss_requests_total{route=\"register\",status=\"405\"} 1\n",
             "korvamoss_requests_total{route=\"other\",status=\"404\"} 3\n",
             "korvamoss_requests_total{route=\"healthz\",status=\"200\"} 1\n",
             "korvamoss_request_duration_seconds_bucket{route=\"ranking\",status=\"200\",le=\"+Inf\"} 1\n",
             "korvamoss_request_duration_seconds_count{route=\"register\",status=\"200\"} 1\n",
             "# TYPE korvamoss_request_duration_seconds histogram\n",
             "korvamoss_database_up 1\n",
             "korvamoss_db_pool_connections 1\n",
             "korvamoss_replays_total{outcome=\"unregistered\"} 0\n",
             "korvamoss_verification_cpu_seconds_total 0.000000\n",
             "# TYPE process_cpu_seconds_total counter\n",
             "# TYPE process_resident_memory_bytes gauge\n",
             "# TYPE process_open_fds gauge\n",
             "# TYPE process_start_time_seconds gauge\n",
         }) {
        EXPECT_NE(metrics.body.find(expected), std::string::npos) << expected << metrics.body;
    }
    EXPECT_TRUE(server.Stop() == 0);

    // One line per request: time, client, method, path without its query,
    // status, body bytes, duration, user agent, request id. Control bytes
    // and quotes cannot break a line or a field.
    std::vector<std::string> lines = Lines(server.Log());
    // Two start-up lines plus the ten requests sent to the main port; the operations-port requests
    // leave no access line.
    ASSERT_EQ(lines.size(), 12u) << server.Log();
    // Millisecond UTC time, client, method, path, status, body bytes, duration in ms, the quoted
    // user agent with backslash escapes, and a request ID of letters, digits, dots, underscores
    // and hyphens.
    const std::regex shape(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z [0-9a-f.:]+ [A-Z]+ \S+ \d{3} \d+ \d+\.\d{3}ms "([^"\\]|\\.)*" [A-Za-z0-9._-]+)");
    // Index 2 skips the two start-up lines.
    for (size_t i = 2; i < lines.size(); ++i) {
        // (The longest line's fields end in "...", checked below.)
        if (lines[i].find(" 192.0.2.2 ") == std::string::npos) {
            EXPECT_TRUE(std::regex_match(lines[i], shape)) << lines[i];
        }
    }
    // Lines are written as answers finish, so two threads may swap them.
    auto logged = [&](const std::string& piece) {
        // Matches a piece anywhere in any line, so the order of the lines does not matter.
        for (const std::string& line : lines) {
            if (line.find(piece) != std::string::npos) return true;
        }
        return false;
    };
    // The ranking answer has 20 body bytes. In the agent, a quote or backslash gains a leading
    // backslash and byte 0x01 is written as backslash-x01. Paths lose their query.
    for (const char* piece : {" 127.0.0.5 GET /product/qz41/ranking.cgi 200 20 ",
                              "ms \"Mozilla/5.0 \\\"quoted\\\" \\\\ \\x01 end\" ",
                              " 127.0.0.1 GET /product/qz41/ranking.cgi 400 ",
                              " GET /product/qz41/register.cgi 200 2 ", " POST /product/qz41/register.cgi 405 ",
                              " GET /a%0Ab%20c 404 ", " 2001:db8::7 GET /product/qz41/ 200 ", " abc-123",
                              " 192.0.2.1 GET /product/qz41/ 200 "}) {
        EXPECT_TRUE(logged(piece)) << piece << "\n" << server.Log();
    }
    EXPECT_FALSE(logged("a b\"c"));
    bool longLine = false;
    for (const std::string& line : lines) {
        if (line.find(" 192.0.2.2 ") == std::string::npos) continue;
        longLine = true;
        // The last ten characters are the ID, so any shortening happened in the fields before it.
        // The line stays under 800 characters, though the escaped fields come to about 2000.
        EXPECT_EQ(line.substr(line.size() - 10), " long-id-1") << line;
        EXPECT_LT(line.size(), 800u) << line;
    }
    EXPECT_TRUE(longLine) << server.Log();
    // Neither the query's value nor the registration's data may appear anywhere in the log.
    EXPECT_EQ(server.Log().find("secret"), std::string::npos);
    EXPECT_EQ(server.Log().find("YWIAAAAAAADSBAAAZAAAAAEA"), std::string::npos);
}

// Standard output that nobody reads (a full pipe) must cost log lines, not
// answers.
TEST(Operations, AStuckLogReaderDoesNotStallTheServer) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // The server is started directly rather than through CServerProcess, so its standard output is
    // a pipe that this test stops reading.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // dup2 gives the copy no close-on-exec flag, so the server keeps the pipe as standard
        // output while both original ends close at exec.
        dup2(fds[1], STDOUT_FILENO);
        execl(KORVA_SERVER_BINARY, KORVA_SERVER_BINARY, "--port", "0", "--db", dir.File("ranking.db").c_str(),
              static_cast<char*>(nullptr));
        // _exit skips the exit handlers and stdio flushing inherited from the parent when exec
        // fails.
        _exit(127);
    }
    // With the write end closed here, read sees end of file if the server dies, instead of
    // blocking.
    close(fds[1]);
    // Collected one byte at a time until two newlines, so nothing past the second line is taken;
    // only these two lines are ever read.
    std::string first;
    char c;
    while (std::count(first.begin(), first.end(), '\n') < 2 && read(fds[0], &c, 1) == 1) first += c;
    size_t at = first.find("listening on http://127.0.0.1:");
    size_t opsAt = first.find("operations on http://127.0.0.1:");
    ASSERT_NE(at, std::string::npos) << first;
    ASSERT_NE(opsAt, std::string::npos) << first;
    // 30 and 31 are the lengths of the two prefixes, so atoi starts at the port digits.
    int port = std::atoi(first.c_str() + at + 30);
    int opsPort = std::atoi(first.c_str() + opsAt + 31);

    // One connection carries every request. Without Connection: close the server keeps it open,
    // and each answer is read before the next request goes out.
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    int answered = 0;
    // More lines than the pipe and the writer's queue (8192) together hold.
    for (int i = 0; i < 12000; ++i) {
        if (!SendAll(fd, "GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n")) break;
        // A server stalled behind the full pipe would miss the 2-second wait here and leave
        // answered short.
        if (ReadAnswer(fd, 2000).status != 404) break;
        ++answered;
    }
    close(fd);
    EXPECT_EQ(answered, 12000);
    std::string metrics = Get(opsPort, "/metrics").body;
    // The dropped counter must not read 0, showing that log lines were lost while answers went on.
    EXPECT_EQ(metrics.find("korvamoss_access_log_dropped_total 0\n"), std::string::npos) << metrics;
    // SIGKILL is used because the stuck output is never drained; waitpid reaps the child.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(fds[0]);
}

TEST(Operations, AccessLogCanBeTurnedOff) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--access-log", "off"})) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").status, 200);
    EXPECT_EQ(server.Stop(), 0);
    // Only the two start-up lines remain.
    EXPECT_EQ(Lines(server.Log()).size(), 2u) << server.Log();
}

// A file-size limit stands in for a full disk: registrations that cannot
// be written are answered 503, /healthz says so too, and the ranking is
// still served; a restart on the same full disk comes up and serves the
// ranking (opening a current database writes nothing); every registration
// answered 200 is there afterwards, in a sound database.
TEST(Operations, FullDiskIs503AndTheDatabaseStaysIntact) {
    TempDir dir;
    std::string db = dir.File("ranking.db");
    std::vector<ScoreRecord> answered;
    int unavailable = 0;
    {
        CServerProcess server;
        // Room for the empty schema (every table of the current step)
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
                // Any answer other than 200 must be a 503 with Retry-After: 5 for the run to go
                // on.
                ASSERT_EQ(a.status, 503) << i;
                EXPECT_EQ(a.Header("retry-after"), "5");
                ++unavailable;
            }
        }
        // Exactly 20 means the limit was reached before 3000 attempts, and more than ten answered
        // shows that writes succeeded before it.
        EXPECT_EQ(unavailable, 20);
        EXPECT_GT(answered.size(), 10u);
        EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").status, 200);
        EXPECT_EQ(Get(server.opsPort, "/healthz").status, 503);
        // Still so after the last registration's outcome has gone stale:
        // the health check's own write fails the same way.
        std::this_thread::sleep_for(std::chrono::milliseconds(2200));
        EXPECT_EQ(Get(server.opsPort, "/healthz").status, 503);
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        CServerProcess again;
        // Half the first run's limit, so start-up cannot depend on growing the file.
        again.fileSizeLimit = 256 * 1024;
        ASSERT_TRUE(again.Start(db)) << again.Log();
        Answer ranking = Get(again.port, "/product/qz41/ranking.cgi?mode=0");
        EXPECT_EQ(ranking.status, 200);
        // "1," at the start means place one holds an entry.
        EXPECT_EQ(ranking.body.substr(0, 2), "1,");
        EXPECT_EQ(again.Stop(), 0);
    }

    sqlite3* check = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &check, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    // integrity_check answers a single row "ok" for a sound file.
    ASSERT_EQ(sqlite3_prepare_v2(check, "PRAGMA integrity_check", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "ok");
    sqlite3_finalize(statement);
    sqlite3_close(check);

    auto store = OpenForCheck(db);
    ASSERT_TRUE(store);
    int missing = 0;
    // Every registration answered 200 counts as missing unless the store reports it stored.
    for (const ScoreRecord& r : answered) missing += store->Contains(r) == Stored::Yes ? 0 : 1;
    EXPECT_EQ(missing, 0) << "of " << answered.size();
}

// The monitoring files in deploy/monitoring against a live scrape:
// promtool accepts the scrape and the rules, and every korvamoss_ or
// process_ series the rules and the dashboard ask for is one the server
// exports (a renamed metric would leave an alert silently blind).
TEST(Operations, MonitoringFilesFitTheLiveMetrics) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"))) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").status, 200);
    // The body follows the blank line inside extraHeaders; four bytes that are no replay give 400
    // and count as malformed.
    EXPECT_EQ(Request(server.port, "/product/qz41/replay.cgi", "POST", "Content-Length: 4\r\n\r\nabcd").status, 400);
    std::string scrape = Get(server.opsPort, "/metrics").body;
    EXPECT_EQ(server.Stop(), 0);
    ASSERT_FALSE(scrape.empty());
    EXPECT_NE(scrape.find("korvamoss_replays_total{outcome=\"malformed\"} 1\n"), std::string::npos) << scrape;

    const std::string monitoring = std::string(KORVA_SOURCE_DIR) + "/deploy/monitoring/";
    {
        std::ofstream out(dir.File("scrape.txt"));
        out << scrape;
    }
    // The test fails rather than skips when promtool is absent.
    ASSERT_EQ(access("/usr/bin/promtool", X_OK), 0) << "promtool missing (Debian's prometheus, scripts/deps)";
    // check metrics reads the scrape on standard input, hence the shell for the redirection.
    EXPECT_EQ(RunProcess({"/usr/bin/sh", "-c", "/usr/bin/promtool check metrics < " + dir.File("scrape.txt")}, {},
                         dir.File("metrics-check.txt"), 30000),
              0)
        << ReadFile(dir.File("metrics-check.txt"));
    EXPECT_EQ(RunProcess({"/usr/bin/promtool", "check", "rules", monitoring + "korvamoss-rules.yml"}, {},
                         dir.File("rules-check.txt"), 30000),
              0)
        << ReadFile(dir.File("rules-check.txt"));

    // Names start with korvamoss_ or process_ and go on in lower-case letters and underscores; the
    // word boundary keeps a match from starting inside a longer word.
    const std::regex name(R"(\b((korvamoss|process)_[a-z_]+))");
    for (const char* file : {"korvamoss-rules.yml", "korvamoss-dashboard.json"}) {
        std::string text = ReadFile(monitoring + file);
        ASSERT_FALSE(text.empty()) << file;
        int asked = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it) {
            // Each name must appear as a series: right after a newline and followed by labels or a
            // space. A name found only after "# TYPE" or "# HELP" does not count.
            std::string metric = (*it)[1];
            // A histogram is asked for by its series' names.
            bool found = scrape.find("\n" + metric + "{") != std::string::npos ||
                         scrape.find("\n" + metric + " ") != std::string::npos;
            EXPECT_TRUE(found) << file << " asks for " << metric;
            ++asked;
        }
        // Each file must name more than five metrics, so a file the pattern barely matches fails
        // too.
        EXPECT_GT(asked, 5) << file;
    }
}

// A backup taken while registrations pour in holds every registration
// answered before it began; the server runs on the restored copy.
TEST(Operations, OnlineBackupHoldsEveryRegistrationAnsweredBeforeIt) {
    TempDir dir;
    const std::string db = dir.File("ranking.db"), copy = dir.File("backup.db");
    CServerProcess server;
    ASSERT_TRUE(server.Start(db)) << server.Log();
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, ScoreRecord>> answered;
    std::vector<std::thread> clients;
    // Three clients each send from their own 127.4.t range, ten registrations per address, and
    // record the time just after each 200.
    for (int t = 0; t < 3; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; !stop && i < 20000; ++i) {
                ScoreRecord r;
                std::snprintf(r.name, sizeof r.name, "b%d", t);
                r.score = i;
                r.frameCount = uint32_t(i);
                std::string source = "127.4." + std::to_string(t) + "." + std::to_string(i / 10 % 250 + 1);
                if (Request(server.port, "/product/qz41/register.cgi?data=" + EncodeScoreRecord(r), "GET", "",
                            source.c_str())
                        .status == 200) {
                    std::lock_guard<std::mutex> guard(lock);
                    answered.emplace_back(Clock::now(), r);
                }
            }
        });
    }
    // Registrations run for 700 ms before the backup begins.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // began is taken before the backup starts and each record's time after its answer, so any time
    // before began belongs to a registration answered before the backup.
    const Clock::time_point began = Clock::now();
    // The backup runs as a separate process on the same database while the server keeps writing.
    int status = RunProcess({KORVA_SERVER_BINARY, "--db", db, "--backup", copy}, {}, dir.File("backup.log"), 30000);
    // Registrations go on for 300 ms after the backup returns, before the clients stop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (std::thread& c : clients) c.join();
    EXPECT_EQ(server.Stop(), 0);
    ASSERT_EQ(status, 0) << ReadFile(dir.File("backup.log"));
    // A finished backup leaves no .partial file behind.
    EXPECT_FALSE(std::ifstream(copy + ".partial").good());

    size_t before = 0, after = 0;
    auto restored = OpenForCheck(copy);
    ASSERT_TRUE(restored);
    int missing = 0;
    for (const auto& [when, r] : answered) {
        if (when < began) {
            ++before;
            missing += restored->Contains(r) == Stored::Yes ? 0 : 1;
        } else {
            ++after;
        }
    }
    EXPECT_EQ(missing, 0) << "of " << before;
    EXPECT_GT(before, 20u);
    EXPECT_GT(after, 0u) << "registrations did not go on while the backup ran";
    // The check handle is closed before a server opens the copy.
    restored.reset();

    CServerProcess again;
    ASSERT_TRUE(again.Start(copy)) << again.Log();
    // Place one of the restored ranking is one of the b-named records.
    EXPECT_EQ(Get(again.port, "/product/qz41/ranking.cgi?mode=0").body.substr(0, 3), "1,b");
    EXPECT_EQ(again.Stop(), 0);
    std::printf("[ figures  ] backup under load: %zu registrations answered before it began (all in the copy), "
                "%zu after\n",
                before, after);
}

// The operator's tool end to end: its commands, exit statuses and audit
// trail, on a database a running server shares.
TEST(Operations, AdminToolActsAndAudits) {
    TempDir dir;
    const std::string db = dir.File("ranking.db");
    CServerProcess server;
    ASSERT_TRUE(server.Start(db)) << server.Log();
    for (const char* data : {"YWIAAAAAAADSBAAAZAAAAAEA"}) {
        ASSERT_EQ(Get(server.port, std::string("/product/qz41/register.cgi?data=") + data).status, 200);
    }
    // Runs the admin tool on the shared database as a named operator and returns its exit code, or
    // -1 if a signal ended it. admin.out is overwritten on each call, so each read follows right
    // after its call.
    auto admin = [&](const std::vector<std::string>& words) {
        std::vector<std::string> argv = {KORVA_ADMIN_BINARY, "--db", db, "--operator", "alice"};
        argv.insert(argv.end(), words.begin(), words.end());
        int status = RunProcess(argv, {}, dir.File("admin.out"), 30000, dir.File("admin.err"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(admin({"list", "ab"}), 0);
    EXPECT_NE(ReadFile(dir.File("admin.out")).find("\t0\t1234\t100\t1\t-\t-\t-\n"), std::string::npos)
        << ReadFile(dir.File("admin.out"));
    EXPECT_EQ(admin({"hide", "ab"}), 0);
    // With the only entry hidden, the ranking lists ten places and no entries.
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").body, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_EQ(admin({"show", "ab"}), 0);
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").body.substr(0, 10), "1,ab,1234,");
    EXPECT_EQ(admin({"export", dir.File("ranking.csv")}), 0);
    // Export writes a header line and one row per entry.
    EXPECT_EQ(ReadFile(dir.File("ranking.csv")),
              "mode,place,name,score,character,frame_count,verified\n0,1,ab,1234,1,100,0\n");
    EXPECT_EQ(admin({"ban", "ab"}), 0);
    // After the ban, the same registration is refused with 403.
    EXPECT_EQ(Get(server.port, "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA").status, 403);
    EXPECT_EQ(admin({"free-name", "ab"}), 3);  // no key bound: nothing to free
    EXPECT_EQ(admin({"delete", "ab", "999"}), 3);
    EXPECT_EQ(admin({"delete", "ab"}), 0);
    EXPECT_EQ(admin({"free-names", "block", "203.0.113.7"}), 3);  // nothing bound from there
    // Bad input is refused before the database is touched.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"hide", "a'b"}, {"hide", "ab", "-1"}, {"drop", "ab"}, {"list"}, {"ban", "toolongname"},
             {"free-names", "bound", "2026-12-02", "2026-12-01"}, {"free-names", "block", "nowhere"},
             {"free-names", "ab"}, {"prune-replays", "0"}, {"audit", "ab"}, {"--db"}}) {
        // Exit 2 is the usage error expected for every bad command line here.
        EXPECT_EQ(admin(bad), 2) << bad[0];
    }
    EXPECT_EQ(admin({"audit"}), 0);
    std::string trail = ReadFile(dir.File("admin.out"));
    for (const char* line : {"\talice\thide\tab\tall\n", "\talice\tshow\tab\tall\n", "\talice\texport\t\t\n",
                             "\talice\tban\tab\t\n", "\talice\tfree-name\tab\t\n", "\talice\tdelete\tab\tid 999\n",
                             "\talice\tdelete\tab\tall\n"}) {
        EXPECT_NE(trail.find(line), std::string::npos) << line << trail;
    }
    // Listing leaves no audit entry.
    EXPECT_EQ(trail.find("list"), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
}

// A PostgreSQL database turned read-only: a server starts on it (its schema
// is current, so it writes nothing), serves the rankings, refuses
// registrations with 503 and says so on /healthz.
TEST(PostgresReadOnly, HealthFailsWhileReadsGoOn) {
    TempDir dir;
    // FreshDatabase returns a connection URI; an empty one means no database could be made.
    const std::string database = FreshDatabase(Backend::Postgres, dir);
    ASSERT_FALSE(database.empty());
    {
        CServerProcess first;
        ASSERT_TRUE(first.Start(database)) << first.Log();
        ASSERT_EQ(Get(first.port, "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA").status, 200);
        EXPECT_EQ(Get(first.opsPort, "/healthz").status, 200);
        EXPECT_EQ(first.Stop(), 0);
    }
    const std::string name = database.substr(database.find(":///") + 4, database.find('?') - database.find(":///") - 4);
    auto alter = [&](const char* value) {
        std::string sql = "ALTER DATABASE " + name + " SET default_transaction_read_only = " + value;
        // ALTER DATABASE ... SET applies to new sessions, so the server started next sees every
        // transaction as read-only by default.
        return RunProcess({"/usr/bin/psql", "-q", ScratchPostgresUri(), "-c", sql}, {}, dir.File("psql.txt"), 30000);
    };
    ASSERT_EQ(alter("on"), 0) << ReadFile(dir.File("psql.txt"));
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/ranking.cgi?mode=0").body.substr(0, 10), "1,ab,1234,");
    // Malformed data is refused with 400 before any write is tried.
    Answer refused = Get(server.port, "/product/qz41/register.cgi?data=YWIAAAAAAAD_____ZAAAAAEA");
    EXPECT_EQ(refused.status, 400);  // malformed stays malformed
    // A well-formed new registration meets the read-only database and gets 503.
    refused = Get(server.port, "/product/qz41/register.cgi?data=bmV3AAAAAAAFAAAAZAAAAAAA");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.Header("retry-after"), "5");
    EXPECT_EQ(Get(server.opsPort, "/healthz").status, 503);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_EQ(Get(server.opsPort, "/healthz").status, 503);  // the probe's own write fails too
    EXPECT_EQ(server.Stop(), 0);
    // The database is set writable again.
    EXPECT_EQ(alter("off"), 0);
}

}  // namespace
