// The real server binary on a loopback port, spoken to over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

const char kEmptyList[] = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";

struct Answer {
    int status = -1;
    std::string body;
    std::string contentType;
    std::string nosniff;
    std::string csp;
};

Answer Get(int port, const std::string& target) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2);
    client.set_read_timeout(5);
    Answer answer;
    if (auto res = client.Get(target)) {
        answer.status = res->status;
        answer.body = res->body;
        answer.contentType = res->get_header_value("Content-Type");
        answer.nosniff = res->get_header_value("X-Content-Type-Options");
        answer.csp = res->get_header_value("Content-Security-Policy");
    }
    return answer;
}

std::string Ranking(int port, int mode) {
    Answer a = Get(port, "/product/qz41/ranking.cgi?mode=" + std::to_string(mode));
    EXPECT_EQ(a.status, 200);
    return a.body;
}

int Register(int port, const std::string& data) {
    return Get(port, "/product/qz41/register.cgi?data=" + data).status;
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

TEST(ServerProcess, RegistersRanksRefusesAndPersists) {
    TempDir dir;
    std::string db = dir.File("ranking.db");
    CServerProcess server;
    ASSERT_TRUE(server.Start(db));
    int port = server.port;

    Answer empty = Get(port, "/product/qz41/ranking.cgi?mode=0");
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body, kEmptyList);
    EXPECT_EQ(empty.contentType.rfind("text/plain", 0), 0u);
    EXPECT_EQ(empty.nosniff, "nosniff");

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
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.nosniff, "nosniff");
    EXPECT_NE(page.csp.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page.body.find("<td>abcdefgh</td>"), std::string::npos);
    EXPECT_NE(page.body.find("<td>2147483647</td>"), std::string::npos);

    EXPECT_TRUE(ExitedWith(server.Stop(), 0));

    // A restart on the same database serves the same lists and still knows
    // which records it has.
    CServerProcess again;
    ASSERT_TRUE(again.Start(db));
    EXPECT_EQ(Ranking(again.port, 0), standard);
    EXPECT_EQ(Ranking(again.port, 1), respect);
    EXPECT_EQ(Register(again.port, kAb1234Pellar0), 200);
    EXPECT_EQ(Ranking(again.port, 0), standard);
    EXPECT_TRUE(ExitedWith(again.Stop(), 0));
}

// Reads one answer with a Content-Length body from fd (5 s at most).
std::string ReadOneAnswer(int fd) {
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            size_t at = data.find("Content-Length: ");
            if (at != std::string::npos && at < end &&
                data.size() >= end + 4 + size_t(std::atoi(data.c_str() + at + 16))) {
                break;
            }
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[1024];
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        data.append(chunk, size_t(n));
    }
    return data;
}

TEST(ServerProcess, SigtermFinishesTheRequestInFlight) {
    TempDir dir;
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db")));

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(server.port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // A first answer on this connection proves a worker holds it.
    const std::string first = "GET /product/qz41/ranking.cgi?mode=0 HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(send(fd, first.data(), first.size(), MSG_NOSIGNAL), ssize_t(first.size()));
    std::string answer = ReadOneAnswer(fd);
    ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;

    // Half of the next request is on the wire when the stop signal arrives.
    const std::string head = "GET /product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA HTTP/1.1\r\nHost: x\r\n";
    ASSERT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), ssize_t(head.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(server.pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(send(fd, "\r\n", 2, MSG_NOSIGNAL), 2);

    std::string reply = ReadOneAnswer(fd);
    close(fd);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    EXPECT_EQ(reply.substr(reply.size() >= 2 ? reply.size() - 2 : 0), "ok");
    EXPECT_TRUE(ExitedWith(server.Stop(), 0));

    // And the record it answered "ok" for was kept.
    CServerProcess again;
    ASSERT_TRUE(again.Start(dir.File("ranking.db")));
    EXPECT_EQ(Ranking(again.port, 0), "1,ab,1234,1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
}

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
    };
    for (const auto& argv : bad) {
        EXPECT_TRUE(ExitedWith(RunProcess(argv, {}, out, 5000), 2)) << argv.back();
    }

    // A port that is taken and a database that cannot be created are errors.
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db")));
    std::string port = std::to_string(server.port);
    EXPECT_TRUE(ExitedWith(
        RunProcess({KORVA_SERVER_BINARY, "--port", port, "--db", dir.File("other.db")}, {}, out, 5000), 1));
    EXPECT_TRUE(ExitedWith(RunProcess({KORVA_SERVER_BINARY, "--port=0", "--db", dir.File("no/such/dir.db")}, {},
                                      out, 5000),
                           1));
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
