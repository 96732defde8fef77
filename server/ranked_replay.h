// replay.cgi for ranked games. The cheap checks come first, on the request
// thread: body size, the record, the replay's shape, the ticket's seal, name,
// words, age and signature, the presses, the registration, the name's key,
// whether the ticket is still live and unspent, and that the body is the one
// committed (commit.cgi) in time for its game. Only then is a place in the
// verification pool taken and the game re-played there; the request waits,
// suspended, without holding a request thread. The ticket is spent in the
// same transaction that marks the record verified, so a store that fails
// then leaves it good for the game's retry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ticket.h"
#include "rules/press_rules.h"
#include "server/record.h"
#include "server/replay_endpoint.h"
#include "server/service.h"

class CScoreStore;
class CTicketDesk;
class CVerifyPool;

// A replay that passed every cheap check, its ticket spent, waiting for its
// re-play.
struct ReplayJob {
    std::string body;
    uint64_t now = 0;
    ScoreRecord record;
    Ticket ticket;
    PressSummary presses;
    std::string block;  // the sender's address block, kept with a binding
};

// The answer to one replay.cgi request and what became of it, for the
// metrics; cpuSeconds is the re-play's own (0 when there was none).
struct ReplayAnswer {
    HttpReply reply;
    ReplayOutcome outcome = ReplayOutcome::Malformed;
    double cpuSeconds = 0.0;
    bool bound = false;  // this game bound its name to the player's key
    bool daily = false;  // a daily game, entered in its day's list
};

// What re-plays a body: the game's own rules, or a test's stand-in.
using ReplayRunner = ReplayPostAnswer (*)(const unsigned char* body, size_t size);

class CRankedReplays {
public:
    // desk may be null: then no ticket can be checked and every replay is
    // refused as unranked.
    CRankedReplays(CScoreStore& store, const CTicketDesk* desk, CVerifyPool& pool,
                   ReplayRunner runner = HandleReplayPost);
    ~CRankedReplays();

    // true: answer is the answer now. false: job holds a re-play that has its
    // place in the pool; hand it to Run.
    // clientKey is the sender's address as the limits see it.
    bool Check(const std::string& body, uint64_t now, const std::string& clientKey, ReplayAnswer& answer,
               std::unique_ptr<ReplayJob>& job);
    // Re-plays on a worker and calls done there with the answer.
    void Run(std::unique_ptr<ReplayJob> job, std::function<void(const ReplayAnswer&)> done);
    // Check and Run in one, waiting for the answer (tests and tools).
    ReplayAnswer Verify(const std::string& body, uint64_t now, const std::string& clientKey = "");

private:
    ReplayAnswer Finish(const ReplayJob& job);
    ReplayAnswer Settle(const ReplayJob& job, double& cpu);

    CScoreStore& store;
    const CTicketDesk* desk;
    CVerifyPool& pool;
    ReplayRunner runner;
};
