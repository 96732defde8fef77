/*
 * Holds the route table and the request handlers, none of which depend on the HTTP library.
 * FindRoute gives the route for a path and MethodBitFor gives the bit to check against its
 * methods; AllowedMethods builds the Allow text for a refusal. Handlers read query parameters
 * through SingleParam and then ask the score store. A store failure always becomes a 503 through
 * StoreUnavailable, and answers that must not be cached carry a no-store header.
 */
#include "server/service.h"

#include <cstdio>
#include <ctime>

#include "server/commit.h"
#include "server/daily.h"
#include "server/pages.h"
#include "server/score_store.h"
#include "server/record.h"

namespace {

// The only route that could take a body later is one listed here with a
// non-zero maxBody and its method bit; the dispatcher enforces both.
const Route kRoutes[] = {
    {RANKING_PATH, RouteId::Ranking, kGet | kHead, 0, "ranking", false},
    {REGISTER_PATH, RouteId::Register, kGet | kHead, 0, "register", false},
    {REPLAY_PATH, RouteId::Replay, kPost, REPLAY_BODY_MAX, "replay", false},
    {TICKET_PATH, RouteId::Ticket, kGet | kHead, 0, "ticket", false},
    {COMMIT_PATH, RouteId::Commit, kPost, kCommitBodyBytes, "commit", false},
    {DAILY_PATH, RouteId::Daily, kGet | kHead, 0, "daily", false},
    {LISTS_PATH, RouteId::Lists, kGet | kHead, 0, "lists", false},
    {WATCH_PATH, RouteId::Watch, kGet | kHead, 0, "watch", false},
    {"/product/qz41/", RouteId::ProductPage, kGet | kHead, 0, "page", false},
    {"/product/qz41", RouteId::ShortPage, kGet | kHead, 0, "redirect", false},
    {"/", RouteId::ShortPage, kGet | kHead, 0, "redirect", false},
    {"/healthz", RouteId::Health, kGet | kHead, 0, "healthz", true},
    {"/metrics", RouteId::Metrics, kGet | kHead, 0, "metrics", true},
};

}  // namespace

// Paths are compared exactly and case-sensitively, one entry at a time, so "/product/qz41/" and
// "/product/qz41" are separate entries.
const Route* FindRoute(std::string_view path) {
    for (const Route& route : kRoutes) {
        if (path == route.path) return &route;
    }
    return nullptr;
}

// An id with no entry, such as RouteId::Other, is labelled "other". An id listed twice, as
// ShortPage is, takes its first entry's label.
const char* RouteLabel(RouteId id) {
    for (const Route& route : kRoutes) {
        if (route.id == id) return route.label;
    }
    return "other";
}

// Names must match exactly, so "get" or "Get" gives 0, a bit that no route's methods include.
unsigned MethodBitFor(std::string_view method) {
    if (method == "GET") return kGet;
    if (method == "HEAD") return kHead;
    if (method == "POST") return kPost;
    return 0;
}

