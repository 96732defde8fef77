// korvamoss-server: the ranking server the game registers scores with and
// reads its two top-ten lists from.
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "server/ranking_store.h"
#include "server/service.h"

namespace {

struct Options {
    std::string bind = "127.0.0.1";
    int port = 8417;
    std::string db = "ranking.db";
};

const char kUsage[] =
    "usage: korvamoss-server [--port N] [--bind ADDRESS] [--db PATH]\n"
    "  --port N         TCP port to listen on (default 8417; 0 picks a free one)\n"
    "  --bind ADDRESS   address to listen on (default 127.0.0.1)\n"
    "  --db PATH        SQLite database file, created when missing (default ranking.db)\n"
    "  --help           show this text\n"
    "Stops cleanly on SIGTERM or SIGINT.\n";

bool ParsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    int value = std::atoi(text.c_str());
    if (value > 65535) return false;
    port = value;
    return true;
}

// 0 = run, 1 = done (help shown), 2 = usage error.
int ParseArguments(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        if (name != "--port" && name != "--bind" && name != "--db") {
            std::fprintf(stderr, "korvamoss-server: unknown argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "korvamoss-server: %s needs a value\n%s", name.c_str(), kUsage);
                return 2;
            }
            value = argv[++i];
        }
        if (name == "--port") {
            if (!ParsePort(value, options.port)) {
                std::fprintf(stderr, "korvamoss-server: bad port '%s'\n", value.c_str());
                return 2;
            }
        } else if (value.empty()) {
            std::fprintf(stderr, "korvamoss-server: %s must not be empty\n", name.c_str());
            return 2;
        } else if (name == "--bind") {
            options.bind = value;
        } else {
            options.db = value;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed == 1) return 0;
    if (parsed == 2) return 2;

    // A client that hangs up mid-answer must not take the server down.
    signal(SIGPIPE, SIG_IGN);

    // The stop signals are taken by sigwait on this thread only; every thread
    // started from here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGUSR1);  // the listener ended on its own
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    CRankingStore store;
    if (!store.Open(options.db)) {
        std::fprintf(stderr, "korvamoss-server: cannot open database '%s': %s\n", options.db.c_str(),
                     store.LastError().c_str());
        return 1;
    }

    httplib::Server server;
    // The library's default also sets SO_REUSEPORT, which would let a second
    // server start on a port that is taken and quietly share its requests.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Headers and body go out in separate writes; without this the body
    // waits on the peer's delayed acknowledgement (about 40 ms each answer).
    server.set_tcp_nodelay(true);
    InstallRankingRoutes(server, store);
    int port = options.port;
    bool bound;
    if (port == 0) {
        port = server.bind_to_any_port(options.bind);
        bound = port > 0;
    } else {
        bound = server.bind_to_port(options.bind, port);
    }
    if (!bound) {
        std::fprintf(stderr, "korvamoss-server: cannot listen on %s:%d\n", options.bind.c_str(), options.port);
        return 1;
    }
    std::printf("korvamoss-server: listening on http://%s:%d (database %s)\n", options.bind.c_str(), port,
                options.db.c_str());
    std::fflush(stdout);

    pthread_t mainThread = pthread_self();
    bool listenFailed = false;
    std::thread listener([&] {
        if (!server.listen_after_bind()) listenFailed = true;
        pthread_kill(mainThread, SIGUSR1);
    });

    int received = 0;
    while (sigwait(&stopSignals, &received) != 0) {
    }
    // stop() closes the listening socket; the workers finish the requests they
    // hold before listen_after_bind returns, and only then is the database
    // closed.
    server.stop();
    listener.join();
    store.Close();

    if (received == SIGUSR1 && listenFailed) {
        std::fprintf(stderr, "korvamoss-server: listener failed\n");
        return 1;
    }
    return 0;
}
