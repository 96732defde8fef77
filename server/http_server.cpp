#include "server/http_server.h"

#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "server/commit.h"
#include "server/daily.h"
#include "server/pages.h"
#include "server/ranked_replay.h"
#include "server/score_store.h"
#include "server/service.h"
#include "server/tickets.h"
#include "server/verify_pool.h"

using Clock = std::chrono::steady_clock;

struct CHttpServer::Connection {
    int fd = -1;
    std::string address;   // the peer's address, whole
    std::string key;       // the peer's address as limits see it
    bool trusted = false;  // a proxy whose X-Real-IP is believed
    bool counted = false;
    bool cut = false;
    bool inRequest = false;
    Clock::time_point deadline;
};

struct CHttpServer::Request {
    Clock::time_point start = Clock::now();
    std::string target;  // as sent, with the query
    std::string method;
    std::string path;
    std::string client;     // after --trust-proxy
    std::string agent;      // User-Agent as sent
    std::string requestId;  // from a trusted proxy, or made here
    RouteId route = RouteId::Other;
    int status = 0;
    bool handled = false;  // the headers have been looked at
    bool queued = false;   // an answer is on its way
    bool suspended = false;  // waiting for its re-play; reply is set before it resumes
    HttpReply reply;       // decided from the headers, sent after the (empty) body
    // A route that takes a body: it is gathered here, never beyond the
    // route's maxBody, and answered once it is whole.
    bool readsBody = false;
    size_t maxBody = 0;
    std::string body;
    // Counted among its address's play folder readers until it completes.
    bool inPlay = false;
    std::string playKey;
};

namespace {

void* RequestLineThunk(void* cls, const char* uri, MHD_Connection* connection) {
    return static_cast<CHttpServer*>(cls)->OnRequestLine(uri, connection);
}

MHD_Result RequestThunk(void* cls, MHD_Connection* connection, const char* url, const char* method,
                        const char* /*version*/, const char* uploadData, size_t* uploadSize, void** requestContext) {
    return static_cast<CHttpServer*>(cls)->OnRequest(connection, url, method, uploadData, uploadSize,
                                                     requestContext) != 0
               ? MHD_YES
               : MHD_NO;
}

MHD_Result OperationsThunk(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char* /*version*/, const char* /*uploadData*/, size_t* uploadSize,
                           void** requestContext) {
    // The first call only announces the request; the answer goes with the
    // second, once any body (ignored) is in.
    if (*requestContext == nullptr) {
        *requestContext = connection;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    return static_cast<CHttpServer*>(cls)->OnOperationsRequest(connection, url, method) != 0 ? MHD_YES : MHD_NO;
}

void CompletedThunk(void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode) {
    static_cast<CHttpServer*>(cls)->OnCompleted(connection, requestContext);
}

void ConnectionThunk(void* cls, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code) {
    static_cast<CHttpServer*>(cls)->OnConnection(connection, socketContext, code == MHD_CONNECTION_NOTIFY_STARTED);
}

CHttpServer::Connection* ConnectionOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<CHttpServer::Connection*>(info->socket_context) : nullptr;
}

// Paths are logged as plain visible ASCII so a crafted one cannot forge or
// break log lines.
// Each field of a log line is capped by what it writes, not by what it
// reads (an escaped byte takes three or four), so no line is ever cut and
// the request id at its end always stands.
std::string LoggablePath(const std::string& path, size_t most = 256) {
    std::string out;
    for (unsigned char c : path) {
        if (out.size() + 3 > most) {
            out += "...";
            break;
        }
        if (c > 0x20 && c < 0x7f && c != '%') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out.empty() ? "-" : out;
}

// A header value for the log: printable ASCII, quotes and backslashes
// escaped, at most 128 bytes written, in double quotes.
std::string LoggableText(const char* text) {
    std::string out = "\"";
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
        if (out.size() + 4 > 1 + 128) {
            out += "...";
            break;
        }
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out + "\"";
}

// A request id passed on by the proxy is kept only in a plain form.
bool PlainRequestId(const char* id) {
    if (id == nullptr || *id == '\0') return false;
    size_t length = 0;
    for (const char* p = id; *p != '\0'; ++p) {
        if (++length > 64) return false;
        char c = *p;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_' ||
              c == '.')) {
            return false;
        }
    }
    return true;
}

