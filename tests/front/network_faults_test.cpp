// A ranking server that misbehaves: nothing listening, connections cut or
// reset, a server that never answers or drips its answer, a 10 MB answer, an
// error page, redirect loops. Real sockets on 127.0.0.1, no seam: every fetch
// must come back within its timeouts, never write past the caller's buffer,
// and leave both ranking lists cleared while the game goes on.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/ranking.h"
#include "front/watch_lists.h"
#include "front/title.h"
#include "platform/http.h"
#include "tests/front/front_support.h"
#include "tests/front/hostile_server.h"

namespace {

using namespace fronttest;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Generous safety bounds, far above the 2 s connect and 4 s total timeouts;
// they catch a hang, not a slow machine. The Ranking page's two requests run
// at once, so its frame has the bound of one. (The 4 s promise itself is
// measured by RankingPageFaults.ASilentServerHoldsTheGameAtMostFourSeconds.)
constexpr double kFetchBoundSeconds = 8.0;
constexpr double kRankingFrameBoundSeconds = kFetchBoundSeconds;

// A port on which nothing listens: bound once to get it, then released.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A listener whose queue is full and that never accepts: the handshake of any
// further client goes unanswered, as with a server behind a dead link.
class FullQueue {
public:
    FullQueue() {
        listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listenFd_, 0);
        socklen_t length = sizeof address;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(fd);
        }
        usleep(100 * 1000);  // let the handshakes that will complete do so
    }
    ~FullQueue() {
        for (int fd : fillers_) close(fd);
        close(listenFd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// Every hostile kind, with what a fetch of it must keep.
struct Case {
    const char* name;
    std::optional<Behaviour> behaviour;  // empty: nothing listening / full queue
    bool fullQueue;
    std::string body;
};

const std::string kErrorPage = "<html><body><h1>500 Internal Server Error</h1>1,x,1,0</body></html>";

std::vector<Case> Cases() {
    return {
        {"down", std::nullopt, false, ""},
        {"not accepting", std::nullopt, true, ""},
        {"closes at once", Behaviour::Refuse, false, ""},
        {"resets", Behaviour::Reset, false, ""},
        {"never answers", Behaviour::Silent, false, ""},
        {"drips a byte a second", Behaviour::Drip, false, ""},
        {"10 MB of junk", Behaviour::Huge, false, ""},
        {"500 with a body", Behaviour::ServerError, false, kErrorPage},
        {"redirect loop", Behaviour::RedirectLoop, false, ""},
        {"redirect to a file", Behaviour::RedirectToFile, false, ""},
    };
}

// A live server (or a dead port) for one case.
struct Target {
    std::unique_ptr<HostileServer> server;
    std::unique_ptr<FullQueue> queue;
    std::string url;
};

Target Serve(const Case& c) {
    Target t;
    if (c.behaviour) {
        t.server = std::make_unique<HostileServer>(*c.behaviour, c.body);
        t.url = t.server->Url();
    } else if (c.fullQueue) {
        t.queue = std::make_unique<FullQueue>();
        t.url = t.queue->Url();
    } else {
        t.url = "http://127.0.0.1:" + std::to_string(FreePort());
    }
    return t;
}

constexpr unsigned char kGuard = 0xA5;
constexpr int kGuardBytes = 256;

struct FetchResult {
    int kept = -1;
    double seconds = 0;
    std::string text;    // the kept bytes
    bool terminated = false;
    bool guardIntact = false;
};

// HttpFetch into a ranking-sized buffer with guard bytes behind it.
FetchResult GuardedFetch(const std::string& url, const HttpOptions& options = HttpOptions{}) {
    std::vector<unsigned char> buffer(HTTP_BUFFER_SIZE + kGuardBytes, kGuard);
    std::memset(buffer.data(), 'Z', HTTP_BUFFER_SIZE);
    FetchResult r;
    const auto start = Clock::now();
    r.kept = HttpFetch(url.c_str(), options, reinterpret_cast<char*>(buffer.data()), HTTP_BUFFER_SIZE);
    r.seconds = SecondsSince(start);
    if (r.kept >= 0 && r.kept < HTTP_BUFFER_SIZE) {
        r.text.assign(reinterpret_cast<char*>(buffer.data()), size_t(r.kept));
        r.terminated = buffer[size_t(r.kept)] == 0;
    }
    r.guardIntact = true;
    for (int i = 0; i < kGuardBytes; ++i) r.guardIntact = r.guardIntact && buffer[HTTP_BUFFER_SIZE + i] == kGuard;
    return r;
}

class NetworkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        SetHttpSeam(nullptr);
        // libcurl's global set-up, once, before any thread uses it.
        GuardedFetch("http://127.0.0.1:" + std::to_string(FreePort()) + "/");
    }
};

