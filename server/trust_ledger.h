// What the server must remember to trust a verified score: which key owns a
// name, which tickets have been spent, each verified game's press figures,
// and per mode and name the best verified score (kept as it is verified, so
// the verified list reads ten rows however many games were verified).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/ticket.h"
#include "server/record.h"
#include "server/score_store.h"

enum class KeyMatch { Free, Same, Other, Failed };
enum class TicketUse { Fresh, Used, Failed };

// What an operator looks at to find a bot among the verified games.
struct PressFacts {
    int presses = 0;
    int shortestInterval = 0;  // frames between the two closest presses; 0 with fewer than two
};

// Every implementation is safe to call from several threads at once. A
// failure means "try again later" (503), and LastError says why.
class CTrustLedger {
public:
    virtual ~CTrustLedger() = default;

    // Whether name is unbound, bound to key, or bound to another key.
    virtual KeyMatch NameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) = 0;
    // Binds name to key when it is free (trust on first use); the answer is
    // what the binding is afterwards (Same, or Other when another key was
    // first).
    virtual KeyMatch BindNameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) = 0;
    // Spends a ticket: Fresh the first time anywhere, Used afterwards.
    // Tickets issued before `forgetBefore` are dropped from memory (they are
    // refused by their age anyway).
    virtual TicketUse UseTicket(const uint8_t id[kTicketIdBytes], uint64_t issued, uint64_t forgetBefore) = 0;
    // A verified game: its figures are kept, and its score raises the name's
    // best verified score of the mode when higher.
    virtual bool RecordVerified(const ScoreRecord& record, const uint8_t ticketId[kTicketIdBytes],
                                const PressFacts& facts) = 0;
    virtual bool TopVerified(int mode, RankingList& out) = 0;
    // The figures kept for one verified game (tests and the operator).
    virtual bool FactsOf(const uint8_t ticketId[kTicketIdBytes], PressFacts& out) = 0;
    // The operator's "free a name": the name's key binding is dropped.
    virtual bool FreeName(const char* name) = 0;
    virtual std::string LastError() = 0;
};

// The ledger lives in the same database as the scores: a SQLite file or a
// PostgreSQL URI, as for OpenScoreStore.
std::unique_ptr<CTrustLedger> OpenTrustLedger(const std::string& location, std::string& error, int connections = 4);