// Ids made here: unique within the process and across restarts (the start
// time and process id lead), not secret.
std::string MakeRequestId() {
    static const uint64_t prefix = (uint64_t(time(nullptr)) << 20) ^ uint64_t(getpid());
    static std::atomic<uint64_t> counter{0};
    char text[40];
    std::snprintf(text, sizeof text, "%llx-%llx", static_cast<unsigned long long>(prefix),
                  static_cast<unsigned long long>(counter.fetch_add(1, std::memory_order_relaxed)));
    return text;
}

}  // namespace

CHttpServer::CHttpServer(CScoreStore& store, const HttpLimits& limits, std::vector<std::string> trustedProxies,
                         bool accessLog)
    : store(store),
      limits(limits),
      trusted(std::move(trustedProxies)),
      accessLog(accessLog),
      registrations(limits.registerPerSecond, limits.registerBurst),
      replays(limits.replayPerSecond, limits.replayBurst),
      tickets(limits.ticketPerSecond, limits.ticketBurst),
      commits(limits.ticketPerSecond, limits.ticketBurst),
      perAddress(limits.perAddressConnections),
      playPerAddress(limits.perAddressPlayConnections),
      log(stdout) {}

CHttpServer::~CHttpServer() { Shutdown(); }

bool CHttpServer::Start(int listenFd, int opsFd, std::string& error) {
    // A replay waits for its re-play suspended, off the request threads.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME;
    pool = std::make_unique<CVerifyPool>(limits.verifyWorkers, limits.verifyQueue);
    ranked = std::make_unique<CRankedReplays>(store, desk, *pool);
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &RequestThunk, this,
        MHD_OPTION_LISTEN_SOCKET, listenFd,
        MHD_OPTION_THREAD_POOL_SIZE, limits.threads,
        MHD_OPTION_CONNECTION_LIMIT, limits.maxConnections,
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits.requestSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.connectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &RequestLineThunk, this,
        MHD_OPTION_NOTIFY_COMPLETED, &CompletedThunk, this,
        MHD_OPTION_NOTIFY_CONNECTION, &ConnectionThunk, this,
        MHD_OPTION_END);
    if (daemon == nullptr) {
        error = "the HTTP library did not start";
        close(listenFd);
        if (opsFd >= 0) close(opsFd);
        return false;
    }
    if (opsFd >= 0) {
        // The operator's own address: one thread, few connections, the same
        // deadline; nothing here touches the public limits.
        operations = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr,
                                      nullptr, &OperationsThunk, this, MHD_OPTION_LISTEN_SOCKET, opsFd,
                                      MHD_OPTION_CONNECTION_LIMIT, 64u, MHD_OPTION_CONNECTION_TIMEOUT,
                                      unsigned(limits.requestSeconds), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
                                      limits.connectionMemory, MHD_OPTION_END);
        if (operations == nullptr) {
            error = "the HTTP library did not start on the operations address";
            close(opsFd);
            MHD_stop_daemon(daemon);
            daemon = nullptr;
            return false;
        }
    }
    watcher = std::thread([this] { Watch(); });
    return true;
}

