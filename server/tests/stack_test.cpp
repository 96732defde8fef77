// The deployment on loopback: PostgreSQL, two instances and nginx from
// deploy/loopback-stack, and what happens when an instance or the database
// goes away under load. Labelled e2e (real services, some seconds each).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/record.h"
#include "server/tests/backend.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kEmptyList[] = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";

std::string Script() { return std::string(KORVA_SOURCE_DIR) + "/deploy/loopback-stack"; }

class Stack {
public:
    Stack() {
        dir = CommandOutput("KORVA_SERVER=" KORVA_SERVER_BINARY " " + Script() + " up");
        std::ifstream in(dir + "/stack.env");
        std::string line;
        while (std::getline(in, line)) {
            size_t equals = line.find('=');
            if (equals == std::string::npos) continue;
            // The file is also sourced by shells: a value may be in single quotes.
            std::string value = line.substr(equals + 1);
            if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
            env[line.substr(0, equals)] = value;
        }
    }
    ~Stack() {
        if (!env.empty()) {
            if (std::system((Script() + " down " + dir).c_str()) != 0) std::fprintf(stderr, "stack down failed\n");
        }
    }
    bool Up() const { return env.count("NGINX_PORT") == 1; }
    int Port(const std::string& name) { return std::atoi(env[name].c_str()); }
    pid_t InstancePid(int n) {
        std::ifstream in(dir + "/instance" + std::to_string(n) + ".pid");
        pid_t pid = -1;
        in >> pid;
        return pid;
    }
    std::string dir;
    std::map<std::string, std::string> env;
};

ScoreRecord Numbered(const char* prefix, int i) {
    ScoreRecord r;
    std::snprintf(r.name, sizeof r.name, "%s%d", prefix, i % 100000);
    r.score = i * 7 % 100000;
    r.frameCount = uint32_t(i);
    r.mode = uint8_t(i % 2);
    r.character = uint8_t(i / 2 % 2);
    return r;
}

std::string Source(int group, int index) {
    return "127." + std::to_string(group) + "." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

// One stack for the suite (bringing it up takes seconds); the tests run in
// order, the one that kills an instance last.
class StackThroughNginx : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared = new Stack; }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(shared->Up()) << shared->dir; }
    static Stack* shared;
};
Stack* StackThroughNginx::shared = nullptr;

TEST_F(StackThroughNginx, ServesTheGameAndAddsItsOwnLimits) {
    Stack& stack = *shared;
    int front = stack.Port("NGINX_PORT");

    Answer empty = Get(front, "/product/qz41/ranking.cgi?mode=0");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, kEmptyList);
    EXPECT_EQ(empty.Header("x-content-type-options"), "nosniff");
    EXPECT_EQ(Get(front, "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA").status, 200);
    // Both instances answer from the one database, byte for byte alike.
    const std::string expected = "1,ab,1234,1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    EXPECT_EQ(Get(front, "/product/qz41/ranking.cgi?mode=0").body, expected);
    EXPECT_EQ(Get(stack.Port("INSTANCE1_PORT"), "/product/qz41/ranking.cgi?mode=0").body, expected);
    EXPECT_EQ(Get(stack.Port("INSTANCE2_PORT"), "/product/qz41/ranking.cgi?mode=0").body, expected);
    EXPECT_NE(Get(front, "/product/qz41/").body.find("<td>ab</td>"), std::string::npos);
    // Health and metrics are each instance's, on its operations address;
    // nginx serves neither.
    EXPECT_EQ(Get(front, "/healthz").status, 404);
    EXPECT_EQ(Get(front, "/metrics").status, 404);
    EXPECT_EQ(Get(stack.Port("INSTANCE1_OPS_PORT"), "/healthz").status, 200);
    EXPECT_EQ(Get(stack.Port("INSTANCE2_OPS_PORT"), "/healthz").status, 200);
    // The product page's short addresses lead to it.
    for (const char* path : {"/", "/product/qz41"}) {
        Answer moved = Get(front, path);
        EXPECT_EQ(moved.status, 301) << path;
        EXPECT_EQ(moved.Header("location").substr(moved.Header("location").rfind("/product")), "/product/qz41/");
    }

    // nginx's own limits: registrations per client, bodies, headers, paths;
    // the server still refuses methods.
    int accepted = 0, limited = 0;
    for (int i = 0; i < 14; ++i) {
        int status = Request(front, "/product/qz41/register.cgi?data=" + EncodeScoreRecord(Numbered("n", i)), "GET",
                             "", "127.5.0.1")
                         .status;
        accepted += status == 200;
        limited += status == 429;
    }
    EXPECT_EQ(accepted, 11);  // the burst of 10 plus the one due now
    EXPECT_EQ(limited, 3);
    EXPECT_EQ(Request(front, "/product/qz41/register.cgi", "POST", "Content-Length: 100000\r\n").status, 413);
    EXPECT_EQ(Request(front, "/product/qz41/register.cgi", "POST", "Content-Length: 3\r\n\r\nabc").status, 405);
    EXPECT_EQ(Request(front, "/product/qz41/ranking.cgi?mode=0", "GET", "X-Pad: " + std::string(9000, 'a') + "\r\n")
                  .status,
              400);
    EXPECT_EQ(Get(front, "/etc/passwd").status, 404);

    // Both instances took requests (least_conn spreads them).
    std::ifstream one(stack.dir + "/instance1.log"), two(stack.dir + "/instance2.log");
    std::string a((std::istreambuf_iterator<char>(one)), {}), b((std::istreambuf_iterator<char>(two)), {});
    EXPECT_NE(a.find(" GET /product/qz41/"), std::string::npos) << a;
    EXPECT_NE(b.find(" GET /product/qz41/"), std::string::npos) << b;
}

