// A flood of ranked replays from many loopback addresses, each within its
// per-address budget (one a second), while one client reads ranking.cgi:
//   replay_flood SERVER_BINARY [addresses=300] [seconds=10] [workers=cores]
// Every replay is a real ranked game with a ticket of its own (dealt with the
// server's secret, signed by a player key), committed as its game ends and
// registered, so each one
// passes the cheap checks and costs a whole re-play. Prints the reads'
// p50/p99 and the verifications per second. Loopback only, bounded in time.
#include <signal.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ticket.h"
#include "play/replay.h"
#include "server/commit.h"
#include "server/tests/http_client.h"
#include "server/tickets.h"
#include "tests/rules/headless_player.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;

std::string Address(int k) {
    char text[32];
    std::snprintf(text, sizeof text, "127.1.%d.%d", 1 + k / 250, 1 + k % 250);
    return text;
}

// Opens a fresh connection from the given source address for each request and closes it after one
// answer. Returns the HTTP status, or -1 if the connection could not be made.
int Send(int port, const char* route, const std::string& body, const std::string& from) {
    const int fd = ConnectLoopback(port, from.c_str());
    if (fd < 0) return -1;
    SendAll(fd, std::string("POST /product/qz41/") + route +
                    ".cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    const Answer a = ReadAnswer(fd, 10000);
    close(fd);
    return a.status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: replay_flood SERVER_BINARY [addresses] [seconds] [workers]\n");
        return 2;
    }
    const std::string binary = argv[1];
    const int addresses = argc > 2 ? std::atoi(argv[2]) : 300;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 10;
    // hardware_concurrency may report 0, so the default is at least one worker.
    const std::string workers = argc > 4 ? argv[4] : std::to_string(std::max(1u, std::thread::hardware_concurrency()));
    // Out-of-range arguments, or a libsodium that fails to start, end the run with the usage code
    // 2.
    if (sodium_init() < 0 || addresses < 1 || addresses > 2000 || seconds < 1 || seconds > 120) return 2;

    char folder[] = "/tmp/korva-flood-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string secretPath = std::string(folder) + "/secret", db = std::string(folder) + "/ranking.db";
    // A random 32-byte ticket secret is written, owner-only, for the server. The same secret
    // builds the local desk, so tickets issued here are ones the server accepts.
    std::string secret(32, '\0');
    randombytes_buf(secret.data(), secret.size());
    std::ofstream(secretPath, std::ios::binary) << secret;
    chmod(secretPath.c_str(), 0600);
    const CTicketDesk desk(secret);
    uint8_t pk[kPlayerKeyBytes], sk[crypto_sign_SECRETKEYBYTES];
    // One player key pair signs every replay and every commitment in the run.
    crypto_sign_keypair(pk, sk);

    // The child's stdout goes into the pipe, so the parent can read the ports it prints. Port 0
    // lets the server choose a free port.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        execl(binary.c_str(), binary.c_str(), "--port", "0", "--db", db.c_str(), "--access-log", "off",
              "--ticket-secret", secretPath.c_str(), "--verify-workers", workers.c_str(),
              static_cast<char*>(nullptr));
        // If exec fails, the child exits and the parent reads end-of-file, so portOf gives 0 and
        // main returns 1.
        _exit(127);
    }
    close(pipeFds[1]);
    FILE* out = fdopen(pipeFds[0], "r");
    // "listening on http://127.0.0.1:PORT", then "operations on
    // http://127.0.0.1:PORT" (/metrics).
    auto portOf = [out] {
        char line[256] = {};
        if (out == nullptr || std::fgets(line, sizeof line, out) == nullptr) return 0;
        const char* at = std::strstr(line, "127.0.0.1:");
        return at != nullptr ? std::atoi(at + 10) : 0;
    };
    const int port = portOf();
    const int opsPort = portOf();
    if (port == 0 || opsPort == 0) return 1;

    // One game per replay the flood sends.
    const int games = addresses * seconds;
    std::fprintf(stderr, "playing %d ranked games...\n", games);
    std::vector<std::string> bodies(static_cast<size_t>(games));
    std::vector<std::string> records(static_cast<size_t>(games));
    int refusedCommitments = 0;
    for (int g = 0; g < games; ++g) {
        char name[16];
        std::snprintf(name, sizeof name, "f%d", g);
        // Dealt as if long enough ago for the game to have been played, and
        // committed (below) right after it, as the game does when a game ends.
        const Ticket ticket = desk.Issue(name, pk, NowSeconds() - 90);
        uint8_t bytes[kTicketBytes];
        PackTicket(ticket, bytes);
        // Seed g + 1 gives each game its own deal, and g % 2 alternates the games between modes 0
        // and 1.
        HeadlessGame game = PlayHeadless(uint32_t(g + 1), g % 2, 0, 12, bytes, BotPace::Mouse);
        const Bytes record = ScoreRecordBytes(name, game.score, 1000u + uint32_t(game.frames) + 30u, 0, g % 2);
        // The player signature covers the score record followed by the replay prefix that
        // ReplaySignedBytes reports. It is computed first and then written into the replay.
        const size_t covered = ReplaySignedBytes(game.replay.data(), game.replay.size());
        Bytes message = record;
        message.insert(message.end(), game.replay.begin(), game.replay.begin() + long(covered));
        uint8_t signature[kPlayerSignatureBytes];
        crypto_sign_detached(signature, nullptr, message.data(), message.size(), sk);
        SetReplaySignature(game.replay, signature);
        // A replay body is the record bytes followed by the signed replay. The record is also kept
        // in base64url form for the register query.
        bodies[size_t(g)].assign(record.begin(), record.end());
        bodies[size_t(g)].append(game.replay.begin(), game.replay.end());
        records[size_t(g)] = Base64UrlEncode(record.data(), record.size());
        // The commitment is built as the magic bytes, the ticket, the record and the hash of the
        // full body. A player signature over all of these is then appended.
        std::string commitment(kCommitMagic, sizeof kCommitMagic);
        commitment.append(reinterpret_cast<const char*>(bytes), kTicketBytes);
        commitment.append(reinterpret_cast<const char*>(record.data()), record.size());
        uint8_t hash[kCommitHashBytes];
        ReplayBodyHash(bodies[size_t(g)].data(), bodies[size_t(g)].size(), hash);
        commitment.append(reinterpret_cast<const char*>(hash), sizeof hash);
        uint8_t commitSignature[kPlayerSignatureBytes];
        crypto_sign_detached(commitSignature, nullptr, reinterpret_cast<const uint8_t*>(commitment.data()),
                             commitment.size(), sk);
        commitment.append(reinterpret_cast<const char*>(commitSignature), sizeof commitSignature);
        // Each game is committed before any flood starts. A status other than 200 is only counted,
        // and the game stays in the flood.
        if (Send(port, "commit", commitment, Address(g % addresses)) != 200) ++refusedCommitments;
    }
    if (refusedCommitments > 0) std::fprintf(stderr, "%d commitments refused\n", refusedCommitments);

    std::fprintf(stderr, "registering...\n");
    {
        // Four threads register the records: thread t takes games t, t + 4, t + 8, and so on. The
        // answers are not checked.
        std::vector<std::thread> registrars;
        for (int t = 0; t < 4; ++t) {
            registrars.emplace_back([&, t] {
                for (int g = t; g < games; g += 4) {
                    Request(port, "/product/qz41/register.cgi?data=" + records[size_t(g)], "GET", "",
                            Address(g % addresses).c_str());
                }
            });
        }
        for (std::thread& t : registrars) t.join();
    }

    std::fprintf(stderr, "flooding from %d addresses for %d s...\n", addresses, seconds);
    std::atomic<bool> stop{false};
    std::atomic<int> verified{0}, busy{0}, other{0};
    // Hands out each prepared body exactly once across all senders. There are addresses × seconds
    // bodies, one for each scheduled send.
    std::atomic<int> next{0};
    // Each address sends one replay a second: address k at k/addresses of
    // each second, spread over enough threads that a slow answer does not
    // hold back the others.
    const auto start = Clock::now();
    std::vector<std::thread> senders;
    // Thread t serves addresses t, t + threads, and so on. With at most 64 threads, one slow
    // answer delays only that thread's addresses.
    const int threads = std::min(addresses, 64);
    for (int t = 0; t < threads; ++t) {
        senders.emplace_back([&, t] {
            for (int round = 0; round < seconds && !stop; ++round) {
                for (int k = t; k < addresses && !stop; k += threads) {
                    // For example, with 300 addresses, round 2 and k = 150, the send is due 2000 +
                    // 500 = 2500 ms after start.
                    const auto due = start + std::chrono::milliseconds(1000 * round + 1000 * k / addresses);
                    std::this_thread::sleep_until(due);
                    const int g = next++;
                    if (g >= games) return;
                    const int status = Send(port, "replay", bodies[size_t(g)], Address(k));
                    // Only 200 counts as verified and 503 as busy; every other status, including
                    // -1 for a failed connection, goes to other.
                    if (status == 200) ++verified;
                    else if (status == 503) ++busy;
                    else ++other;
                }
            }
        });
    }
    std::vector<double> reads;
    int readFailures = 0;
    // The main thread reads the ranking during the same window, pausing 5 ms after each read, and
    // times each read.
    while (Clock::now() - start < std::chrono::seconds(seconds)) {
        const auto before = Clock::now();
        const Answer a = Request(port, "/product/qz41/ranking.cgi?mode=0");
        reads.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (a.status != 200) ++readFailures;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Senders check stop only between sends, so a thread still waiting on an answer finishes it
    // before join returns.
    stop = true;
    for (std::thread& t : senders) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The metrics are read while the server is still running, before it is sent SIGTERM.
    std::string metrics = Request(opsPort, "/metrics").body;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string cleanup = std::string("rm -rf '") + folder + "'";
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder);

    std::sort(reads.begin(), reads.end());
    // Uses index q × (n − 1), truncated. With 201 reads, p50 is index 100 and p99 is index 198.
    auto at_ = [&](double q) { return reads.empty() ? 0.0 : reads[size_t(q * double(reads.size() - 1))]; };
    std::printf("workers %s, %d addresses x 1 replay/s for %d s\n", workers.c_str(), addresses, seconds);
    std::printf("ranking.cgi: %zu reads, %d not 200, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", reads.size(),
                readFailures, at_(0.5), at_(0.99), reads.empty() ? 0.0 : reads.back());
    std::printf("replays: %d verified (%.1f/s), %d answered 503, %d other\n", verified.load(),
                verified.load() / elapsed, busy.load(), other.load());
    // The leading newline makes the match start at the beginning of a line. The value is the rest
    // of that line, and nothing is printed if the metric is absent.
    const std::string key = "\nkorvamoss_verification_cpu_seconds_total ";
    const size_t cpu = metrics.find(key);
    if (cpu != std::string::npos) {
        const size_t from = cpu + key.size();
        std::printf("verification CPU: %s s\n", metrics.substr(from, metrics.find('\n', from) - from).c_str());
    }
    // Exits 0 whatever the counts, since refused or failed requests only show up in the printed
    // figures.
    return 0;
}
