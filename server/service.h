// What the ranking server answers, independent of the HTTP library: the
// route table, and the handlers that turn a request into a reply.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CScoreStore;
class CTrustLedger;

enum class RouteId { Ranking, Register, Replay, ProductPage, Health, Metrics, Ticket, Other };
constexpr int kRouteCount = 8;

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
};

HttpReply PlainReply(int status, const std::string& text);

// The raw value of a query parameter that must appear exactly once. The
// query is read as sent: repeated pairs or a value with a second "=" must
// not slip through.
bool SingleParam(std::string_view query, std::string_view key, std::string& value);

// query is the raw text after "?" (may be empty).
// verifiedOnly lists only records proven by a replay.
// The verified list comes from the ledger's per-name table when there is one.
HttpReply HandleRanking(std::string_view query, CScoreStore& store, bool verifiedOnly = false,
                        CTrustLedger* ledger = nullptr);
// admit is asked only for a well-formed record, just before it is stored;
// false answers 429 (the sender is over its registration budget).
HttpReply HandleRegister(std::string_view query, CScoreStore& store, const std::function<bool()>& admit);
HttpReply HandleProductPage(CScoreStore& store, bool verifiedOnly = false, CTrustLedger* ledger = nullptr);
// The Allow header for a route's methods.
std::string AllowedMethods(unsigned methods);
HttpReply HandleHealth(CScoreStore& store);