TEST_F(NetworkFaults, EveryFetchEndsInTimeAndStaysInItsBuffer) {
    const std::vector<Case> cases = Cases();
    std::vector<Target> targets;
    for (const Case& c : cases) targets.push_back(Serve(c));
    // All at once: each may take up to the total timeout.
    std::vector<FetchResult> results(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = GuardedFetch(targets[i].url + "/product/qz41/ranking.cgi?mode=0"); });
    }
    for (std::thread& t : threads) t.join();

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const FetchResult& r = results[i];
        SCOPED_TRACE(c.name);
        EXPECT_LT(r.seconds, kFetchBoundSeconds);
        EXPECT_TRUE(r.guardIntact) << "written past the buffer";
        ASSERT_GE(r.kept, 0);
        ASSERT_LT(r.kept, HTTP_BUFFER_SIZE);
        EXPECT_TRUE(r.terminated);
        if (targets[i].server) {
            EXPECT_GE(targets[i].server->Connections(), 1) << "the fault was met";
        }
        if (c.behaviour == Behaviour::Huge) {
            EXPECT_EQ(r.kept, HTTP_BUFFER_SIZE - 1) << "as much as fits, then cut";
            EXPECT_EQ(r.text.substr(0, 6), "<html>");
        } else if (c.behaviour == Behaviour::ServerError) {
            EXPECT_EQ(r.text, kErrorPage) << "the body of an error answer is kept like any other";
        } else {
            EXPECT_EQ(r.text, "") << "nothing usable arrives";
        }
    }
    // Redirects are not followed at all: the game's addresses are all known,
    // and following one would let a ranking server send the game's requests
    // (with its agent name and, for the token exchange, its signed header)
    // to any host it names. One request each, and the redirect's own body,
    // which here reads as a ranking list, is not kept.
    for (size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].behaviour == Behaviour::RedirectLoop || cases[i].behaviour == Behaviour::RedirectToFile) {
            SCOPED_TRACE(cases[i].name);
            EXPECT_EQ(targets[i].server->Requests(), 1);
        }
    }
}

// Requests sent together end together: a silent server costs the one
// deadline, and a live one beside it is answered in full.
TEST_F(NetworkFaults, RequestsSentTogetherShareOneDeadline) {
    HostileServer silent(Behaviour::Silent);
    HostileServer live(Behaviour::Answer, "1,live,5,0\n");
    char outs[3][HTTP_BUFFER_SIZE];
    const std::string urls[3] = {silent.Url() + "/a", live.Url() + "/b", silent.Url() + "/c"};
    HttpRequest requests[3];
    for (int i = 0; i < 3; ++i) requests[i] = HttpRequest{urls[i].c_str(), outs[i], HTTP_BUFFER_SIZE, -1};
    HttpOptions options;
    options.totalTimeoutMs = 1500;
    const auto start = Clock::now();
    HttpFetchAll(requests, 3, options);
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 1.4) << "the silent ones were waited for";
    EXPECT_LT(seconds, 2.5) << "one deadline for all, not one each";
    EXPECT_EQ(requests[0].kept, 0);
    EXPECT_EQ(requests[2].kept, 0);
    EXPECT_EQ(outs[0][0], 0);
    ASSERT_EQ(requests[1].kept, 11);
    EXPECT_STREQ(outs[1], "1,live,5,0\n");
    EXPECT_EQ(silent.Requests(), 2);
}

TEST_F(NetworkFaults, AHugeWellFormedAnswerIsCutCleanly) {
    HostileServer server(Behaviour::HugeRanking);
    const FetchResult r = GuardedFetch(server.Url() + "/");
    EXPECT_LT(r.seconds, kFetchBoundSeconds);
    EXPECT_TRUE(r.guardIntact);
    ASSERT_EQ(r.kept, HTTP_BUFFER_SIZE - 1);
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.text.substr(0, HugeRankingHead().size()), HugeRankingHead());

    // Read as a list, only the head counts; nothing is read past the cut.
    RankingEntry lists[RANKING_LISTS][RANKING_ENTRIES];
    ParseRankingAnswers(r.text.c_str(), r.text.c_str(), lists);
    for (int l = 0; l < RANKING_LISTS; ++l) {
        for (int k = 0; k < RANKING_ENTRIES; ++k) {
            EXPECT_EQ(lists[l][k].name, "big" + std::to_string(k));
            EXPECT_EQ(lists[l][k].score, 90000 - k);
            EXPECT_EQ(lists[l][k].character, 1);
        }
    }
}

// The environment's proxy settings are not ours to follow: a proxy could read
// or rewrite the ranking traffic.
TEST_F(NetworkFaults, ProxyVariablesInTheEnvironmentAreIgnored) {
    HostileServer proxy(Behaviour::Answer, "1,proxy,1,0\n");
    HostileServer direct(Behaviour::Answer, "1,direct,2,1\n");
    const char* names[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) setenv(name, proxy.Url().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    const FetchResult r = GuardedFetch(direct.Url() + "/product/qz41/ranking.cgi?mode=0");

    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
        else unsetenv(names[i]);
    }
    EXPECT_EQ(r.text, "1,direct,2,1\n");
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_EQ(direct.Requests(), 1);
}

// The same servers behind the title's Ranking page: the frame that fetches
// comes back within the timeouts of its two requests, both lists stay
// cleared, and the game carries on.
class RankingPageFaults : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        SetHttpSeam(nullptr);
    }
};