// The database goes away for two seconds under load through nginx: the
// players get 503 with Retry-After from the instances, never nginx's 502,
// and 200s again once it is back.
TEST_F(StackThroughNginx, DatabaseOutageIs503WithRetryAfterNever502) {
    Stack& stack = *shared;
    int front = stack.Port("NGINX_PORT");
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::map<int, int> statuses;
    int unavailableWithoutRetry = 0;
    Clock::time_point lastOk{};
    std::vector<std::thread> clients;
    for (int t = 0; t < 4; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                int n = t * 100000 + i;
                // Reads and registrations, each client address within nginx's budget.
                std::string target = i % 2 == 0 ? "/product/qz41/ranking.cgi?mode=1"
                                                 : "/product/qz41/register.cgi?data=" +
                                                       EncodeScoreRecord(Numbered("u", n));
                Answer a = Request(front, target, "GET", "", Source(8, n % 20000).c_str());
                std::lock_guard<std::mutex> guard(lock);
                ++statuses[a.status];
                if (a.status == 503 && a.Header("retry-after").empty()) ++unavailableWithoutRetry;
                if (a.status == 200) lastOk = Clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string pg = std::string(KORVA_SOURCE_DIR) + "/deploy/scratch-postgres ";
    ASSERT_EQ(std::system((pg + "pause " + stack.env["PG_DIR"]).c_str()), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(std::system((pg + "resume " + stack.env["PG_DIR"]).c_str()), 0);
    Clock::time_point resumed = Clock::now();
    auto until = resumed + std::chrono::seconds(8);
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> guard(lock);
        if (lastOk > resumed + std::chrono::milliseconds(500)) break;
    }
    stop = true;
    for (std::thread& c : clients) c.join();

    std::string summary;
    for (auto [status, count] : statuses) summary += std::to_string(status) + ":" + std::to_string(count) + " ";
    EXPECT_GT(statuses[503], 0) << "the outage was not seen; " << summary;
    EXPECT_EQ(statuses[502], 0) << summary;
    EXPECT_EQ(statuses[504], 0) << summary;
    EXPECT_EQ(unavailableWithoutRetry, 0) << summary;
    EXPECT_GT(lastOk, resumed) << "no 200 after the database came back; " << summary;
    std::printf("[ figures  ] through nginx across a 2 s database outage: %s\n", summary.c_str());
}

// Debian's nginx on the folder's nginx.conf (listening on loopback only),
// waited for up to 5 s, and stopped by its own process id however the test
// ends, so a failed assertion leaves nothing running.
struct LoopbackNginx {
    pid_t pid = -1;
    LoopbackNginx(const TempDir& dir, int port) {
        pid = fork();
        if (pid == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", dir.path.c_str(), "-c", dir.File("nginx.conf").c_str(), "-g",
                  "daemon off;", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; pid > 0 && i < 100 && !PortAnswers(port); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~LoopbackNginx() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    LoopbackNginx(const LoopbackNginx&) = delete;
    LoopbackNginx& operator=(const LoopbackNginx&) = delete;
};

// nginx keys its per-client limits as the server does: an IPv4 address, or
// an IPv6 address by its /64. The site's own map, fed addresses through
// the real-IP module.
TEST(NginxSite, ClientKeyIsTheAddressOrTheIpv6Slash64) {
    TempDir dir;
    std::ifstream in(std::string(KORVA_SOURCE_DIR) + "/deploy/nginx/korvamoss.conf");
    std::string site((std::istreambuf_iterator<char>(in)), {});
    size_t from = site.find("map $remote_addr $korvamoss_client {");
    ASSERT_NE(from, std::string::npos);
    size_t to = site.find("\n}\n", from);
    ASSERT_NE(to, std::string::npos);
    int port = PickFreePort();
    std::filesystem::create_directories(dir.path / "logs");
    std::filesystem::create_directories(dir.path / "tmp");
    {
        std::ofstream conf(dir.File("nginx.conf"));
        conf << "pid " << dir.File("nginx.pid") << ";\nerror_log " << dir.File("logs/error.log") << ";\n"
             << (getuid() == 0 ? "user nobody nogroup;\n" : "") << "events {}\nhttp {\n"
             << "access_log off;\nclient_body_temp_path " << dir.File("tmp") << ";\n"
             << site.substr(from, to + 3 - from) << "server {\n  listen 127.0.0.1:" << port << ";\n"
             << "  set_real_ip_from 127.0.0.1;\n  real_ip_header X-Test-Address;\n"
             << "  location / { return 200 \"$korvamoss_client\\n\"; }\n}\n}\n";
    }
    const LoopbackNginx nginx(dir, port);
    ASSERT_GT(nginx.pid, 0);
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1::5", "2001:db8:1:0::/64"},
        {"2001:db8::1", "2001:db8:0:0::/64"},
        {"2001::1", "2001:0:0:0::/64"},
        {"::1", "::/64"},
        {"2001:DB8:0001:0002:ffff::1", "2001:db8:1:2::/64"},  // nginx prints it compressed, lower case
    };
    for (const Case& c : cases) {
        Answer a = Request(port, "/", "GET", std::string("X-Test-Address: ") + c.address + "\r\n");
        EXPECT_EQ(a.body, std::string(c.key) + "\n") << c.address;
    }
}

// The play folder as nginx serves it from the shipped site: plain files with
// the lone server's types, and no link out of the folder, no subfolder and
// nothing hidden (as the lone server refuses them).
TEST(NginxSite, PlayFolderServesOnlyItsOwnPlainFiles) {
    TempDir dir;
    const auto play = dir.path / "play";
    std::filesystem::create_directories(play / "sub");
    std::filesystem::create_directories(dir.path / "snippets");
    std::filesystem::create_directories(dir.path / "logs");
    std::filesystem::create_directories(dir.path / "tmp");
    auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    write(play / "index.html", "<!doctype html><title>KORVAMOSS</title>");
    write(play / "manifest.json", "{\"name\": \"KORVAMOSS\"}");
    write(play / "icon.png", std::string("\x89PNG\r\n\x1a\n", 8));
    write(play / "sub" / "inner.js", "inner");
    write(play / ".hidden", "hidden");
    write(dir.path / "outside.txt", "outside the folder");
    std::filesystem::create_symlink(dir.path / "outside.txt", play / "link.html");
    std::filesystem::create_symlink(play / "index.html", play / "again.html");
    // As root the workers run as nobody: the folder must be theirs to read.
    std::filesystem::permissions(dir.path, std::filesystem::perms(0755));

    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const int port = PickFreePort();
    std::string site = read(std::string(KORVA_SOURCE_DIR) + "/deploy/nginx/korvamoss.conf");
    std::string snippet = read(std::string(KORVA_SOURCE_DIR) + "/deploy/nginx/snippets/korvamoss-server.conf");
    auto replace = [](std::string& text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace(site, "listen 80 default_server;", "listen 127.0.0.1:" + std::to_string(port) + " default_server;");
    replace(site, "listen [::]:80 default_server;", "");
    replace(snippet, "alias /var/www/korvamoss/play/;", "alias " + play.string() + "/;");
    write(dir.path / "snippets" / "korvamoss-server.conf", snippet);
    write(dir.path / "site.conf", site);
    write(dir.path / "nginx.conf",
          "pid " + dir.File("nginx.pid") + ";\nerror_log " + dir.File("logs/error.log") + ";\n" +
              (getuid() == 0 ? "user nobody nogroup;\n" : "") + "events {}\nhttp {\naccess_log off;\n" +
              "client_body_temp_path " + dir.File("tmp") + ";\nproxy_temp_path " + dir.File("tmp") + ";\n" +
              "include " + dir.File("site.conf") + ";\n}\n");
    const LoopbackNginx nginx(dir, port);
    ASSERT_GT(nginx.pid, 0);
    ASSERT_TRUE(PortAnswers(port)) << read(dir.File("logs/error.log"));
    const struct {
        const char* path;
        int status;
        const char* type;  // for the files served
    } cases[] = {
        {"index.html", 200, "text/html; charset=utf-8"},
        {"manifest.json", 200, "application/json"},
        {"icon.png", 200, "image/png"},
        {"link.html", 403, nullptr},   // a link out of the folder
        {"again.html", 403, nullptr},  // a link, even to the folder's own file
        {"sub/inner.js", 404, nullptr},
        {".hidden", 404, nullptr},
    };
    for (const auto& c : cases) {
        const Answer a = Get(port, std::string("/product/qz41/play/") + c.path);
        EXPECT_EQ(a.status, c.status) << c.path;
        if (c.type != nullptr) {
            EXPECT_EQ(a.Header("content-type"), c.type) << c.path;
        } else {
            EXPECT_EQ(a.body.find("outside"), std::string::npos) << c.path;
            EXPECT_EQ(a.body.find("inner"), std::string::npos) << c.path;
        }
    }
}

// Registrations through nginx from many clients; one instance is killed
// with SIGKILL halfway. nginx sends what it cannot deliver to the other;
// every registration answered 200 must be in the database.
TEST_F(StackThroughNginx, KillNineOneInstanceLosesNoAnsweredRegistration) {
    Stack& stack = *shared;
    int front = stack.Port("NGINX_PORT");
    constexpr int kClients = 8, kPerClient = 100;
    std::mutex lock;
    std::vector<ScoreRecord> answered;
    std::map<int, int> statuses;
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < kPerClient; ++i) {
                int n = t * kPerClient + i;
                ScoreRecord r = Numbered("s", n);
                std::string source = Source(6, n / 8);
                int status = Request(front, "/product/qz41/register.cgi?data=" + EncodeScoreRecord(r), "GET", "",
                                     source.c_str())
                                 .status;
                std::lock_guard<std::mutex> guard(lock);
                ++statuses[status];
                if (status == 200) answered.push_back(r);
            }
        });
    }
    auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (answered.size() >= 200) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(kill(stack.InstancePid(1), SIGKILL), 0);
    for (std::thread& c : clients) c.join();

    std::string summary;
    for (auto [status, count] : statuses) summary += std::to_string(status) + ":" + std::to_string(count) + " ";
    // The survivor carries on: nearly everything is answered 200.
    EXPECT_GE(answered.size(), size_t(kClients * kPerClient * 9 / 10)) << summary;

    auto store = OpenForCheck(stack.env["PG_URI"]);
    ASSERT_TRUE(store);
    int missing = 0;
    for (const ScoreRecord& r : answered) missing += store->Contains(r) == Stored::Yes ? 0 : 1;
    EXPECT_EQ(missing, 0) << "of " << answered.size() << "; " << summary;

    // And the killed instance comes back on the same database.
    std::string restart = "KORVA_SERVER=" KORVA_SERVER_BINARY " " + Script() + " start-instance " + stack.dir + " 1";
    ASSERT_EQ(std::system(restart.c_str()), 0);
    EXPECT_EQ(Get(stack.Port("INSTANCE1_PORT"), "/product/qz41/ranking.cgi?mode=1").body,
              Get(stack.Port("INSTANCE2_PORT"), "/product/qz41/ranking.cgi?mode=1").body);
}

