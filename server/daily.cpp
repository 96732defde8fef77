/*
 * Serves three routes. HandleDaily deals a key one daily ticket for the current UTC day and a
 * mode, HandleLists reads a verified or daily list into tab-separated lines, and HandleWatch hands
 * out a kept replay by id with caching headers. UtcDay and ValidDay convert between Unix seconds
 * and YYYY-MM-DD text, and that day text keys both the daily deal and the daily lists. Every error
 * and every dealt ticket is marked not to be stored, while a served replay is marked cacheable.
 */
#include "server/daily.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/player_name.h"
#include "core/ticket.h"
#include "server/score_store.h"
#include "server/tickets.h"
#include "server/web_root.h"

namespace {

bool Mode(std::string_view query, int& mode) {
    std::string text;
    // Only the exact text 0 or 1 passes: 01, a sign or an empty value is refused, as is whatever
    // SingleParam refuses.
    if (!SingleParam(query, "mode", text) || (text != "0" && text != "1")) return false;
    mode = text[0] - '0';
    return true;
}

bool ReplayId(const std::string& id) {
    // Ids are 1 to 32 ASCII letters, digits, hyphens or underscores, so HandleWatch can put one
    // between quotes as its ETag without escaping.
    if (id.empty() || id.size() > 32) return false;
    for (unsigned char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

// Whether the query has the key at all (once or more).
bool Mentions(std::string_view query, std::string_view key) {
    // Each &-separated pair is matched on the text before its first '=', so both name=x and a bare
    // name count; an empty query gives false.
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (pair.substr(0, pair.find('=')) == key) return true;
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return false;
}

void Line(std::string& out, const ListEntry& entry) {
    // Fields in order: place, id, name, score, character, separated by tabs.
    out += std::to_string(entry.place) + "\t" + entry.id + "\t" + entry.name + "\t" + std::to_string(entry.score) +
           "\t" + std::to_string(entry.character) + "\n";
}

}  // namespace

// 16 bytes hold the ten-character day and its terminator for any four-digit year; 86400 gives
// 1970-01-02.
std::string UtcDay(uint64_t seconds) {
    const time_t at = time_t(seconds);
    tm utc{};
    gmtime_r(&at, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

bool ValidDay(std::string_view text) {
    // The shape is checked first: exactly ten characters, hyphens at positions 4 and 7, and digits
    // everywhere else.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    tm day{};
    day.tm_year = std::atoi(std::string(text.substr(0, 4)).c_str()) - 1900;
    day.tm_mon = std::atoi(std::string(text.substr(5, 2)).c_str()) - 1;
    day.tm_mday = std::atoi(std::string(text.substr(8, 2)).c_str());
    day.tm_hour = 12;
    // Years before 1970 are refused, which keeps timegm's result from being negative before the
    // uint64_t cast; month 00 and day 00 fail here, and a day past the month's end is caught by
    // the round trip below.
    if (day.tm_year < 70 || day.tm_mon < 0 || day.tm_mon > 11 || day.tm_mday < 1) return false;
    // A day that does not exist (the 31st of April) comes back as another.
    return UtcDay(uint64_t(timegm(&day))) == text;
}

HttpReply HandleDaily(std::string_view query, const CTicketDesk* desk, CScoreStore& store, uint64_t now) {
    // The checks run in order: a desk, the mode, then the signed request, which CheckTicketRequest
    // either accepts (filling name and key) or answers with the refusal it fills in.
    if (desk == nullptr) return NoStore(PlainReply(404, "no daily"));
    int mode = 0;
    if (!Mode(query, mode)) return NoStore(PlainReply(400, "mode must be 0 or 1"));
    std::string name;
    uint8_t key[kPlayerKeyBytes];
    HttpReply refused;
    if (!CheckTicketRequest(query, store, now, name, key, refused)) return refused;
    const std::string day = UtcDay(now);
    const Ticket ticket = desk->IssueDaily(name, key, now, day, mode);
    // A ticket id the store already has as played answers 410.
    switch (store.DailyPlayed(ticket.id)) {
        case Stored::Yes:
            return NoStore(PlainReply(410, "played"));
        case Stored::Failed:
            return StoreUnavailable("daily", store);
        case Stored::No:
            break;
    }
    // Dealt like any ticket (a newer deal voids a game under way), and
    // noted as today's for this key, so its game is listed and played once.
    // Daily tickets are kept for two days: "played" holds all of their day.
    if (!store.DealDaily(ticket.id, day, mode, key, UtcDay(now - 2 * 24 * 3600)) ||
        !store.DealTicket(key, ticket.id, ticket.issued)) {
        // Either write failing gives the unavailable answer; the day passed last is two days back,
        // so at noon on 1970-01-03 it is 1970-01-01.
        return StoreUnavailable("daily", store);
    }
    HttpReply reply;
    reply.body = TicketText(ticket);
    return NoStore(reply);
}

HttpReply HandleLists(std::string_view query, CScoreStore& store) {
    int mode = 0;
    // The checks run in order: mode, list, date (daily only), then name only when the query
    // mentions it. An absent name reaches ReadList as an empty string, and the verified list is
    // read with an empty day.
    if (!Mode(query, mode)) return NoStore(PlainReply(400, "mode must be 0 or 1"));
    std::string list, day, name;
    if (!SingleParam(query, "list", list) || (list != "verified" && list != "daily")) {
        return NoStore(PlainReply(400, "list must be verified or daily"));
    }
    if (list == "daily" && (!SingleParam(query, "date", day) || !ValidDay(day))) {
        return NoStore(PlainReply(400, "date must be a day, YYYY-MM-DD"));
    }
    // Mentions separates an absent name from a bad one: a name key whose value SingleParam or
    // IsPlayerName rejects is refused rather than ignored.
    if (Mentions(query, "name") && (!SingleParam(query, "name", name) || !IsPlayerName(name))) {
        return NoStore(PlainReply(400, "name must be 1 to 8 letters or digits"));
    }
    ListAnswer answer;
    if (!store.ReadList(mode, list == "daily" ? day : std::string(), name, answer)) return StoreUnavailable("lists", store);
    HttpReply reply;
    // The body is a total line, one line per top entry, and a line led by "you" for the player's
    // own entry when the store found one.
    reply.body = "total\t" + std::to_string(answer.total) + "\n";
    for (const ListEntry& entry : answer.top) Line(reply.body, entry);
    if (answer.hasOwn) {
        reply.body += "you\t";
        Line(reply.body, answer.own);
    }
    return NoStore(reply);
}

HttpReply HandleWatch(std::string_view query, const char* acceptEncoding, const char* ifNoneMatch,
                      CScoreStore& store, bool& served) {
    // served stays false for every error reply and is set for both 200 and 304.
    served = false;
    std::string id;
    if (!SingleParam(query, "id", id) || !ReplayId(id)) return NoStore(PlainReply(400, "malformed id"));
    std::string body, gzip;
    switch (store.KeptReplay(id, body, gzip)) {
        case Stored::No:
            return NoStore(PlainReply(404, "no such replay"));
        case Stored::Failed:
            return StoreUnavailable("watch", store);
        case Stored::Yes:
            break;
    }
    // A kept replay never changes under its id: the id is its tag, and
    // caches keep it for good.
    const std::string tag = "\"" + id + "\"";
    HttpReply reply;
    reply.contentType = "application/octet-stream";
    reply.headers.emplace_back("ETag", tag);
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    if (!gzip.empty()) reply.headers.emplace_back("Vary", "Accept-Encoding");
    served = true;
    // Only the whole header value is compared, so a list of several tags does not match. A match,
    // or *, answers 304 with no body but the same ETag and cache headers.
    if (ifNoneMatch != nullptr && (tag == ifNoneMatch || std::strcmp(ifNoneMatch, "*") == 0)) {
        reply.status = 304;
        return reply;
    }
    // The gzip form goes out only when the store kept one and the client accepts it, while Vary is
    // sent whenever a gzip form exists, even when the plain body is chosen.
    if (!gzip.empty() && CWebRoot::AcceptsGzip(acceptEncoding)) {
        reply.headers.emplace_back("Content-Encoding", "gzip");
        reply.body = std::move(gzip);
    } else {
        reply.body = std::move(body);
    }
    return reply;
}
