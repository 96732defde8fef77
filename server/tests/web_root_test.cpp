// The browser build served by the ranking server (--web-root): the right
// types and caching, gzip only where the client takes it, nothing outside
// the folder's own plain files, and a download that outlasts the request
// deadline still arrives whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"
#include "server/web_root.h"

namespace {

// Overwrites the file with exactly these bytes, embedded NULs included.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Compressible, like a real wasm module.
std::string Module(size_t bytes) {
    // Appends pieces built from the size reached so far until the target is passed, then trims to
    // exactly bytes; the repetition gives gzip something to shrink.
    std::string s;
    while (s.size() < bytes) s += "\0asm korvamoss frame loop " + std::to_string(s.size() % 977);
    s.resize(bytes);
    return s;
}

class WebRoot : public ::testing::Test {
protected:
    // Lays out a page, a content-named module and data file, a dotfile, a file in a subfolder and
    // a symlink to a file outside the folder, then starts the server on the folder.
    void SetUp() override {
        root = dir.path / "web";
        std::filesystem::create_directories(root / "sub");
        WriteFile((root / "index.html").string(), "<!doctype html><title>KORVAMOSS</title>" + std::string(400, ' '));
        WriteFile((root / "korvamoss.0123456789ab.wasm").string(), wasm);
        WriteFile((root / "korvamoss.0123456789ab.data").string(), std::string("\x89PNG", 4));
        WriteFile((root / ".hidden").string(), "secret");
        WriteFile((root / "sub/inner.js").string(), "inner");
        WriteFile(dir.File("outside.txt"), "outside");
        std::filesystem::create_symlink(dir.File("outside.txt"), root / "link.txt");
        ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--web-root", root.string()})) << server.Log();
    }

    TempDir dir;
    std::filesystem::path root;
    // Built when the fixture is constructed, before SetUp writes it to disk.
    const std::string wasm = Module(200 * 1024);
    CServerProcess server;
};

TEST_F(WebRoot, ServesTheBuildWithItsTypesCachingAndEncoding) {
    struct Case {
        const char* target;
        const char* acceptEncoding;
        const char* type;
        const char* cache;
        bool gzip;
    };
    // The folder path itself serves index.html. The page is no-cache, content-named files are
    // cached for a year as immutable, and gzip is sent only where it is accepted with a nonzero q.
    const Case cases[] = {
        {"/product/qz41/play/", "", "text/html; charset=utf-8", "no-cache", false},
        {"/product/qz41/play/index.html", "gzip, deflate", "text/html; charset=utf-8", "no-cache", true},
        {"/product/qz41/play/korvamoss.0123456789ab.wasm", "br, gzip", "application/wasm",
         "public, max-age=31536000, immutable", true},
        {"/product/qz41/play/korvamoss.0123456789ab.wasm", "gzip;q=0, br", "application/wasm",
         "public, max-age=31536000, immutable", false},
        {"/product/qz41/play/korvamoss.0123456789ab.wasm", "", "application/wasm",
         "public, max-age=31536000, immutable", false},
        // Too small to gain from gzip: sent as it is whatever the client takes.
        {"/product/qz41/play/korvamoss.0123456789ab.data", "gzip", "application/octet-stream",
         "public, max-age=31536000, immutable", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " [" + c.acceptEncoding + "]");
        // An empty encoding means the header is left out entirely.
        const std::string headers = *c.acceptEncoding ? std::string("Accept-Encoding: ") + c.acceptEncoding + "\r\n" : "";
        const Answer a = Request(server.port, c.target, "GET", headers);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(a.Header("content-type"), c.type);
        EXPECT_EQ(a.Header("cache-control"), c.cache);
        EXPECT_EQ(a.Header("content-encoding"), c.gzip ? "gzip" : "");
        // A gzipped body is unpacked before comparison and must be smaller than the unpacked
        // bytes.
        const std::string body = c.gzip ? Gunzip(a.body) : a.body;
        if (std::string(c.type) == "application/wasm") {
            EXPECT_TRUE(body == wasm) << "body differs";
        }
        if (c.gzip) {
            EXPECT_LT(a.body.size(), body.size());
        }
    }
    // Without the trailing slash the folder redirects with 301 to the slash form.
    const Answer bare = Get(server.port, "/product/qz41/play");
    EXPECT_EQ(bare.status, 301);
    EXPECT_EQ(bare.Header("location"), "/product/qz41/play/");
    // The product page leads to it.
    EXPECT_NE(Get(server.port, "/product/qz41/").body.find("<a href=\"/product/qz41/play/\">Play now</a>"),
              std::string::npos);
}

TEST_F(WebRoot, NothingButTheFoldersOwnPlainFiles) {
    // Each must be 404: a dotfile, a symlink out of the folder, a subfolder or a file in it, a ..
    // step either raw or percent-encoded, a missing file, and a path that only begins with the
    // folder's name.
    for (const char* target : {"/product/qz41/play/.hidden", "/product/qz41/play/link.txt",
                               "/product/qz41/play/sub/inner.js", "/product/qz41/play/sub",
                               "/product/qz41/play/../play/index.html", "/product/qz41/play/%2e%2e/outside.txt",
                               "/product/qz41/play/missing.js", "/product/qz41/playground"}) {
        const Answer a = Get(server.port, target);
        EXPECT_EQ(a.status, 404) << target;
        EXPECT_EQ(a.body.find("outside"), std::string::npos) << target;
        EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
    }
    // Any other method gets 405, with Allow naming GET and HEAD.
    const Answer post = Request(server.port, "/product/qz41/play/index.html", "POST", "Content-Length: 0\r\n");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.Header("allow"), "GET, HEAD");
    EXPECT_EQ(Request(server.port, "/product/qz41/play/", "HEAD").status, 200);
}