void CHttpServer::Shutdown() {
    if (daemon == nullptr) return;
    draining = true;
    int listenFd = MHD_quiesce_daemon(daemon);
    if (listenFd >= 0) close(listenFd);
    // The re-plays already queued run to their end and resume their
    // requests, which are then answered below like any other; a replay that
    // comes now is told to try again later. The library must not stop with
    // a connection suspended.
    pool->Stop();
    // The watcher closes idle connections from now on; the others end with
    // their answer (sent with "Connection: close") or at their deadline.
    auto until = Clock::now() + std::chrono::seconds(limits.requestSeconds + 1);
    while (OpenConnections() > 0 && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stopWatch = true;
    if (watcher.joinable()) watcher.join();
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    if (operations != nullptr) {
        MHD_stop_daemon(operations);
        operations = nullptr;
    }
    log.Close();
}

int CHttpServer::OpenConnections() {
    std::lock_guard<std::mutex> guard(connectionsLock);
    return int(connections.size());
}

void CHttpServer::Watch() {
    int ticks = 0;
    while (!stopWatch) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Clock::time_point now = Clock::now();
        bool closeIdle = draining;
        {
            // Shutting a socket down makes the library see the peer gone and
            // close it itself; the closed notice takes this lock before the
            // descriptor is released, so fd is never a reused number here.
            std::lock_guard<std::mutex> guard(connectionsLock);
            for (Connection* c : connections) {
                if (c->cut) continue;
                if (now >= c->deadline || (closeIdle && !c->inRequest)) {
                    shutdown(c->fd, SHUT_RDWR);
                    c->cut = true;
                    if (now >= c->deadline) metrics.CountTimedOut();
                }
            }
        }
        if (++ticks % 50 == 0) {
            registrations.Sweep(std::chrono::duration<double>(now - epoch).count());
            replays.Sweep(std::chrono::duration<double>(now - epoch).count());
            tickets.Sweep(std::chrono::duration<double>(now - epoch).count());
            commits.Sweep(std::chrono::duration<double>(now - epoch).count());
        }
    }
}

void CHttpServer::OnConnection(MHD_Connection* connection, void** socketContext, bool started) {
    if (!started) {
        auto* c = static_cast<Connection*>(*socketContext);
        if (c == nullptr) return;
        {
            std::lock_guard<std::mutex> guard(connectionsLock);
            connections.erase(c);
        }
        if (c->counted) perAddress.Leave(c->key);
        delete c;
        *socketContext = nullptr;
        return;
    }
    auto* c = new Connection;
    const MHD_ConnectionInfo* fdInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    const MHD_ConnectionInfo* addrInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    c->fd = fdInfo != nullptr ? fdInfo->connect_fd : -1;
    c->key = addrInfo != nullptr ? ClientKey(addrInfo->client_addr) : "";
    c->address = addrInfo != nullptr ? AddressText(addrInfo->client_addr) : "";
    for (const std::string& proxy : trusted) {
        if (proxy == c->key) c->trusted = true;
    }
    c->deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
    if (c->fd >= 0) {
        // Small answers go out at once instead of waiting on the peer's
        // delayed acknowledgement.
        int yes = 1;
        setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    bool refuse = false;
    if (!c->trusted) {
        c->counted = true;
        refuse = !perAddress.Enter(c->key);
    }
    *socketContext = c;
    std::lock_guard<std::mutex> guard(connectionsLock);
    connections.insert(c);
    if ((refuse || draining) && c->fd >= 0) {
        shutdown(c->fd, SHUT_RDWR);
        c->cut = true;
        if (refuse) metrics.CountRefusedConnection();
    }
}

void* CHttpServer::OnRequestLine(const char* uri, MHD_Connection* connection) {
    auto* request = new Request;
    request->target = uri != nullptr ? uri : "";
    if (Connection* c = ConnectionOf(connection)) {
        // A request whose line arrives just before the idle limit (a proxy
        // reusing its keep-alive connection at that moment) gets a second to
        // be read and answered. Only that second: a slow client still ends
        // within the deadline plus one second of opening or of its last answer.
        std::lock_guard<std::mutex> guard(connectionsLock);
        c->inRequest = true;
        c->deadline = std::max(c->deadline, Clock::now() + std::chrono::seconds(1));
        request->client = c->address;
    }
    return request;
}

int CHttpServer::Answer(MHD_Connection* connection, Request& request, const HttpReply& reply) {
    // A loaded file goes out from where it lies: its owner is held by the
    // request (request.reply.keep) until the library reports it complete.
    MHD_Response* response =
        reply.sharedData != nullptr
            ? MHD_create_response_from_buffer(reply.sharedSize, const_cast<char*>(reply.sharedData),
                                              MHD_RESPMEM_PERSISTENT)
            : MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()),
                                              MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return 0;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    if (draining) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    request.status = reply.status;
    // Counted and logged as the answer is handed over: the library may
    // report the request complete only later, after the client has moved on.
    double seconds = std::chrono::duration<double>(Clock::now() - request.start).count();
    metrics.Record(request.route, reply.status, seconds);
    if (accessLog) Log(request, reply.status, reply.BodySize(), seconds);
    if (reply.BodySize() > limits.connectionMemory) {
        // A big answer (the game itself) gets time to travel; the deadline
        // comes back to the usual one once it has been sent.
        if (Connection* c = ConnectionOf(connection)) {
            std::lock_guard<std::mutex> guard(connectionsLock);
            c->deadline = std::max(c->deadline, Clock::now() + std::chrono::seconds(limits.requestSeconds +
                                                                                    CWebRoot::SendSeconds(reply.BodySize())));
        }
    }
    MHD_Result queued = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES ? 1 : 0;
}

