// korvamoss-server: the ranking server the game registers scores with and
// reads its two top-ten lists from.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http_server.h"
#include "server/limits.h"
#include "server/pages.h"
#include "server/sql_store.h"
#include "server/sqlite_backend.h"
#include "server/tickets.h"

namespace {

// Every command-line setting with its default. ParseArguments fills it and main reads it once at
// startup. A field left at 0, -1 or empty means main derives the value itself or skips that
// feature.
struct Options {
    std::string bind = "127.0.0.1";
    int port = 8417;
    std::string db = "ranking.db";
    // 0 when --threads is not given: main then picks a count from the core count and the kind of
    // database.
    unsigned threads = 0;
    // Holds ClientKeyFromText keys, not the text as typed, so a proxy is matched in the same form
    // as the keys of connecting addresses.
    std::vector<std::string> trustProxies;
    bool accessLog = true;
    bool verifiedOnly = false;
    std::string opsBind = "127.0.0.1";
    int opsPort = -1;  // -1: the public port + 1000 (0 when that is 0)
    // Set by "--ops-port off": opsFd then stays -1 and no operations socket is opened.
    bool opsOff = false;
    int dbPool = 0;    // 0: one per request thread
    // Non-empty turns the run into a one-shot RunBackup that opens no sockets.
    std::string backup;
    std::string ticketSecret;
    // 0 when not given. It is passed to HttpLimits unchanged.
    unsigned verifyWorkers = 0;
    std::string webRoot;
    std::string downloads;
    BindingRules binding;
    int keepReplaysDays = kKeepReplaysDays;
};

// Printed to standard output for --help, and after most argument errors on standard error.
const char kUsage[] =
    "usage: korvamoss-server [--port N] [--bind ADDRESS] [--db PATH|URI] [--threads N] [--db-pool N]\n"
    "                        [--trust-proxy ADDRESS]... [--access-log on|off] [--verified-only]\n"
    "                        [--names-per-block N] [--names-per-hour N] [--name-lapse-days N]\n"
    "                        [--keep-replays-days N]\n"
    "                        [--ops-bind ADDRESS] [--ops-port N|off]\n"
    "                        [--ticket-secret FILE] [--verify-workers N]\n"
    "                        [--web-root DIR] [--downloads DIR]\n"
    "       korvamoss-server --db PATH --backup FILE\n"
    "  --port N               TCP port to listen on (default 8417; 0 picks a free one)\n"
    "  --bind ADDRESS         address to listen on (default 127.0.0.1)\n"
    "  --db PATH              SQLite database file, created when missing (default ranking.db)\n"
    "  --db postgresql://...  PostgreSQL database shared by several instances\n"
    "  --threads N            request threads (default: SQLite one per core, 2 to 8;\n"
    "                         PostgreSQL four per core, 8 to 32)\n"
    "  --db-pool N            PostgreSQL connections this instance opens (default: one\n"
    "                         per request thread); a request finding all busy waits up to 2 s\n"
    "  --trust-proxy ADDRESS  a reverse proxy whose X-Real-IP header names the client\n"
    "                         (its own connections are not capped per address)\n"
    "  --access-log on|off    one line per request on standard output (default on)\n"
    "  --verified-only        list only scores verified by their replay (replay.cgi)\n"
    "  --names-per-block N    names a day that verified games from one address block\n"
    "                         (IPv4 /24, IPv6 /48) may claim (default 30)\n"
    "  --names-per-hour N     names an hour the whole ranking may see claimed (default 300)\n"
    "  --name-lapse-days N    a name with no verified game for N days is free again (default 180)\n"
    "  --keep-replays-days N  keep a verified game's replay N days (default 30), unless it is a\n"
    "                         name's best or in the top hundred of its day's list (kept for good)\n"
    "  --ops-bind ADDRESS     address of /healthz and /metrics (default 127.0.0.1)\n"
    "  --ops-port N|off       their port (default: --port + 1000; with --port 0 a free one)\n"
    "  --backup FILE          copy the SQLite database to FILE while it is in use, and exit\n"
    "  --ticket-secret FILE   deal ranked games (ticket.cgi) and verify them: FILE holds the\n"
    "                         secret every instance shares (32+ random bytes, mode 0600)\n"
    "  --verify-workers N     replays re-played at once (default: one per core)\n"
    "  --web-root DIR         serve the browser build in DIR (scripts/web) at /product/qz41/play/\n"
    "  --downloads DIR        offer the .deb and .zip files in DIR on the product page\n"
    "  --help                 show this text\n"
    "Stops cleanly on SIGTERM or SIGINT; SIGHUP re-reads --web-root.\n";

// Accepts only 1 to 5 ASCII digits, so a sign, a space or empty text is refused. atoi then sees at
// most 99999 and cannot overflow. "007" gives 7, and "65536" with maxValue 65535 is refused. On
// refusal, out keeps the caller's default.
bool ParseNumber(const std::string& text, int maxValue, int& out) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    int value = std::atoi(text.c_str());
    if (value > maxValue) return false;
    out = value;
    return true;
}