// A client that takes longer than the request deadline (5 s) to receive the
// game still gets all of it.
TEST(WebRootDownload, ASlowReaderGetsTheWholeGame) {
    TempDir dir;
    const auto root = dir.path / "web";
    std::filesystem::create_directories(root);
    WriteFile((root / "index.html").string(), "<!doctype html>");
    std::string big(3 * 1024 * 1024, '\0');
    uint32_t x = 12345;
    // Each byte comes from the top bits of a 32-bit recurrence, giving 3 MiB that cannot be
    // shrunk, so the transfer time follows the size.
    for (char& c : big) c = char((x = x * 1664525u + 1013904223u) >> 24);  // incompressible
    WriteFile((root / "korvamoss.fedcba987654.data").string(), big);
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--web-root", root.string()})) << server.Log();
    const int fd = ConnectLoopback(server.port);
    ASSERT_GE(fd, 0);
    int small = 16 * 1024;
    // A 16 KiB receive buffer keeps the server from pushing far ahead of the slow reader.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(SendAll(fd, "GET /product/qz41/play/korvamoss.fedcba987654.data HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string got;
    const auto start = std::chrono::steady_clock::now();
    char buffer[8192];
    // About 480 KiB/s: some 6.5 s for the whole, bounded at 20 s.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
        // Stops once the bytes after the end of the headers reach the file's size; the first check
        // skips the search until enough has arrived.
        if (got.size() >= big.size() + 100 && got.find("\r\n\r\n") != std::string::npos &&
            got.size() - (got.find("\r\n\r\n") + 4) >= big.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The case proves something only if reading took longer than the deadline.
    EXPECT_GT(seconds, 5.0) << "the reader was meant to outlast the request deadline";
    const size_t head = got.find("\r\n\r\n");
    ASSERT_NE(head, std::string::npos);
    // The body after the first blank line must equal the file.
    EXPECT_TRUE(got.substr(head + 4) == big) << "received " << got.size() - head - 4 << " of " << big.size();
}

// Replies come from the loaded files, not a copy each: 128 readers of a
// 20 MB file that never read (16 addresses, 8 each, the per-address cap on
// the play folder)
// grow the server by far less than one copy apiece would.
TEST(WebRootMemory, StalledReadersShareTheLoadedFile) {
    TempDir dir;
    const auto root = dir.path / "web";
    std::filesystem::create_directories(root);
    WriteFile((root / "index.html").string(), "<!doctype html>");
    std::string big(20 * 1024 * 1024, '\0');
    uint32_t x = 777;
    for (char& c : big) c = char((x = x * 1664525u + 1013904223u) >> 24);  // incompressible
    WriteFile((root / "korvamoss.0123456789ab.data").string(), big);
    // The test's own copy is dropped; only the server's memory is measured.
    big.clear();
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--web-root", root.string()})) << server.Log();
    const std::string target = "/product/qz41/play/korvamoss.0123456789ab.data";
    // The baseline is taken after the server has answered one request.
    EXPECT_EQ(Get(server.port, "/product/qz41/play/index.html").status, 200);
    const long before = server.ResidentKiB();
    ASSERT_GT(before, 0);
    std::vector<int> readers;
    for (int address = 1; address <= 16; ++address) {
        // Sixteen loopback source addresses with eight connections each, staying within the
        // per-address cap.
        const std::string from = "127.0.77." + std::to_string(address);
        for (int k = 0; k < 8; ++k) {
            const int fd = ConnectLoopback(server.port, from.c_str());
            ASSERT_GE(fd, 0);
            int small = 4096;
            // A 4 KiB buffer means each reader takes almost nothing off the server.
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            ASSERT_TRUE(SendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
            readers.push_back(fd);
        }
    }
    // Every answer handed over (each is logged as it is): then measured.
    auto answered = [&] {
        size_t count = 0, at = 0;
        const std::string log = server.Log();
        // Starting each search one past the last match counts every 200 line for the target.
        while ((at = log.find("GET " + target + " 200", at)) != std::string::npos) {
            ++count;
            ++at;
        }
        return count;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered() < readers.size() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(answered(), readers.size()) << server.Log();
    const long during = server.ResidentKiB();
    std::printf("resident: %ld KiB before, %ld KiB with %zu stalled readers (+%ld KiB)\n", before, during,
                readers.size(), during - before);
    // 128 full copies would be 2560 MiB; growth must stay below 50 MiB.
    EXPECT_LT(during - before, 50L * 1024) << "grew by more than 50 MB";
    for (int fd : readers) close(fd);
    EXPECT_EQ(Get(server.port, "/product/qz41/play/index.html").status, 200) << "still serving";
    EXPECT_EQ(server.Stop(), 0);
}

// One address's stalled readers of the play folder hold at most 8 of its 16
// connections there: the next download is refused at once (429), while the
// same address still reads the ranking and gets tickets, and its downloads
// are served again once the readers go.
TEST(WebRootLimits, StalledPlayReadersLeaveTheAddressItsRankedPlay) {
    TempDir dir;
    const auto root = dir.path / "web";
    std::filesystem::create_directories(root);
    WriteFile((root / "index.html").string(), "<!doctype html>");
    std::string big(4 * 1024 * 1024, '\0');
    uint32_t x = 4242;
    for (char& c : big) c = char((x = x * 1664525u + 1013904223u) >> 24);  // incompressible
    WriteFile((root / "korvamoss.0123456789ab.data").string(), big);
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--web-root", root.string()})) << server.Log();
    const std::string target = "/product/qz41/play/korvamoss.0123456789ab.data";
    const char from[] = "127.0.78.1";
    std::vector<int> readers;
    // Eight stalled readers use up this address's share of the play folder.
    for (int k = 0; k < 8; ++k) {
        const int fd = ConnectLoopback(server.port, from);
        ASSERT_GE(fd, 0);
        int small = 4096;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(SendAll(fd, "GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
        readers.push_back(fd);
    }
    // Each answer is logged as it is handed over, long before it is read.
    auto answered = [&] {
        size_t count = 0, at = 0;
        const std::string log = server.Log();
        while ((at = log.find("GET " + target + " 200", at)) != std::string::npos) {
            ++count;
            ++at;
        }
        return count;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answered() < readers.size() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(answered(), readers.size()) << server.Log();

    // A ninth play request from the same address is refused with 429 and Retry-After 1.
    const Answer refused = Request(server.port, "/product/qz41/play/index.html", "GET", "", from);
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.Header("retry-after"), "1");
    EXPECT_EQ(Request(server.port, "/product/qz41/play/index.html", "GET", "", "127.0.78.2").status, 200)
        << "another address is not held back";
    EXPECT_EQ(Request(server.port, "/product/qz41/ranking.cgi?mode=0", "GET", "", from).status, 200);
    // A request with 24 'A's is answered as a bad request (400), which shows the address cap does
    // not apply outside the play folder.
    EXPECT_EQ(Request(server.port, "/product/qz41/register.cgi?data=" + std::string(24, 'A'), "GET", "", from).status,
              400)
        << "answered, not refused for the address";

    for (int fd : readers) close(fd);
    int status = 0;
    const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls for up to 10 s for the freed slots to come back.
    while ((status = Request(server.port, "/product/qz41/play/index.html", "GET", "", from).status) != 200 &&
           std::chrono::steady_clock::now() < again) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(status, 200) << "the readers' slots come back when they go";
    EXPECT_EQ(server.Stop(), 0);
}

// A new build copied in is served after SIGHUP, with a line; a folder that
// cannot be read then leaves the one being served; the server lives on.
TEST(WebRootReload, SighupReReadsTheFolder) {
    TempDir dir;
    const auto root = dir.path / "web";
    std::filesystem::create_directories(root);
    WriteFile((root / "index.html").string(), "first build");
    CServerProcess server;
    ASSERT_TRUE(server.Start(dir.File("ranking.db"), {"--web-root", root.string()})) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/play/index.html").body, "first build");
    // Polls the log for the line for up to 10 s and reports whether it appeared.
    auto waitForLine = [&](const std::string& line) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.Log().find(line) == std::string::npos && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return server.Log().find(line) != std::string::npos;
    };
    WriteFile((root / "index.html").string(), "second build");
    // SIGHUP makes the server re-read the folder and log a line naming it.
    ASSERT_EQ(kill(server.pid, SIGHUP), 0);
    ASSERT_TRUE(waitForLine("SIGHUP: web root " + root.string() + " re-read")) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/play/index.html").body, "second build");
    // With index.html gone, the re-read fails and the build already loaded stays served.
    std::filesystem::remove(root / "index.html");
    ASSERT_EQ(kill(server.pid, SIGHUP), 0);
    ASSERT_TRUE(waitForLine("web root not re-read")) << server.Log();
    EXPECT_EQ(Get(server.port, "/product/qz41/play/index.html").body, "second build");
    EXPECT_EQ(server.Stop(), 0);
}

TEST(WebRootStart, AFolderWithoutThePageIsRefusedAtStart) {
    TempDir dir;
    // The empty scratch folder serves as web root; the server must exit with status 1 and print
    // "no index.html" on stderr.
    const int status = RunProcess({KORVA_SERVER_BINARY, "--port", "0", "--db", dir.File("ranking.db"), "--web-root",
                                   dir.path.string()},
                                  {}, dir.File("out"), 10000, dir.File("err"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream err(dir.File("err"));
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("no index.html"), std::string::npos) << text;
}

TEST(WebRootNames, ContentNamesAndAcceptEncoding) {
    // A hex run of eight digits, as here, or twelve, as in the fixture's files, makes a content
    // name; seven digits, no run at all, or a non-hex g do not.
    EXPECT_TRUE(CWebRoot::IsContentNamed("korvamoss.0123abcd.wasm"));
    EXPECT_FALSE(CWebRoot::IsContentNamed("korvamoss.0123abc.wasm"));  // too short to be a hash
    EXPECT_FALSE(CWebRoot::IsContentNamed("korvamoss.wasm"));
    EXPECT_FALSE(CWebRoot::IsContentNamed("index.html"));
    EXPECT_FALSE(CWebRoot::IsContentNamed("a.0123456g.js"));
    struct Case {
        const char* header;
        bool gzip;
    };
    // gzip is matched case-insensitively with any nonzero q; a q of 0 in any spelling refuses it,
    // * accepts, x-gzip and an empty header do not, and a null header means no.
    for (const Case& c : {Case{"gzip", true}, Case{"GZIP", true}, Case{"deflate, gzip;q=0.5", true},
                          Case{"gzip;q=0", false}, Case{"gzip; q=0.000", false}, Case{"br", false},
                          Case{"*", true}, Case{"x-gzip", false}, Case{"", false}})
        EXPECT_EQ(CWebRoot::AcceptsGzip(c.header), c.gzip) << c.header;
    EXPECT_FALSE(CWebRoot::AcceptsGzip(nullptr));
}

}  // namespace
