#include "front/ranked_ticket.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "net/player_key.h"
#include "platform/background_fetch.h"
#include "platform/seams.h"

namespace {

// A failed request is not repeated for 5 s (frames at 60 a second), and a
// ticket older than 50 min is dropped: the server keeps one for an hour. A
// ticket in hand for more than a minute is replaced by a fresh one (kept
// until the fresh one comes), so a deal spends little time outside play.
constexpr int64_t kRetryFrames = 5 * 60;
constexpr uint64_t kTicketKeepSeconds = 50 * 60;
constexpr uint64_t kTicketFreshSeconds = 60;

struct TicketSlot {
    TicketRefusal refusal = TicketRefusal::None;
    bool inHand = false;
    uint8_t bytes[kTicketBytes] = {};
    Ticket ticket;
    uint64_t receivedAt = 0;
    bool gameTicketed = false;
    uint64_t gameReceivedAt = 0;
    uint8_t gameBytes[kTicketBytes] = {};
    int64_t retryAfterFrame = 0;
    std::string askedName;
};

TicketSlot slot;
CBackgroundFetch fetch;
// The last few tickets dealt to this key, by id and issue time.
struct Dealt {
    uint8_t id[kTicketIdBytes] = {};
    uint64_t issued = 0;
};
Dealt dealt[8];
int dealtNext = 0;
bool dailyUnderWay = false;
// Tickets dealt in the same second overtake each other (the server counts
// issue times in seconds): after a deal, the next request waits a second.
constexpr int64_t kDealGapFrames = 60;
int64_t quietUntilFrame = 0;

bool Overtaken() { return slot.inHand && TicketOvertaken(slot.ticket); }

HttpOptions TicketOptions() {
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    return options;
}

uint64_t Now() { return uint64_t(CalendarTimeSeconds()); }

}  // namespace

void AskForTicket() {
    if (settings.rankingServer.empty() || globals.playerName.empty() || !CurrentPlayerKey().ready) return;
    if (slot.inHand && (std::strcmp(slot.ticket.name, globals.playerName.c_str()) != 0 ||
                        Now() > slot.receivedAt + kTicketKeepSeconds)) {
        slot.inHand = false;
    }
    const bool fresh = slot.inHand && Now() <= slot.receivedAt + kTicketFreshSeconds && !Overtaken();
    if (fresh || fetch.Busy() || dailyUnderWay || globals.frameCount < slot.retryAfterFrame ||
        globals.frameCount < quietUntilFrame) {
        return;
    }
    slot.askedName = globals.playerName;
    fetch.Start(TicketRequestAddress(settings.rankingServer, globals.playerName, CurrentPlayerKey(), Now()),
                TicketOptions());
}

void NoteTicketDealt(const Ticket& ticket) {
    for (const Dealt& d : dealt) {
        if (d.issued == ticket.issued && std::memcmp(d.id, ticket.id, kTicketIdBytes) == 0) return;
    }
    quietUntilFrame = globals.frameCount + kDealGapFrames;
    Dealt& d = dealt[dealtNext];
    std::memcpy(d.id, ticket.id, kTicketIdBytes);
    d.issued = ticket.issued;
    dealtNext = (dealtNext + 1) % int(std::size(dealt));
}

bool TicketOvertaken(const Ticket& ticket) {
    for (const Dealt& d : dealt) {
        if (d.issued != 0 && d.issued >= ticket.issued && std::memcmp(d.id, ticket.id, kTicketIdBytes) != 0)
            return true;
    }
    return false;
}

void SetDailyRequestUnderWay(bool underWay) { dailyUnderWay = underWay; }

bool TicketRequestUnderWay() { return fetch.Busy(); }

void UseTicketForGame(const uint8_t bytes[kTicketBytes]) {
    slot.gameTicketed = true;
    std::memcpy(slot.gameBytes, bytes, kTicketBytes);
    slot.gameReceivedAt = Now();
}