// 0 = run, 1 = done (help shown), 2 = usage error.
int ParseArguments(int argc, char** argv, Options& options) {
    // Walks argv once, left to right. A repeated option overwrites the earlier one, except
    // --trust-proxy, which adds another key each time. The first bad argument ends parsing with 2.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Help returns at once, so arguments after it are never checked.
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 1;
        }
        if (arg == "--verified-only") {
            options.verifiedOnly = true;
            continue;
        }
        // How names are claimed: parsed here, apart from the other options.
        if (arg.rfind("--names-per-block", 0) == 0 || arg.rfind("--names-per-hour", 0) == 0 ||
            arg.rfind("--name-lapse-days", 0) == 0 || arg.rfind("--keep-replays-days", 0) == 0) {
            // Both "--names-per-hour=50" and "--names-per-hour 50" work. With neither, text stays
            // empty and ParseNumber refuses it below.
            const size_t split = arg.find('=');
            const std::string option = arg.substr(0, split);
            std::string text;
            if (split != std::string::npos) {
                text = arg.substr(split + 1);
            } else if (i + 1 < argc) {
                text = argv[++i];
            }
            int value = 0;
            // The prefix test above also catches longer words such as "--names-per-hours=5". This
            // exact match turns those into a "bad" error instead of letting them through.
            const bool known = option == "--names-per-block" || option == "--names-per-hour" ||
                               option == "--name-lapse-days" || option == "--keep-replays-days";
            // These four must lie between 1 and 99999.
            if (!known || !ParseNumber(text, 99999, value) || value < 1) {
                std::fprintf(stderr, "korvamoss-server: bad %s '%s'\n%s", option.c_str(), text.c_str(), kUsage);
                return 2;
            }
            if (option == "--names-per-block") options.binding.perBlockPerDay = value;
            if (option == "--names-per-hour") options.binding.perHour = value;
            // Widened to 64 bits before multiplying: 99999 days is 8,639,913,600 seconds, which is
            // past the int range.
            if (option == "--name-lapse-days") options.binding.lapseSeconds = int64_t(value) * 24 * 3600;
            if (option == "--keep-replays-days") options.keepReplaysDays = value;
            continue;
        }
        // Only arguments starting with "--" are split at '='. Anything else is looked up whole, so
        // "-p=1" is unknown.
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        // An allowlist: any name not listed here ends the run with usage error 2.
        if (name != "--port" && name != "--bind" && name != "--db" && name != "--threads" &&
            name != "--trust-proxy" && name != "--access-log" && name != "--ops-bind" && name != "--ops-port" &&
            name != "--db-pool" && name != "--backup" && name != "--ticket-secret" && name != "--verify-workers" &&
            name != "--web-root" && name != "--downloads") {
            std::fprintf(stderr, "korvamoss-server: unknown argument '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
        // Without "=", the next argument is taken as the value even if it looks like an option.
        // "--bind --port" sets bind to "--port".
        if (!hasValue) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "korvamoss-server: %s needs a value\n%s", name.c_str(), kUsage);
                return 2;
            }
            value = argv[++i];
        }
        // 0 is allowed here and makes Listen pick a free port.
        if (name == "--port") {
            if (!ParseNumber(value, 65535, options.port)) {
                std::fprintf(stderr, "korvamoss-server: bad port '%s'\n", value.c_str());
                return 2;
            }
        } else if (name == "--verify-workers") {
            int workers = 0;
            if (!ParseNumber(value, 64, workers) || workers < 1) {
                std::fprintf(stderr, "korvamoss-server: bad worker count '%s'\n", value.c_str());
                return 2;
            }
            options.verifyWorkers = unsigned(workers);
        } else if (name == "--threads") {
            int threads = 0;
            if (!ParseNumber(value, 64, threads) || threads < 1) {
                std::fprintf(stderr, "korvamoss-server: bad thread count '%s'\n", value.c_str());
                return 2;
            }
            options.threads = unsigned(threads);
        } else if (name == "--db-pool") {
            // The pool size must be 1 to 256. The field keeps 0, meaning "one per thread", only
            // when the option is absent.
            if (!ParseNumber(value, 256, options.dbPool) || options.dbPool < 1) {
                std::fprintf(stderr, "korvamoss-server: bad pool size '%s'\n", value.c_str());
                return 2;
            }
        } else if (name == "--ops-port") {
            // "off" disables the operations socket. Otherwise a number from 0 to 65535 is taken,
            // where 0 picks a free port.
            if (value == "off") {
                options.opsOff = true;
            } else if (!ParseNumber(value, 65535, options.opsPort)) {
                std::fprintf(stderr, "korvamoss-server: bad operations port '%s'\n", value.c_str());
                return 2;
            }
        } else if (value.empty()) {
            std::fprintf(stderr, "korvamoss-server: %s must not be empty\n", name.c_str());
            return 2;
        } else if (name == "--ticket-secret") {
            options.ticketSecret = value;
        } else if (name == "--bind") {
            options.bind = value;
        } else if (name == "--ops-bind") {
            options.opsBind = value;
        } else if (name == "--backup") {
            options.backup = value;
        } else if (name == "--trust-proxy") {
            // A host name yields an empty key and is refused, so proxies must be given as IP
            // addresses.
            std::string key = ClientKeyFromText(value);
            if (key.empty()) {
                std::fprintf(stderr, "korvamoss-server: --trust-proxy needs an IP address, not '%s'\n", value.c_str());
                return 2;
            }
            options.trustProxies.push_back(key);
        } else if (name == "--access-log") {
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "korvamoss-server: --access-log is on or off\n");
                return 2;
            }
            options.accessLog = value == "on";
        } else if (name == "--web-root") {
            options.webRoot = value;
        } else if (name == "--downloads") {
            options.downloads = value;
        } else {
            options.db = value;
        }
    }
    return 0;
}