int CHttpServer::OnRequest(MHD_Connection* connection, const char* url, const char* method,
                           const char* uploadData, size_t* uploadSize, void** requestContext) {
    auto* request = static_cast<Request*>(*requestContext);
    if (request == nullptr) {
        request = new Request;
        *requestContext = request;
    }
    if (request->queued) {
        // Refused from the headers: the body is never looked at (the library
        // drops it and closes).
        *uploadSize = 0;
        return 1;
    }
    if (*uploadSize != 0) {
        if (!request->readsBody) {
            *uploadSize = 0;
            return 1;
        }
        return TakeBody(connection, *request, uploadData, uploadSize);
    }
    if (request->handled) {
        // The whole request is in: answer. Answering only now, not from the
        // first call, is what lets the library keep the connection alive.
        if (request->readsBody && request->route == RouteId::Commit) {
            request->reply = HandleCommit(request->body, desk, store, NowSeconds());
            std::string().swap(request->body);
        } else if (request->readsBody && !request->suspended) {
            std::unique_ptr<ReplayJob> job;
            ReplayAnswer answer;
            const bool now = ranked->Check(request->body, NowSeconds(), ClientKeyOf(connection), answer, job);
            std::string().swap(request->body);
            if (!now) {
                // The re-play runs on a worker; this request thread goes
                // back to serving others until the worker resumes it.
                request->suspended = true;
                MHD_suspend_connection(connection);
                ranked->Run(std::move(job), [this, request, connection](const ReplayAnswer& done) {
                    CountReplay(done);
                    request->reply = done.reply;
                    MHD_resume_connection(connection);
                });
                return 1;
            }
            CountReplay(answer);
            request->reply = answer.reply;
        }
        request->queued = true;
        return Answer(connection, *request, request->reply);
    }
    request->handled = true;
    request->method = method != nullptr ? method : "";
    request->path = url != nullptr ? url : "";
    request->reply = Decide(connection, *request);
    if (request->readsBody) return 1;

    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* chunked =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    bool bodyFollows = (length != nullptr && std::strtoull(length, nullptr, 10) > 0) || chunked != nullptr;
    if (bodyFollows) {
        request->queued = true;
        return Answer(connection, *request, request->reply);
    }
    return 1;
}

void CHttpServer::CountReplay(const ReplayAnswer& answer) {
    metrics.CountReplay(answer.outcome);
    if (answer.bound) metrics.CountBinding();
    if (answer.daily) metrics.CountDailyGame();
    if (answer.cpuSeconds > 0.0) metrics.AddVerificationCpu(answer.cpuSeconds);
}

