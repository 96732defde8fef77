// The game's HTTP client over TLS: the certificate is checked, against the
// system's authorities by default or against a CA file when one is set (for
// a ranking server with its operator's own certificate). The server is
// `openssl s_server` on loopback with a certificate this test makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/http.h"

namespace {

struct TlsServer {
    std::filesystem::path dir;
    pid_t pid = -1;
    int port = 0;

    TlsServer() {
        char pattern[] = "/tmp/korva-tls-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        dir = pattern;
        const std::string d = dir.string();
        const std::string make =
            "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=test CA'"
            " -keyout ca.key -out ca.pem -addext basicConstraints=critical,CA:TRUE >/dev/null 2>&1"
            " && openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout key.pem -out req.csr >/dev/null 2>&1"
            " && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf"
            " && openssl x509 -req -in req.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf"
            " -out cert.pem >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        // A port nothing listens on: bind, read it back, let go.
        for (int attempt = 0; attempt < 5 && pid < 0; ++attempt) {
            port = 20000 + int(getpid() % 20000) + attempt * 7;
            pid = fork();
            if (pid == 0) {
                const std::string accept = "127.0.0.1:" + std::to_string(port);
                execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert",
                       (d + "/cert.pem").c_str(), "-key", (d + "/key.pem").c_str(), "-www", static_cast<char*>(nullptr));
                _exit(127);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) pid = -1;  // the port was taken: try another
        }
    }
    ~TlsServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
};

TEST(Http, HttpsChecksTheCertificateAgainstTheCaFileWhenSet) {
    TlsServer server;
    ASSERT_GT(server.pid, 0) << "openssl s_server did not start";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port) + "/";
    const std::string ca = (server.dir / "ca.pem").string();
    char out[4096];
    long status = -1;

    // Not a certificate the system trusts: nothing is fetched.
    HttpOptions system;
    EXPECT_EQ(HttpFetch(url.c_str(), system, out, sizeof out, &status), 0);
    EXPECT_EQ(status, 0);

    HttpOptions trusting;
    trusting.caFile = ca.c_str();
    int kept = 0;
    // s_server may still be starting: a few tries, each bounded.
    for (int attempt = 0; attempt < 10 && kept == 0; ++attempt) {
        kept = HttpFetch(url.c_str(), trusting, out, sizeof out, &status);
        if (kept == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_GT(kept, 0);
    EXPECT_EQ(status, 200);
}

}  // namespace