void PollTicket() {
    long status = 0;
    std::string body;
    if (!fetch.TakeAnswer(status, body)) return;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    Ticket ticket;
    // Only a ticket for this player's name and key is worth keeping; the
    // server is the one that checks the seal.
    const bool usable = status == 200 && ParseTicketText(body, ticket) && slot.askedName == ticket.name &&
                        std::memcmp(ticket.key, CurrentPlayerKey().publicKey, kPlayerKeyBytes) == 0;
    if (!usable) {
        slot.retryAfterFrame = globals.frameCount + kRetryFrames;
        // No answer says nothing new about the name or the clock.
        if (status != 0) slot.refusal = TicketRefusalOf(status, body);
        return;
    }
    slot.refusal = TicketRefusal::None;
    NoteTicketDealt(ticket);
    slot.ticket = ticket;
    PackTicket(ticket, slot.bytes);
    slot.receivedAt = Now();
    slot.inHand = true;
}

bool TicketInHand() {
    return slot.inHand && std::strcmp(slot.ticket.name, globals.playerName.c_str()) == 0 && !Overtaken();
}

bool TakeTicket(uint32_t words[4], uint8_t bytes[kTicketBytes]) {
    // A fresh ticket on its way was dealt now: the server would count it a
    // second deal during this game and void the game's. So it is waited for
    // (within the request's own time limit) and the game dealt from it.
    const bool waited = slot.inHand && fetch.Busy();
    if (waited) {
        fetch.Wait();
        PollTicket();
    }
    // Overtaken by a ticket dealt since (the daily deal's): one more request,
    // waited for in the same bounds (unless one was waited for already: a
    // frame waits for one request at most).
    if (!waited && Overtaken() && fetch.Start(TicketRequestAddress(settings.rankingServer, globals.playerName,
                                                        CurrentPlayerKey(), Now()),
                                   TicketOptions())) {
        slot.askedName = globals.playerName;
        fetch.Wait();
        PollTicket();
    }
    if (Overtaken()) slot.inHand = false;
    slot.gameTicketed = TicketInHand() && Now() <= slot.receivedAt + kTicketKeepSeconds;
    slot.inHand = false;
    if (!slot.gameTicketed) return false;
    std::memcpy(words, slot.ticket.words, sizeof slot.ticket.words);
    std::memcpy(slot.gameBytes, slot.bytes, kTicketBytes);
    slot.gameReceivedAt = slot.receivedAt;
    std::memcpy(bytes, slot.bytes, kTicketBytes);
    return true;
}

const uint8_t* CurrentGameTicket() { return slot.gameTicketed ? slot.gameBytes : nullptr; }

uint64_t CurrentGameTicketReceived() { return slot.gameTicketed ? slot.gameReceivedAt : 0; }

void ResetTickets() {
    long status;
    std::string body;
    // A request under way ends within its own timeout.
    fetch.Wait();
    fetch.TakeAnswer(status, body);
    slot = TicketSlot{};
    for (Dealt& d : dealt) d = Dealt{};
    dailyUnderWay = false;
    quietUntilFrame = 0;
}

// The server's own words (server/tickets.cpp): a 403 is the name's, a 400
// about the clock is the computer's.
TicketRefusal TicketRefusalOf(long status, const std::string& body) {
    if (status == 403) return body.find("banned") != std::string::npos ? TicketRefusal::Banned : TicketRefusal::NameTaken;
    if (status == 400 && body.find("clock") != std::string::npos) return TicketRefusal::Clock;
    return TicketRefusal::None;
}

RankedLines RankedTicketLines() {
    if (settings.rankingServer.empty()) return {kUnrankedLine, kNoServerLine};
    if (TicketInHand()) return {kRankedLine, nullptr};
    // A refusal for another name than the one now set says nothing of it.
    if (slot.askedName != globals.playerName) return {kUnrankedLine, nullptr};
    switch (slot.refusal) {
        case TicketRefusal::Banned: return {kUnrankedLine, kBannedLine};
        case TicketRefusal::NameTaken: return {kUnrankedLine, kNameTakenLine};
        case TicketRefusal::Clock: return {kUnrankedLine, kClockLine};
        case TicketRefusal::None: break;
    }
    return {kUnrankedLine, nullptr};
}