int CHttpServer::TakeBody(MHD_Connection* connection, Request& request, const char* data, size_t* size) {
    if (request.body.size() + *size > request.maxBody) {
        // A chunked body gives no length up front: it is cut where it passes
        // the limit. The library cannot answer in the middle of a body, so
        // the connection closes at once; it is counted and logged as the 413
        // it stands for.
        request.readsBody = false;
        std::string().swap(request.body);
        *size = 0;
        request.queued = true;
        if (request.route == RouteId::Replay) metrics.CountReplay(ReplayOutcome::TooLarge);
        return Answer(connection, request, PlainReply(413, "request body too large"));
    }
    if (request.body.empty()) request.body.reserve(request.maxBody);
    request.body.append(data, *size);
    *size = 0;
    return 1;
}

void CHttpServer::SetWebRoot(std::shared_ptr<const CWebRoot> root) {
    std::lock_guard<std::mutex> hold(webRootLock);
    webRoot = std::move(root);
}

std::string CHttpServer::ClientKeyOf(MHD_Connection* connection) {
    Connection* c = ConnectionOf(connection);
    std::string key = c != nullptr ? c->key : "";
    if (c != nullptr && c->trusted) {
        const char* forwarded = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP");
        std::string real = forwarded != nullptr ? ClientKeyFromText(forwarded) : "";
        if (!real.empty()) key = real;
    }
    return key;
}

