// Hostile and careless clients against the real server on loopback: slow
// senders, bodies, oversized headers, too many connections from one
// address, registration floods. Every test is bounded in time and traffic.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

#ifdef KORVA_SANITIZED
constexpr long kMemoryCeilingKiB = 1L << 40;  // not measurable under the sanitizers
#else
constexpr long kMemoryCeilingKiB = 64 * 1024;
#endif
const char kRanking[] = "/product/qz41/ranking.cgi?mode=0";
const char kRegisterAb[] = "/product/qz41/register.cgi?data=YWIAAAAAAADSBAAAZAAAAAEA";

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 127.2.A.B: a distinct loopback source address for each index.
std::string Source(int index) {
    return "127.2." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

struct Server {
    TempDir dir;
    CServerProcess process;
    explicit Server(const std::vector<std::string>& extra = {}) {
        EXPECT_TRUE(process.Start(dir.File("ranking.db"), extra)) << process.Log();
    }
    int port() const { return process.port; }
    int opsPort() const { return process.opsPort; }
};

// 1,000 connections each hold a request whose headers arrive a byte a
// second; a normal ranking request must still be answered at once, memory
// stays small, and every slow one is cut when its 5 s are up.
TEST(Attacks, SlowClientsNeitherStallOthersNorOutstayTheirDeadline) {
    Server server;
    constexpr int kSlow = 1000;
    constexpr int kPerAddress = 16;
    std::vector<int> slow;
    Clock::time_point opened = Clock::now();
    const std::string head = std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(6000, 'p');
    for (int i = 0; i < kSlow; ++i) {
        int fd = ConnectLoopback(server.port(), Source(i / kPerAddress).c_str());
        ASSERT_GE(fd, 0) << i;
        ASSERT_TRUE(SendAll(fd, head));
        slow.push_back(fd);
    }
    double openMs = MillisecondsSince(opened);

    double worstMs = 0;
    for (int i = 0; i < 5; ++i) {
        Clock::time_point start = Clock::now();
        Answer answer = Get(server.port(), kRanking);
        worstMs = std::max(worstMs, MillisecondsSince(start));
        EXPECT_EQ(answer.status, 200);
        // A trickle keeps each slow connection busy, so only the
        // whole-request deadline can end it.
        for (int fd : slow) send(fd, "p", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_LT(worstMs, 1000.0);
    long rss = server.process.ResidentKiB();
    EXPECT_GT(rss, 0);
    EXPECT_LE(rss, kMemoryCeilingKiB);
    std::printf("[ figures  ] %d slow connections opened in %.0f ms; ranking.cgi worst %.1f ms; server %ld KiB\n",
                kSlow, openMs, worstMs, rss);

    // None is cut early (about 2 s have passed)...
    int early = 0;
    for (int fd : slow) early += ClosedWithin(fd, 0) ? 1 : 0;
    EXPECT_EQ(early, 0);
    // ...and every slow connection ends within its deadline (5 s from opening,
    // plus the watcher's tick and scheduling slack) and none is answered.
    int closed = 0;
    for (int fd : slow) {
        int leftMs = int(5000 + 1500 - MillisecondsSince(opened));
        if (ClosedWithin(fd, std::max(leftMs, 1))) ++closed;
        close(fd);
    }
    EXPECT_EQ(closed, kSlow);
}

// A keep-alive connection that goes quiet after its answer is closed after
// 5 s; one that keeps asking is served throughout.
TEST(Attacks, IdleKeepAliveIsClosedAfterFiveSeconds) {
    Server server;
    int idle = ConnectLoopback(server.port());
    ASSERT_GE(idle, 0);
    ASSERT_TRUE(SendAll(idle, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(ReadAnswer(idle).status, 200);
    Clock::time_point answered = Clock::now();

    int busy = ConnectLoopback(server.port());
    ASSERT_GE(busy, 0);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(SendAll(busy, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(ReadAnswer(busy).status, 200) << "request " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    close(busy);
    EXPECT_TRUE(ClosedWithin(idle, 100));  // closed already by now (6 s)
    double idleMs = MillisecondsSince(answered);
    EXPECT_GE(idleMs, 5000.0);
    close(idle);
}

// A request that arrives just before the idle limit is answered, not cut
// with the idle connection: a proxy reusing its keep-alive connection at
// that moment gets its answer.
TEST(Attacks, ARequestArrivingAtTheIdleLimitIsAnswered) {
    Server server;
    int fd = ConnectLoopback(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SendAll(fd, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_EQ(ReadAnswer(fd).status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(4900));
    ASSERT_TRUE(SendAll(fd, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(ReadAnswer(fd).status, 200);
    close(fd);
}

// Methods other than GET and HEAD, and bodies, are refused from the request
// headers; a 400 MB upload is never read.
TEST(Attacks, BodiesAndOtherMethodsAreRefusedUnread) {
    Server server;
    struct Case {
        const char* method;
        const char* target;
        const char* headers;
        int status;
    };
    const Case cases[] = {
        {"POST", kRegisterAb, "Content-Length: 400000000\r\n", 405},
        {"POST", "/nowhere", "Content-Length: 5\r\n", 405},
        {"PUT", kRanking, "", 405},
        {"DELETE", kRanking, "", 405},
        {"OPTIONS", kRanking, "", 405},
        {"PATCH", "/product/qz41/", "Transfer-Encoding: chunked\r\n", 405},
        {"GET", kRanking, "Content-Length: 10\r\n", 413},
        {"GET", kRegisterAb, "Transfer-Encoding: chunked\r\n", 413},
        {"GET", "/nowhere", "", 404},
        {"HEAD", kRanking, "", 200},
    };
    for (const Case& c : cases) {
        int fd = ConnectLoopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, std::string(c.method) + " " + c.target + " HTTP/1.1\r\nHost: x\r\n" + c.headers + "\r\n"));
        Answer answer = ReadAnswer(fd, 5000, std::string(c.method) == "HEAD");
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target << " " << c.headers;
        if (c.status == 405) {
            EXPECT_EQ(answer.Header("allow"), "GET, HEAD");
        }
        if (c.status == 200) {
            EXPECT_EQ(answer.Header("content-length"), "20");
        }
        close(fd);
    }
    EXPECT_EQ(Get(server.port(), "/product/qz41/ranking.cgi?mode=0").body.substr(0, 4), "1\n2\n");

    // Upload as fast as the server takes it, from 8 connections at once: it
    // must stop taking bytes (close) long before 64 MB each.
    std::vector<std::thread> uploaders;
    std::vector<long> accepted(8, 0);
    for (int u = 0; u < 8; ++u) {
        uploaders.emplace_back([&, u] {
            int fd = ConnectLoopback(server.port(), Source(u).c_str());
            if (fd < 0) return;
            timeval timeout{2, 0};
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            SendAll(fd, std::string("POST ") + kRegisterAb + " HTTP/1.1\r\nHost: x\r\nContent-Length: 400000000\r\n\r\n");
            std::string chunk(1 << 16, 'b');
            for (int i = 0; i < 1024; ++i) {
                ssize_t n = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break;
                accepted[size_t(u)] += n;
            }
            close(fd);
        });
    }
    for (std::thread& t : uploaders) t.join();
    for (long bytes : accepted) EXPECT_LT(bytes, 16L << 20);
    long rss = server.process.ResidentKiB();
    EXPECT_LE(rss, kMemoryCeilingKiB);
    std::printf("[ figures  ] after 8 x 400 MB uploads: server %ld KiB; most bytes taken by one: %ld\n", rss,
                *std::max_element(accepted.begin(), accepted.end()));
}

// Request line and headers: at most 8 KiB in at most 64 lines, or 431.
TEST(Attacks, OversizedHeadersAre431) {
    Server server;
    auto lines = [](int count) {
        std::string out;
        for (int i = 0; i < count; ++i) out += "X-" + std::to_string(i) + ": v\r\n";
        return out;
    };
    const std::string start = std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n";
    struct Case {
        std::string headers;
        int status;
    };
    const Case cases[] = {
        {lines(63), 200},                                    // 64 with Host
        {lines(64), 431},                                    // 65
        {lines(3000), 431},                                  // far beyond
        {"X-Pad: " + std::string(8000, 'a') + "\r\n", 200},  // a little under 8 KiB in all
        {"X-Pad: " + std::string(8300, 'a') + "\r\n", 431},
        {"X-Pad: " + std::string(1 << 20, 'a') + "\r\n", 431},
    };
    for (const Case& c : cases) {
        int fd = ConnectLoopback(server.port());
        ASSERT_GE(fd, 0);
        timeval timeout{3, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SendAll(fd, start + c.headers + "\r\n");  // may be cut short by the server
        Answer answer = ReadAnswer(fd);
        EXPECT_EQ(answer.status, c.status) << c.headers.size() << " bytes of headers";
        close(fd);
    }
    // A long request line counts against the same 8 KiB.
    EXPECT_EQ(Get(server.port(), std::string(kRanking) + "&" + std::string(9000, 'q')).status, 431);

    // Many connections at once, each with nearly 8 KiB of headers that never end.
    std::vector<int> held;
    for (int i = 0; i < 1000; ++i) {
        int fd = ConnectLoopback(server.port(), Source(i / 16).c_str());
        if (fd < 0) break;
        send(fd, (start + "X-Pad: " + std::string(8000, 'h')).data(), start.size() + 7 + 8000, MSG_NOSIGNAL);
        held.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    long rss = server.process.ResidentKiB();
    EXPECT_LE(rss, kMemoryCeilingKiB);
    EXPECT_EQ(Get(server.port(), kRanking).status, 200);
    std::printf("[ figures  ] %zu connections holding 8 KiB of unfinished headers: server %ld KiB\n", held.size(),
                rss);
    for (int fd : held) close(fd);
}

// At most 16 connections per address: the 17th is closed unanswered, other
// addresses are not affected, and a freed place can be taken again.
TEST(Attacks, SixteenConnectionsPerAddress) {
    Server server;
    std::vector<int> held;
    for (int i = 0; i < 16; ++i) {
        int fd = ConnectLoopback(server.port(), "127.0.0.7");
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_EQ(ReadAnswer(fd).status, 200) << i;
        held.push_back(fd);
    }
    EXPECT_EQ(Request(server.port(), kRanking, "GET", "", "127.0.0.7").status, -1);
    EXPECT_EQ(Request(server.port(), kRanking, "GET", "", "127.0.0.8").status, 200);
    close(held.back());
    held.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Request(server.port(), kRanking, "GET", "", "127.0.0.7").status, 200);
    for (int fd : held) close(fd);
    EXPECT_NE(Get(server.opsPort(), "/metrics").body.find("korvamoss_refused_connections_total 1\n"), std::string::npos);
}

std::string RecordFor(int i) {
    // Distinct names "r<i>" (frame count i): each a new record.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char raw[18] = {};
    std::string name = std::string("r") + std::to_string(i);
    for (size_t k = 0; k < name.size(); ++k) raw[k] = static_cast<unsigned char>(name[k]);
    raw[8] = static_cast<unsigned char>(i % 200);
    raw[12] = static_cast<unsigned char>(i & 0xff);
    raw[13] = static_cast<unsigned char>(i >> 8);
    std::string out;
    for (int k = 0; k < 18; k += 3) {
        unsigned v = unsigned(raw[k]) << 16 | unsigned(raw[k + 1]) << 8 | raw[k + 2];
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    return "/product/qz41/register.cgi?data=" + out;
}

// Ten registrations at once per address, then one a second (429 between).
TEST(Attacks, RegistrationBudgetPerAddress) {
    Server server;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Request(server.port(), RecordFor(i), "GET", "", "127.0.0.9").status, 200) << i;
    }
    Answer over = Request(server.port(), RecordFor(10), "GET", "", "127.0.0.9");
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.Header("retry-after"), "1");
    EXPECT_EQ(Request(server.port(), RecordFor(11), "GET", "", "127.0.0.10").status, 200);
    // Reading is never limited.
    EXPECT_EQ(Request(server.port(), kRanking, "GET", "", "127.0.0.9").status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Request(server.port(), RecordFor(12), "GET", "", "127.0.0.9").status, 200);
    EXPECT_EQ(Request(server.port(), RecordFor(13), "GET", "", "127.0.0.9").status, 429);
}

// Behind a trusted proxy the budget is the forwarded client's, and the
// proxy's own connections are not capped; anyone else's X-Real-IP is
// ignored.
TEST(Attacks, TrustedProxyForwardsTheClientAddress) {
    Server server({"--trust-proxy", "127.0.0.1"});
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Request(server.port(), RecordFor(i), "GET", "X-Real-IP: 203.0.113.5\r\n").status, 200) << i;
    }
    EXPECT_EQ(Request(server.port(), RecordFor(10), "GET", "X-Real-IP: 203.0.113.5\r\n").status, 429);
    EXPECT_EQ(Request(server.port(), RecordFor(11), "GET", "X-Real-IP: 203.0.113.6\r\n").status, 200);

    for (int i = 0; i < 12; ++i) {
        std::string forged = "X-Real-IP: 198.51.100." + std::to_string(i + 1) + "\r\n";
        EXPECT_EQ(Request(server.port(), RecordFor(100 + i), "GET", forged, "127.0.0.11").status, i < 10 ? 200 : 429)
            << i;
    }

    std::vector<int> held;
    for (int i = 0; i < 24; ++i) {
        int fd = ConnectLoopback(server.port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, std::string("GET ") + kRanking + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(ReadAnswer(fd).status, 200) << i;
        held.push_back(fd);
    }
    for (int fd : held) close(fd);
}

}  // namespace
