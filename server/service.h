// What the ranking server answers, independent of the HTTP library: the
// route table, and the handlers that turn a request into a reply.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CScoreStore;

enum class RouteId {
    Ranking,
    Register,
    Replay,
    Ticket,
    Commit,
    Daily,
    Lists,
    Watch,
    ProductPage,
    ShortPage,
    Health,
    Metrics,
    Other
};
constexpr int kRouteCount = 13;

// What became of a replay.cgi request. Verified, refused for its shape
// (malformed), its ticket (unranked: none; bad_ticket: not this ranking's
// seal, another name or words, out of its time, not signed by its key;
// ticket_reused), its presses, a name another key owns, its re-play
// (tampered), no such registration, its size or rate, or answered 503
// (the database away, or the verification queue full: busy).
enum class ReplayOutcome {
    Verified,
    Malformed,
    Tampered,
    Unregistered,
    TooLarge,
    RateLimited,
    Unavailable,
    Unranked,
    BadTicket,
    TicketReused,
    InhumanPresses,
    NameTaken,
    Busy,
    TicketVoided,   // a newer ticket was dealt to the key
    OverBudget,     // the name is free, but its block or the ranking bound enough names for now
    NoScore,        // a game that scored nothing, or too slight to claim a name
    Failed,         // the re-play itself broke (500)
    NotCommitted,   // no commitment on file for its ticket, another one, or one too late for its game
};
constexpr int kReplayOutcomeCount = 18;

enum MethodBit : unsigned { kGet = 1, kHead = 2, kPost = 4 };

// One entry per path that is served. Only the methods listed are allowed
// (405 for any other, answered before a body is read); a request body may
// be at most maxBody bytes (413 beyond, before it is read).
struct Route {
    const char* path;
    RouteId id;
    unsigned methods;
    size_t maxBody;
    const char* label;  // the route's name in metrics
    // Served only on the operations address (--ops-bind), never on the
    // public one.
    bool operations;
};

// The route for a decoded path, or null when nothing is served there.
const Route* FindRoute(std::string_view path);
const char* RouteLabel(RouteId id);
// kGet/kHead/kPost for a method name, 0 for anything else.
unsigned MethodBitFor(std::string_view method);

struct HttpReply {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    // A body that lives elsewhere (a file of the loaded web root), sent from
    // where it is without a copy; keep holds its owner until the answer has
    // gone. Used instead of body when sharedData is set.
    const char* sharedData = nullptr;
    size_t sharedSize = 0;
    std::shared_ptr<const void> keep;
    size_t BodySize() const { return sharedData != nullptr ? sharedSize : body.size(); }
};

HttpReply PlainReply(int status, const std::string& text);
// An answer no cache may keep.
HttpReply NoStore(HttpReply reply);
// The store could not say: 503 with Retry-After, its error logged under what.
HttpReply StoreUnavailable(const char* what, CScoreStore& store);

// The raw value of a query parameter that must appear exactly once. The
// query is read as sent: repeated pairs or a value with a second "=" must
// not slip through.
bool SingleParam(std::string_view query, std::string_view key, std::string& value);

// query is the raw text after "?" (may be empty).
// verifiedOnly lists only records proven by a replay.
HttpReply HandleRanking(std::string_view query, CScoreStore& store, bool verifiedOnly = false);
// admit is asked only for a well-formed record, just before it is stored;
// false answers 429 (the sender is over its registration budget). A HEAD
// (store false) is answered as the GET would be for a well-formed record,
// and neither stores nor spends the budget. A banned name is 403.
HttpReply HandleRegister(std::string_view query, CScoreStore& store, const std::function<bool()>& admit,
                         bool storeIt = true);
// "/" and "/product/qz41": a permanent redirect to the product page.
HttpReply RedirectToProductPage();
HttpReply HandleProductPage(CScoreStore& store, bool verifiedOnly = false);
// The Allow header for a route's methods.
std::string AllowedMethods(unsigned methods);
HttpReply HandleHealth(CScoreStore& store);