HttpReply CHttpServer::Decide(MHD_Connection* connection, Request& request) {
    const MHD_ConnectionInfo* sizeInfo =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    int headerLines = MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr);
    if ((sizeInfo != nullptr && sizeInfo->header_size > limits.maxHeaderBytes) ||
        headerLines > int(limits.maxHeaderLines)) {
        return PlainReply(431, "request header too large");
    }

    Connection* c = ConnectionOf(connection);
    request.client = c != nullptr ? c->address : "";
    const char* id = nullptr;
    if (c != nullptr && c->trusted) {
        std::string real = AddressFromText(
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP") != nullptr
                ? MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Real-IP")
                : "");
        if (!real.empty()) request.client = real;
        id = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Request-ID");
    }
    request.requestId = PlainRequestId(id) ? id : MakeRequestId();
    if (accessLog) {
        const char* agent = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_USER_AGENT);
        request.agent = agent != nullptr ? agent : "";
    }

    unsigned methodBit = MethodBitFor(request.method);
    std::shared_ptr<const CWebRoot> root;
    {
        std::lock_guard<std::mutex> hold(webRootLock);
        root = webRoot;
    }
    if (root != nullptr && CWebRoot::Covers(request.path)) {
        if ((methodBit & (kGet | kHead)) == 0) {
            HttpReply reply = PlainReply(405, "method not allowed");
            reply.headers.emplace_back("Allow", AllowedMethods(kGet | kHead));
            return reply;
        }
        request.playKey = ClientKeyOf(connection);
        request.inPlay = true;
        if (!playPerAddress.Enter(request.playKey)) {
            HttpReply reply = PlainReply(429, "too many downloads at once");
            reply.headers.emplace_back("Retry-After", "1");
            return reply;
        }
        HttpReply reply =
            root->Serve(request.path, MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Accept-Encoding"));
        if (reply.sharedData != nullptr) reply.keep = root;
        return reply;
    }
    // The product page's picture and the operator's downloads.
    if (ProductFileCovers(request.path) && (methodBit & (kGet | kHead)) != 0) return ServeProductFile(request.path);
    const Route* route = FindRoute(request.path);
    // Health and metrics live on the operations address only.
    if (route != nullptr && route->operations) route = nullptr;
    if (route != nullptr) request.route = route->id;
    // Unknown paths read as such only to the methods that never carry a
    // body; any other method there is refused like a body on a GET route.
    if (route == nullptr && (methodBit & (kGet | kHead)) != 0) return PlainReply(404, "not found");
    if (route == nullptr || (route->methods & methodBit) == 0) {
        HttpReply reply = PlainReply(405, "method not allowed");
        reply.headers.emplace_back("Allow", AllowedMethods(route != nullptr ? route->methods : kGet | kHead));
        return reply;
    }
    // Refused from the headers alone, before a byte of body is read.
    const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    const char* chunked =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    if ((length != nullptr && std::strtoull(length, nullptr, 10) > route->maxBody) ||
        (chunked != nullptr && route->maxBody == 0)) {
        return PlainReply(413, "request body too large");
    }

    std::string_view target = request.target;
    size_t question = target.find('?');
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);

    switch (route->id) {
        case RouteId::Ranking:
            return HandleRanking(query, store, verifiedOnly);
        case RouteId::Register: {
            std::string key = ClientKeyOf(connection);
            return HandleRegister(
                query, store,
                [&] { return registrations.Allow(key, std::chrono::duration<double>(Clock::now() - epoch).count()); },
                methodBit != kHead);
        }
        case RouteId::Replay: {
            // Charged before a byte of the body is read, so a flood costs
            // neither memory nor re-plays.
            if (!replays.Allow(ClientKeyOf(connection), std::chrono::duration<double>(Clock::now() - epoch).count())) {
                metrics.CountReplay(ReplayOutcome::RateLimited);
                HttpReply reply = PlainReply(429, "too many replays");
                reply.headers.emplace_back("Retry-After", "1");
                return reply;
            }
            request.readsBody = true;
            request.maxBody = route->maxBody;
            return HttpReply{};
        }
        case RouteId::Commit: {
            if (desk == nullptr) return PlainReply(404, "not found");
            if (!commits.Allow(ClientKeyOf(connection), std::chrono::duration<double>(Clock::now() - epoch).count())) {
                HttpReply reply = PlainReply(429, "too many commitments");
                reply.headers.emplace_back("Retry-After", "1");
                return reply;
            }
            request.readsBody = true;
            request.maxBody = route->maxBody;
            return HttpReply{};
        }
        case RouteId::Daily: {
            // A daily ticket costs what any ticket does, from the same budget.
            if (desk != nullptr &&
                !tickets.Allow(ClientKeyOf(connection), std::chrono::duration<double>(Clock::now() - epoch).count())) {
                HttpReply reply = PlainReply(429, "too many tickets");
                reply.headers.emplace_back("Retry-After", "1");
                return reply;
            }
            HttpReply reply = HandleDaily(query, desk, store, NowSeconds());
            if (reply.status == 200) metrics.CountDailyTicket();
            return reply;
        }
        case RouteId::Lists:
            return HandleLists(query, store);
        case RouteId::Watch: {
            bool served = false;
            HttpReply reply =
                HandleWatch(query, MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Accept-Encoding"),
                            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-None-Match"), store, served);
            if (served) metrics.CountReplayServed();
            return reply;
        }
        case RouteId::ProductPage:
            return HandleProductPage(store, verifiedOnly);
        case RouteId::ShortPage:
            return RedirectToProductPage();
        case RouteId::Ticket: {
            if (desk == nullptr) return PlainReply(404, "not found");
            if (!tickets.Allow(ClientKeyOf(connection), std::chrono::duration<double>(Clock::now() - epoch).count())) {
                HttpReply reply = PlainReply(429, "too many tickets");
                reply.headers.emplace_back("Retry-After", "1");
                return reply;
            }
            return HandleTicket(query, *desk, store, NowSeconds());
        }
        case RouteId::Health:
        case RouteId::Metrics:
        case RouteId::Other:
            break;
    }
    return PlainReply(404, "not found");
}