// PostgreSQL restarted while requests keep coming: while it is away they
// are answered 503 at once (no hanging), and the server reconnects by
// itself when it is back.
TEST(PostgresOutage, RestartIsAnswered503QuicklyAndRecovers) {
    TempDir dir;
    std::string database = FreshDatabase(Backend::Postgres, dir);
    ASSERT_FALSE(database.empty());
    CServerProcess server;
    ASSERT_TRUE(server.Start(database)) << server.Log();

    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::pair<int, double>> seen;  // status, milliseconds
    std::thread load([&] {
        int i = 0;
        while (!stop) {
            Clock::time_point start = Clock::now();
            bool ranking = i % 2 == 0;
            std::string target = ranking ? "/product/qz41/ranking.cgi?mode=0"
                                         : "/product/qz41/register.cgi?data=" + EncodeScoreRecord(Numbered("o", i));
            std::string source = Source(7, i / 8);
            int status = Request(server.port, target, "GET", "", source.c_str()).status;
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            {
                std::lock_guard<std::mutex> guard(lock);
                seen.emplace_back(status, ms);
            }
            ++i;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string restart = std::string(KORVA_SOURCE_DIR) + "/deploy/scratch-postgres restart " + ScratchPostgresDir();
    ASSERT_EQ(std::system(restart.c_str()), 0);
    // Back to normal within a few seconds of the database being up again.
    auto until = Clock::now() + std::chrono::seconds(6);
    int healthyInARow = 0;
    while (Clock::now() < until && healthyInARow < 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard<std::mutex> guard(lock);
        healthyInARow = 0;
        for (auto it = seen.rbegin(); it != seen.rend() && it->first == 200; ++it) ++healthyInARow;
    }
    stop = true;
    load.join();

    int unavailable = 0, other = 0;
    double slowest = 0;
    for (auto [status, ms] : seen) {
        unavailable += status == 503;
        other += status != 200 && status != 503;
        slowest = std::max(slowest, ms);
    }
    EXPECT_GT(unavailable, 0) << "the outage was not seen";
    EXPECT_EQ(other, 0);
    EXPECT_LT(slowest, 1000.0);
    EXPECT_GE(healthyInARow, 10) << "did not recover";
    EXPECT_EQ(Get(server.opsPort, "/healthz").status, 200);
    std::printf("[ figures  ] %zu requests across the restart: %d answered 503, slowest %.1f ms\n", seen.size(),
                unavailable, slowest);
}

// With every instance gone, nginx itself answers 503 with Retry-After,
// never 502. Its own stack: the instances are killed.
TEST(StackWithoutInstances, NoInstanceIs503WithRetryAfter) {
    Stack stack;
    ASSERT_TRUE(stack.Up()) << stack.dir;
    int front = stack.Port("NGINX_PORT");
    EXPECT_EQ(Get(front, "/product/qz41/ranking.cgi?mode=0").status, 200);
    ASSERT_EQ(kill(stack.InstancePid(1), SIGKILL), 0);
    ASSERT_EQ(kill(stack.InstancePid(2), SIGKILL), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const char* target : {"/product/qz41/ranking.cgi?mode=0", "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA",
                               "/product/qz41/"}) {
        Answer a = Get(front, target);
        EXPECT_EQ(a.status, 503) << target;
        EXPECT_EQ(a.Header("retry-after"), "5") << target;
    }
}

// The TLS site as shipped, on loopback with a certificate from a CA made
// for the test: TLS 1.2 and 1.3 with HSTS; TLS 1.1 is refused.
TEST(StackWithTls, ServesTheGameOverTlsWithHsts) {
    setenv("KORVA_STACK_TLS", "on", 1);
    Stack stack;
    unsetenv("KORVA_STACK_TLS");
    ASSERT_TRUE(stack.Up()) << stack.dir;
    ASSERT_EQ(stack.env.count("TLS_PORT"), 1u);
    const std::string url = "https://127.0.0.1:" + stack.env["TLS_PORT"] + "/product/qz41/ranking.cgi?mode=0";
    const std::string ca = stack.dir + "/tls/ca.pem";
    TempDir dir;
    auto curl = [&](const std::string& options) {
        return RunProcess({"/bin/sh", "-c", "curl -sS --max-time 10 -D - --cacert " + ca + " " + options + " '" + url + "'"},
                          {}, dir.File("curl.txt"), 15000);
    };
    ASSERT_EQ(curl("--tlsv1.2"), 0);
    std::ifstream got(dir.File("curl.txt"));
    std::string answer((std::istreambuf_iterator<char>(got)), {});
    EXPECT_NE(answer.find(" 200"), std::string::npos) << answer;
    EXPECT_NE(answer.find("strict-transport-security: max-age=63072000"), std::string::npos) << answer;
    EXPECT_NE(answer.find(kEmptyList), std::string::npos) << answer;
    EXPECT_EQ(curl("--tlsv1.3"), 0);
    EXPECT_NE(curl("--tlsv1.1 --tls-max 1.1"), 0);
    // Every answer over TLS carries HSTS, also from the play folder, whose
    // location sets headers of its own.
    const std::string play = "https://127.0.0.1:" + stack.env["TLS_PORT"] + "/product/qz41/play/index.html";
    ASSERT_EQ(RunProcess({"/bin/sh", "-c", "curl -sS --max-time 10 -D - -o /dev/null --cacert " + ca + " '" + play + "'"},
                         {}, dir.File("play.txt"), 15000),
              0);
    std::ifstream playGot(dir.File("play.txt"));
    const std::string playAnswer((std::istreambuf_iterator<char>(playGot)), {});
    EXPECT_NE(playAnswer.find("strict-transport-security: max-age=63072000"), std::string::npos) << playAnswer;
    // Without the CA the certificate is not trusted.
    EXPECT_NE(RunProcess({"/bin/sh", "-c", "curl -sS --max-time 10 '" + url + "'"}, {}, dir.File("plain.txt"), 15000), 0);
}

}  // namespace