// The database location fit for a log: a PostgreSQL URI loses its password
// and its query (which may carry one too).
std::string Redacted(const std::string& location) {
    if (!IsPostgresLocation(location)) return location;
    size_t scheme = location.find("://") + 3;
    std::string rest = location.substr(scheme);
    rest = rest.substr(0, rest.find('?'));
    size_t at = rest.find('@');
    if (at != std::string::npos) {
        size_t colon = rest.find(':');
        if (colon != std::string::npos && colon < at) rest = rest.substr(0, colon) + ":***" + rest.substr(at);
    }
    return location.substr(0, scheme) + rest;
}

// A listening socket on address:port; port 0 takes a free one and reports it.
int Listen(const std::string& address, int& port, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int rc = getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        error = gai_strerror(rc);
        return -1;
    }
    // SOCK_CLOEXEC keeps the listening socket out of any program the process executes.
    int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    // SO_REUSEADDR only: a restart may reuse a port in TIME_WAIT, but no
    // second server can take a port that is listened on (no SO_REUSEPORT).
    int yes = 1;
    bool ok = fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
              bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0;
    if (ok) {
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        // getsockname gives the port actually bound. When 0 was asked for, this writes the chosen
        // port back through the port reference.
        ok = getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) == 0;
        if (ok) {
            port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                               : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        }
    }
    // errno is read before close, so close cannot replace the error being reported.
    if (!ok) {
        error = std::strerror(errno);
        if (fd >= 0) close(fd);
        fd = -1;
    }
    // The address list is freed on success and failure alike.
    freeaddrinfo(found);
    return fd;
}