void CHttpServer::OnCompleted(MHD_Connection* connection, void** requestContext) {
    auto* request = static_cast<Request*>(*requestContext);
    *requestContext = nullptr;
    if (Connection* c = ConnectionOf(connection)) {
        std::lock_guard<std::mutex> guard(connectionsLock);
        c->inRequest = false;
        c->deadline = Clock::now() + std::chrono::seconds(limits.requestSeconds);
    }
    if (request == nullptr) return;
    if (request->inPlay) playPerAddress.Leave(request->playKey);
    int status = 0;
    if (request->status == 0) {
        // Answered by the library itself (a malformed or oversized request).
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_HTTP_STATUS);
        if (info != nullptr) status = int(info->http_status);
    }
    if (status != 0) {
        double seconds = std::chrono::duration<double>(Clock::now() - request->start).count();
        metrics.Record(request->route, status, seconds);
        if (accessLog) Log(*request, status, 0, seconds);
    }
    delete request;
}

int CHttpServer::OnOperationsRequest(MHD_Connection* connection, const char* url, const char* method) {
    Clock::time_point start = Clock::now();
    std::string path = url != nullptr ? url : "";
    unsigned methodBit = MethodBitFor(method != nullptr ? method : "");
    const Route* route = FindRoute(path);
    RouteId id = route != nullptr && route->operations ? route->id : RouteId::Other;
    HttpReply reply;
    if (id == RouteId::Other) {
        reply = PlainReply(404, "not found");
    } else if ((methodBit & (kGet | kHead)) == 0) {
        reply = PlainReply(405, "method not allowed");
        reply.headers.emplace_back("Allow", "GET, HEAD");
    } else if (id == RouteId::Health) {
        reply = HandleHealth(store);
    } else {
        ScrapeFigures figures;
        figures.openConnections = OpenConnections();
        figures.droppedLogLines = log.Dropped();
        figures.databaseUp = store.Reachable();
        figures.pool = store.Pool();
        figures.verificationsRunning = pool->Running();
        figures.verificationQueue = int(pool->Depth());
        figures.verificationWorkers = int(pool->Workers());
        figures.verifications = pool->Completed();
        reply.contentType = "text/plain; version=0.0.4; charset=utf-8";
        reply.headers.emplace_back("Cache-Control", "no-store");
        reply.body = metrics.Render(figures);
    }
    metrics.Record(id, reply.status, std::chrono::duration<double>(Clock::now() - start).count());
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return 0;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_Result queued = MHD_queue_response(connection, unsigned(reply.status), response);
    MHD_destroy_response(response);
    return queued == MHD_YES ? 1 : 0;
}

// One line per request: time, client, method, path (never the query),
// status, bytes of the answer's body, duration, user agent, request id.
void CHttpServer::Log(const Request& request, int status, size_t bytes, double seconds) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // The date and time change once a second; each request thread keeps
    // its text until then.
    thread_local time_t shownSecond = -1;
    thread_local char when[32];
    if (now.tv_sec != shownSecond) {
        tm utc;
        gmtime_r(&now.tv_sec, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &utc);
        shownSecond = now.tv_sec;
    }
    std::string path = request.path;
    if (path.empty()) {
        // Answered before the path was parsed: take it from the request line.
        path = request.target.substr(0, request.target.find('?'));
    }
    const std::string method = LoggablePath(request.method.empty() ? "-" : request.method, 16);
    const std::string agent = LoggableText(request.agent.c_str());
    char head[96], figures[64];
    std::snprintf(head, sizeof head, "%s.%03ldZ ", when, now.tv_nsec / 1000000);
    std::snprintf(figures, sizeof figures, " %d %zu %.3fms ", status, bytes, seconds * 1000.0);
    std::string line;
    line.reserve(640);
    line += head;
    line += request.client.empty() ? "-" : LoggablePath(request.client, 64);
    line += ' ';
    line += method;
    line += ' ';
    line += LoggablePath(path);
    line += figures;
    line += agent;
    line += ' ';
    line += request.requestId.empty() ? "-" : LoggablePath(request.requestId, 64);
    log.Write(line);
}