// Names always come out in the fixed order GET, HEAD, POST. For kGet | kHead the text is "GET,
// HEAD", and for 0 it is empty.
std::string AllowedMethods(unsigned methods) {
    std::string text;
    for (auto [bit, name] : {std::pair{kGet, "GET"}, std::pair{kHead, "HEAD"}, std::pair{kPost, "POST"}}) {
        if ((methods & bit) == 0) continue;
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

HttpReply NoStore(HttpReply reply) {
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// The store's own error goes only to stderr. The client is told just to retry after five seconds,
// and the reply is marked no-store so that no cache keeps the refusal.
HttpReply StoreUnavailable(const char* what, CScoreStore& store) {
    std::fprintf(stderr, "korvamoss-server: %s: %s\n", what, store.LastError().c_str());
    HttpReply reply = PlainReply(503, "try again later");
    reply.headers.emplace_back("Retry-After", "5");
    return NoStore(reply);
}

// Every plain answer ends in a newline, so PlainReply(400, "x") sends "x\n" with the default text
// content type.
HttpReply PlainReply(int status, const std::string& text) {
    HttpReply reply;
    reply.status = status;
    reply.body = text + "\n";
    return reply;
}

// Everything after '#' is dropped. Each '&'-separated pair is then compared by its part before the
// first '='. The value is everything after that '=', further '=' included, and a bare key counts
// with an empty value. Only a count of exactly one succeeds: "mode=1&mode=1" finds two and fails
// even though value was set, and "a=1" asked for "mode" finds none.
bool SingleParam(std::string_view query, std::string_view key, std::string& value) {
    size_t fragment = query.find('#');
    if (fragment != std::string_view::npos) query = query.substr(0, fragment);
    int found = 0;
    while (true) {
        size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        size_t equals = pair.find('=');
        if (pair.substr(0, equals) == key) {
            ++found;
            value = equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
        }
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return found == 1;
}

HttpReply HandleRanking(std::string_view query, CScoreStore& store, bool verifiedOnly) {
    std::string mode;
    // The mode text must be exactly "0" or "1", so mode[0] - '0' below is 0 or 1. Text such as
    // "01" or " 1" is refused.
    if (!SingleParam(query, "mode", mode) || (mode != "0" && mode != "1")) {
        return PlainReply(400, "mode must be 0 or 1");
    }
    RankingList list;
    bool ok = verifiedOnly ? store.TopVerified(mode[0] - '0', list) : store.Top(mode[0] - '0', list);
    if (!ok) return StoreUnavailable("ranking", store);
    HttpReply reply;
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.body = FormatRankingAnswer(list);
    return reply;
}

HttpReply HandleRegister(std::string_view query, CScoreStore& store, const std::function<bool()>& admit,
                         bool storeIt) {
    std::string data;
    // A missing or repeated data parameter is a 400 before any decoding. The raw value is decoded
    // as sent.
    if (!SingleParam(query, "data", data)) return PlainReply(400, "data is required once");
    ScoreRecord record;
    RecordError error = DecodeScoreRecord(data, record);
    if (error != RecordError::None) return PlainReply(400, DescribeRecordError(error));
    // A HEAD skips both the admission budget and the store, so its answer depends only on whether
    // the record decodes.
    if (storeIt) {
        if (!admit()) {
            HttpReply reply = PlainReply(429, "too many registrations");
            reply.headers.emplace_back("Retry-After", "1");
            return reply;
        }
        switch (store.Register(record)) {
            case StoreResult::Failed:
                return StoreUnavailable("register", store);
            case StoreResult::Banned:
                return PlainReply(403, "name banned");
            // A record already on file counts as success, so a resend answers ok just as the first
            // send did.
            case StoreResult::Stored:
            case StoreResult::Duplicate:
                break;
        }
    }
    HttpReply reply;
    reply.headers.emplace_back("Cache-Control", "no-store");
    reply.body = "ok";
    return reply;
}

HttpReply HandleProductPage(CScoreStore& store, bool verifiedOnly) {
    RankingList lists[kModeCount];
    for (int mode = 0; mode < kModeCount; ++mode) {
        bool ok = verifiedOnly ? store.TopVerified(mode, lists[mode]) : store.Top(mode, lists[mode]);
        if (!ok) return StoreUnavailable("page", store);
    }
    DailyBoards daily;
    // Today's and yesterday's UTC days are read for both modes with an empty name, so no place of
    // one's own is looked up. Any failed read turns the whole page into a 503.
    const uint64_t now = uint64_t(std::time(nullptr));
    daily.days[0] = UtcDay(now);
    daily.days[1] = UtcDay(now - 24 * 3600);
    for (int when = 0; when < 2; ++when) {
        for (int mode = 0; mode < kModeCount; ++mode) {
            if (!store.ReadList(mode, daily.days[when], "", daily.lists[when][mode])) return StoreUnavailable("page", store);
        }
    }
    HttpReply reply;
    reply.contentType = "text/html; charset=utf-8";
    reply.headers.emplace_back("Content-Security-Policy", kProductPageCsp);
    reply.headers.emplace_back("Cache-Control", "no-cache");
    reply.body = RenderProductPage(lists, &daily);
    return reply;
}

HttpReply HandleHealth(CScoreStore& store) {
    // Healthy may write a probe row, so a health check can itself be the write that finds the
    // database unavailable.
    HttpReply reply = store.Healthy() ? PlainReply(200, "ok") : PlainReply(503, "database unavailable");
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// Status 301, with the target in both the Location header and the body text.
HttpReply RedirectToProductPage() {
    HttpReply reply = PlainReply(301, "/product/qz41/");
    reply.headers.emplace_back("Location", "/product/qz41/");
    return reply;
}
