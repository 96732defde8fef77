// The HTTP front of the ranking server, on libmicrohttpd (epoll). It is
// built to face the open internet: every request has a whole-request
// deadline, each address a connection cap and a registration budget, and
// nothing a client sends is buffered beyond a small fixed allowance.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "server/access_log.h"
#include "server/limits.h"
#include "server/metrics.h"
#include "server/service.h"
#include "server/web_root.h"

struct MHD_Daemon;
struct MHD_Connection;
class CScoreStore;
class CTicketDesk;
class CVerifyPool;
class CRankedReplays;
struct ReplayAnswer;

struct HttpLimits {
    unsigned threads = 2;
    unsigned maxConnections = 2048;     // all addresses together
    int perAddressConnections = 16;
    // Of those, how many may be taking the browser build at once: a page
    // opens a handful, and stalled readers of the game's megabytes must
    // leave an address the slots its ranked play needs.
    int perAddressPlayConnections = 8;
    int requestSeconds = 5;             // a whole request, and keep-alive idling
    size_t maxHeaderBytes = 8192;       // request line and headers
    unsigned maxHeaderLines = 64;
    size_t connectionMemory = 16384;    // the library's buffer per connection
    double registerPerSecond = 1.0;
    double registerBurst = 10.0;
    // Replays cost CPU to verify, so each address has a budget for them too.
    double replayPerSecond = 1.0;
    double replayBurst = 10.0;
    // A ticket costs a signature check and a database read.
    double ticketPerSecond = 1.0;
    double ticketBurst = 10.0;
    // Re-plays run on their own workers (0: one per core); beyond them this
    // many wait, and a replay that finds the queue full is answered 503.
    unsigned verifyWorkers = 0;
    size_t verifyQueue = 64;
};

class CHttpServer {
public:
    CHttpServer(CScoreStore& store, const HttpLimits& limits, std::vector<std::string> trustedProxies,
                bool accessLog);
    CHttpServer(const CHttpServer&) = delete;
    CHttpServer& operator=(const CHttpServer&) = delete;
    virtual ~CHttpServer();

    // Serves the game on listenFd and /healthz and /metrics on opsFd (both
    // bound and listening; the server owns them from here). opsFd -1: no
    // operations address.
    bool Start(int listenFd, int opsFd, std::string& error);
    // Stops accepting, closes idle keep-alive connections, lets the requests
    // already under way finish (each within its deadline), then stops.
    void Shutdown();

    int OpenConnections();
    // Before Start: ranking.cgi and the product page list only records
    // verified by their replay.
    void SetVerifiedOnly(bool on) { verifiedOnly = on; }
    // Before Start: ranked games. With a desk, ticket.cgi deals tickets and
    // replay.cgi verifies games dealt from them (the store keeps what that
    // needs remembered). Without, ticket.cgi is not served and no replay
    // verifies.
    void SetTicketDesk(const CTicketDesk* ticketDesk) { desk = ticketDesk; }
    // Before Start: serve the browser build (loaded; outlives the server).
    // The browser build's folder, as loaded; may be replaced while serving
    // (SIGHUP): requests under way keep the one they began with.
    void SetWebRoot(std::shared_ptr<const CWebRoot> root);

    // libmicrohttpd's callbacks; public only so the C trampolines reach them.
    struct Connection;
    struct Request;
    void* OnRequestLine(const char* uri, MHD_Connection* connection);
    int OnRequest(MHD_Connection* connection, const char* url, const char* method, const char* uploadData,
                  size_t* uploadSize, void** requestContext);
    void OnCompleted(MHD_Connection* connection, void** requestContext);
    void OnConnection(MHD_Connection* connection, void** socketContext, bool started);
    int OnOperationsRequest(MHD_Connection* connection, const char* url, const char* method);

private:
    void Watch();
    void Log(const Request& request, int status, size_t bytes, double seconds);
    int Answer(MHD_Connection* connection, Request& request, const HttpReply& reply);
    HttpReply Decide(MHD_Connection* connection, Request& request);
    std::string ClientKeyOf(MHD_Connection* connection);
    int TakeBody(MHD_Connection* connection, Request& request, const char* data, size_t* size);
    void CountReplay(const ReplayAnswer& answer);

    CScoreStore& store;
    HttpLimits limits;
    std::vector<std::string> trusted;
    bool accessLog;
    MHD_Daemon* daemon = nullptr;
    MHD_Daemon* operations = nullptr;
    CMetrics metrics;
    CRateLimiter registrations;
    CRateLimiter replays;
    CRateLimiter tickets;
    // A commitment costs a signature check and a write; one per game, so
    // ticket.cgi's budget fits it.
    CRateLimiter commits;
    bool verifiedOnly = false;
    const CTicketDesk* desk = nullptr;
    std::unique_ptr<CVerifyPool> pool;
    std::unique_ptr<CRankedReplays> ranked;
    std::shared_ptr<const CWebRoot> webRoot;
    mutable std::mutex webRootLock;
    CConnectionCounter perAddress;
    CConnectionCounter playPerAddress;
    CAccessLog log;

    std::mutex connectionsLock;
    std::unordered_set<Connection*> connections;
    std::atomic<bool> draining{false};
    std::atomic<bool> stopWatch{false};
    std::thread watcher;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
};
