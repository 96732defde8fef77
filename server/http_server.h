// The HTTP front of the ranking server, on libmicrohttpd (epoll). It is
// built to face the open internet: every request has a whole-request
// deadline, each address a connection cap and a registration budget, and
// nothing a client sends is buffered beyond a small fixed allowance.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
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

struct HttpLimits {
    unsigned threads = 2;
    unsigned maxConnections = 2048;     // all addresses together
    int perAddressConnections = 16;
    int requestSeconds = 5;             // a whole request, and keep-alive idling
    size_t maxHeaderBytes = 8192;       // request line and headers
    unsigned maxHeaderLines = 64;
    size_t connectionMemory = 16384;    // the library's buffer per connection
    double registerPerSecond = 1.0;
    double registerBurst = 10.0;
    // Replays cost CPU to verify, so each address has a budget for them too.
    double replayPerSecond = 1.0;
    double replayBurst = 10.0;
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
    // Before Start: serve the browser build (loaded; outlives the server).
    void SetWebRoot(const CWebRoot* root) { webRoot = root; }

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

    CScoreStore& store;
    HttpLimits limits;
    std::vector<std::string> trusted;
    bool accessLog;
    MHD_Daemon* daemon = nullptr;
    MHD_Daemon* operations = nullptr;
    std::atomic<int> verificationsRunning{0};
    CMetrics metrics;
    CRateLimiter registrations;
    CRateLimiter replays;
    bool verifiedOnly = false;
    const CWebRoot* webRoot = nullptr;
    CConnectionCounter perAddress;
    CAccessLog log;

    std::mutex connectionsLock;
    std::unordered_set<Connection*> connections;
    std::atomic<bool> draining{false};
    std::atomic<bool> stopWatch{false};
    std::thread watcher;
    std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
};