TEST_F(RankingPageFaults, TheGameGoesOnWithClearedLists) {
    StartToTitle();
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    const ButtonRect ranking = MenuEntryRect(3);
    const int x = (ranking.left + ranking.right) / 2, y = (ranking.top + ranking.bottom) / 2;

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const Target target = Serve(c);
        settings.rankingServer = target.url;
        for (auto& list : globals.title->rankings)
            for (RankingEntry& e : list) e = {"stale", 4321, 1};

        Press(x, y, 1);  // the frame of the choice shows the now-loading picture
        ASSERT_EQ(globals.title->page, TITLE_RANKING);
        const auto start = Clock::now();
        ASSERT_TRUE(RunFrames(1));  // the frame that fetches
        EXPECT_LT(SecondsSince(start), kRankingFrameBoundSeconds);
        if (target.server) {
            EXPECT_GE(target.server->Connections(), 2) << "both lists were asked for";
        }

        for (const auto& list : globals.title->rankings) {
            for (const RankingEntry& e : list) {
                EXPECT_EQ(e.name, "");
                EXPECT_EQ(e.score, 0);
                EXPECT_EQ(e.character, 0);
            }
        }
        // No rows of zeros: the page says so, and shows this computer's
        // top ten instead (none yet: blank places).
        EXPECT_FALSE(globals.title->rankingReached);
        EXPECT_EQ(Pixel(10, 10), RANK_LOCAL0) << "the picture that says the server was not reached";
        EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(0), 30), " 1");
        EXPECT_EQ(ReadText(RANKING_LOCAL_LINE_X, RankingLineY(9), 30), "10");

        // Back to the menu: the scene still answers the mouse.
        Press(10, 10, 2);
        ASSERT_TRUE(RunFrames(2));
        EXPECT_EQ(globals.title->page, TITLE_MENU);
        EXPECT_EQ(globals.scene, SCENE_TITLE);
        Mouse(10, 470);
    }
}

// The promise to the player: a ranking server that takes the connection and
// never answers holds the game for at most 4 s in all. Every gap between two
// frames is measured, from the choice of the page until it is left.
TEST_F(RankingPageFaults, ASilentServerHoldsTheGameAtMostFourSeconds) {
    StartToTitle();
    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    HostileServer silent(Behaviour::Silent);
    settings.rankingServer = silent.Url();
    const ButtonRect ranking = MenuEntryRect(3);
    double worst = 0;
    auto last = Clock::now();
    auto frame = [&](int x, int y, int buttons) {
        Mouse(x, y, buttons);
        ASSERT_TRUE(RunFrames(1));
        const auto now = Clock::now();
        worst = std::max(worst, std::chrono::duration<double>(now - last).count());
        last = now;
    };
    frame((ranking.left + ranking.right) / 2, (ranking.top + ranking.bottom) / 2, 1);
    ASSERT_EQ(globals.title->page, TITLE_RANKING);
    for (int i = 0; i < 5; ++i) frame(10, 470, 0);
    frame(10, 470, 2);
    frame(10, 470, 0);
    EXPECT_EQ(globals.title->page, TITLE_MENU);
    // Both lists were asked for, once each, and the lists with ids once each
    // in the background (which no frame waited for).
    EXPECT_EQ(silent.Requests(), 2 + ID_LISTS);
    std::printf("worst frame gap on the Ranking page against a silent server: %.3f s\n", worst);
    RecordProperty("worst_frame_gap_ms", int(worst * 1000));
    EXPECT_LE(worst, 4.0);
    EXPECT_GE(worst, 3.0) << "the requests were waited for, up to their deadline";
}

// The score registration goes to the same server: pressing REGISTER against
// it holds one frame for at most one request's timeouts, and the game-over
// scene then carries on as before.
TEST_F(RankingPageFaults, RegisteringWithAHostileServerReturnsInTime) {
    StartToTitle();
    globals.scene = SCENE_GAMEOVER;
    RunFrames(GAMEOVER_FADE_FRAMES + 1);
    const int x = (REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2;
    const int y = (REGISTER_BUTTON_RECT.top + REGISTER_BUTTON_RECT.bottom) / 2;
    for (const Case& c : Cases()) {
        // The cases whose cost is the whole timeout are already timed above.
        if (c.behaviour != Behaviour::Silent && c.behaviour != Behaviour::Huge &&
            c.behaviour != Behaviour::Reset && c.behaviour != Behaviour::RedirectLoop)
            continue;
        SCOPED_TRACE(c.name);
        const Target target = Serve(c);
        settings.rankingServer = target.url;
        globals.game->player.Reset();  // each case a game of its own: a game registers once
        Mouse(x, y, 1);
        const auto start = Clock::now();
        ASSERT_TRUE(RunFrames(1));  // the frame of the press sends the record
        EXPECT_LT(SecondsSince(start), kFetchBoundSeconds);
        EXPECT_GE(target.server->Connections(), 1) << "the record was sent";
        Mouse(10, 470);
        ASSERT_TRUE(RunFrames(2));
        EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
        EXPECT_EQ(Pixel(10, 10), GAMEOVER);
    }
    EXPECT_TRUE(messageBoxes.empty());
}

}  // namespace