// The SQLite backup goes to a new file beside FILE and takes its name only
// when whole and on disk.
int RunBackup(const Options& options) {
    if (IsPostgresLocation(options.db)) {
        std::fprintf(stderr, "korvamoss-server: --backup copies a SQLite database; back PostgreSQL up with pg_dump\n");
        return 2;
    }
    std::string error;
    // One connection is enough for a single copy.
    std::unique_ptr<CSqlStore> store = OpenScoreStore(options.db, error, 1);
    if (!store) {
        std::fprintf(stderr, "korvamoss-server: cannot open database '%s': %s\n", options.db.c_str(), error.c_str());
        return 1;
    }
    // dynamic_cast yields null when the backend is not SQLite. That case is reported as "not a
    // SQLite database" rather than crashing.
    auto* sqlite = dynamic_cast<CSqliteBackend*>(&store->Backend());
    std::string partial = options.backup + ".partial";
    // Clears a ".partial" left behind by an earlier failed run before copying into it.
    unlink(partial.c_str());
    bool ok = sqlite != nullptr && sqlite->Backup(partial);
    if (ok) {
        int fd = open(partial.c_str(), O_RDONLY | O_CLOEXEC);
        // fsync before rename, so the backup name only ever points at data already on disk.
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0) close(fd);
        // rename replaces an existing FILE in one step, so a reader sees either the old backup or
        // the new one, never a mix.
        ok = ok && rename(partial.c_str(), options.backup.c_str()) == 0;
        if (!ok) error = std::strerror(errno);
    } else {
        error = sqlite != nullptr ? sqlite->LastError() : "not a SQLite database";
    }
    if (!ok) {
        // On any failure the partial file is removed, so no half copy remains beside FILE.
        unlink(partial.c_str());
        std::fprintf(stderr, "korvamoss-server: backup to '%s' failed: %s\n", options.backup.c_str(), error.c_str());
        return 1;
    }
    std::printf("korvamoss-server: backed up '%s' to '%s'\n", options.db.c_str(), options.backup.c_str());
    return 0;
}

}  // namespace

// The order matters: options, then signal setup, database, ticket desk, web root and shelf, both
// sockets, and only then the server, the pruner and the signal loop. Each failure before the
// server starts exits with 1 or 2.
int main(int argc, char** argv) {
    Options options;
    int parsed = ParseArguments(argc, argv, options);
    if (parsed == 1) return 0;
    if (parsed == 2) return 2;
    // --backup runs alone: no signals are touched and no socket is opened.
    if (!options.backup.empty()) return RunBackup(options);

    // A client that hangs up mid-answer must not take the server down, and
    // neither must a file-size limit: a write past it fails like a full
    // disk and is answered 503.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // One access-log line per write, so the journal gets whole lines.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    // Every open connection is a descriptor; take what the system allows.
    rlimit files{};
    // Raises the soft limit to the hard one. A failure here is ignored and the old limit stays.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    // The stop signals are taken by sigwait on this thread only; every thread
    // started from here on inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // SIGHUP re-reads the web root (it would otherwise end the server).
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    HttpLimits limits;
    unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown, and 2 is assumed then.
    if (cores == 0) cores = 2;
    // A request thread waits out its database call. SQLite takes one writer
    // at a time anyway, so a thread per core; PostgreSQL commits many at
    // once, so more threads (and as many connections) keep it busy.
    unsigned threads = IsPostgresLocation(options.db) ? std::min(std::max(4 * cores, 8u), 32u)
                                                      : std::min(std::max(cores, 2u), 8u);
    // With 4 cores, SQLite gets min(max(4,2),8) = 4 threads and PostgreSQL min(max(16,8),32) = 16.
    // With 12 cores PostgreSQL is capped at 32, and with 1 core SQLite still gets 2. --threads
    // overrides both.
    limits.threads = options.threads != 0 ? options.threads : threads;
    limits.verifyWorkers = options.verifyWorkers;

    std::string error;
    std::unique_ptr<CSqlStore> store =
        OpenScoreStore(options.db, error, options.dbPool != 0 ? options.dbPool : int(limits.threads));
    if (!store) {
        // Redacted keeps a PostgreSQL password out of the error output.
        std::fprintf(stderr, "korvamoss-server: cannot open database '%s': %s\n", Redacted(options.db).c_str(),
                     error.c_str());
        return 1;
    }
    store->SetBindingRules(options.binding);

    // Ranked games: every instance sharing the ranking reads the same secret.
    std::unique_ptr<CTicketDesk> desk;
    // Without --ticket-secret the desk stays null, and the server is handed a null desk.
    if (!options.ticketSecret.empty()) {
        desk = CTicketDesk::FromSecretFile(options.ticketSecret, error);
        if (!desk) {
            std::fprintf(stderr, "korvamoss-server: ticket secret: %s\n", error.c_str());
            return 1;
        }
    }
    // Created even without --web-root, so Loaded() is false and the product shelf is marked not
    // playable.
    auto webRoot = std::make_shared<CWebRoot>();
    if (!options.webRoot.empty() && !webRoot->Load(options.webRoot, error)) {
        std::fprintf(stderr, "korvamoss-server: --web-root: %s\n", error.c_str());
        return 1;
    }

    ProductShelf shelf;
    shelf.playable = webRoot->Loaded();
    if (!options.downloads.empty() && !LoadProductDownloads(options.downloads, shelf.downloads, error)) {
        std::fprintf(stderr, "korvamoss-server: --downloads: %s\n", error.c_str());
        return 1;
    }
    // The shelf is set before the server starts.
    SetProductShelf(std::move(shelf));

    int port = options.port;
    // port is passed by reference: after a request for port 0 it holds the port actually bound,
    // and that is what the "listening on" line prints.
    int listenFd = Listen(options.bind, port, error);
    if (listenFd < 0) {
        std::fprintf(stderr, "korvamoss-server: cannot listen on %s:%d: %s\n", options.bind.c_str(), options.port,
                     error.c_str());
        return 1;
    }

    int opsFd = -1;
    // An explicit --ops-port wins. Otherwise 8417 gives 9417, and 0 stays 0 (a free port). 65000
    // would give 66000, which the check below refuses.
    int opsPort = options.opsPort >= 0 ? options.opsPort : (options.port == 0 ? 0 : options.port + 1000);
    if (!options.opsOff) {
        // Only a derived port can exceed 65535, since ParseNumber caps an explicit one.
        if (opsPort > 65535) {
            std::fprintf(stderr, "korvamoss-server: --port %d + 1000 is no port; give --ops-port\n", options.port);
            return 2;
        }
        opsFd = Listen(options.opsBind, opsPort, error);
        if (opsFd < 0) {
            std::fprintf(stderr, "korvamoss-server: cannot listen on %s:%d: %s\n", options.opsBind.c_str(), opsPort,
                         error.c_str());
            // The public socket is closed before exiting, as it is already open.
            close(listenFd);
            return 1;
        }
    }

    // server is declared after store, desk and webRoot, so it is destroyed before them, and the
    // ticket desk pointer stays valid for its whole life.
    CHttpServer server(*store, limits, options.trustProxies, options.accessLog);
    server.SetVerifiedOnly(options.verifiedOnly);
    server.SetTicketDesk(desk.get());
    // Only a web root that loaded is handed over. A SIGHUP may hand over one later.
    if (webRoot->Loaded()) server.SetWebRoot(webRoot);
    if (!server.Start(listenFd, opsFd, error)) {
        std::fprintf(stderr, "korvamoss-server: %s\n", error.c_str());
        return 1;
    }
    auto url = [](const std::string& address, int at) {
        bool v6 = address.find(':') != std::string::npos;
        return "http://" + std::string(v6 ? "[" : "") + address + (v6 ? "]" : "") + ":" + std::to_string(at);
    };
    std::printf("korvamoss-server: listening on %s (database %s)\n", url(options.bind, port).c_str(),
                Redacted(options.db).c_str());
    if (opsFd >= 0) {
        std::printf("korvamoss-server: operations on %s (/healthz, /metrics)\n", url(options.opsBind, opsPort).c_str());
    }

    // Kept replays past their days go once a day (and at the start), on a
    // thread of their own; the wait ends at once when the server stops.
    std::mutex pruneLock;
    std::condition_variable pruneWake;
    bool stopping = false;
    // The do-while prunes once at once, then once every 24 hours until stopping is set.
    std::thread pruner([&] {
        std::unique_lock<std::mutex> hold(pruneLock);
        do {
            // The lock is released during the database call, so main can set stopping without
            // waiting for a long prune.
            hold.unlock();
            // The cutoff is the current time less the days in seconds: 30 days is 2,592,000
            // seconds before now.
            const int64_t dropped = store->PruneReplays(NowSeconds() - uint64_t(options.keepReplaysDays) * 24 * 3600);
            // A negative count means the prune failed. The store's LastError is logged and the
            // next day tries again.
            if (dropped < 0) {
                std::fprintf(stderr, "korvamoss-server: pruning kept replays: %s\n", store->LastError().c_str());
            } else if (dropped > 0) {
                std::printf("korvamoss-server: %lld kept replays past %d days dropped\n",
                            static_cast<long long>(dropped), options.keepReplaysDays);
            }
            hold.lock();
        } while (!pruneWake.wait_for(hold, std::chrono::hours(24), [&] { return stopping; }));
    });

    int received = 0;
    while (true) {
        // A failed sigwait retries. Only SIGTERM or SIGINT leave the loop.
        if (sigwait(&stopSignals, &received) != 0) continue;
        if (received != SIGHUP) break;
        // A new build copied into the folder: read it whole, then serve it;
        // a folder that cannot be read leaves the one being served. The
        // access log goes to standard output, which the service manager
        // holds: nothing to re-open.
        // The line goes where "listening on" went (the journal, under systemd).
        if (options.webRoot.empty()) {
            std::printf("korvamoss-server: SIGHUP: no --web-root to re-read\n");
        } else {
            // The fresh root is loaded completely before SetWebRoot swaps it in, so requests never
            // see a half-read folder.
            auto fresh = std::make_shared<CWebRoot>();
            std::string why;
            if (fresh->Load(options.webRoot, why)) {
                server.SetWebRoot(fresh);
                std::printf("korvamoss-server: SIGHUP: web root %s re-read\n", options.webRoot.c_str());
            } else {
                std::printf("korvamoss-server: SIGHUP: web root not re-read (%s); serving the one before\n",
                            why.c_str());
            }
        }
        std::fflush(stdout);
    }
    {
        // Set under the lock so the pruner's predicate, read under the same lock, sees it.
        std::lock_guard<std::mutex> hold(pruneLock);
        stopping = true;
    }
    pruneWake.notify_all();
    // Joined before Shutdown, so no prune is running when the store is closed.
    pruner.join();
    // Requests under way are finished before the database is closed.
    server.Shutdown();
    // An explicit reset closes the database right after Shutdown, rather than leaving it to the
    // end of main.
    store.reset();
    return 0;
}
