// Where registered scores live. The HTTP side sees only this interface, so
// the embedded SQLite file and a shared PostgreSQL answer alike.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ticket.h"
#include "server/record.h"
#include "server/sql_backend.h"

constexpr int kRankingPlaces = 10;
constexpr int kModeCount = 2;

struct RankingRow {
    std::string name;
    int32_t score = 0;
    int character = 0;
    bool verified = false;  // this very record was proven by its replay
};

struct RankingList {
    std::array<RankingRow, kRankingPlaces> rows;
    int count = 0;  // rows[0..count) are filled, best first
};

// Banned: the operator has banned the name; nothing is stored.
enum class StoreResult { Stored, Duplicate, Banned, Failed };

// Marked: the record is stored and now verified (again, if it was already).
// Unknown: no such registration; nothing changed.
enum class MarkResult { Marked, Unknown, Failed };

// A ranked game's name and key: the name is unbound, bound to this key, or
// bound to another one.
enum class KeyMatch { Free, Same, Other, Failed };
enum class Stored { Yes, No, Failed };
// Verified: the record is marked, its ticket spent, and the name is its
// key's from now on. Everything else changed nothing and left the ticket
// good: OtherKey, the name belongs to another key; Unknown, no such
// registration; TicketUsed, the ticket was spent already; OverBudget, the
// name is free but its block (or the whole ranking) has bound as many names
// as it may for now; FewPresses, the name is free and this game is too slight
// to claim it.
enum class VerifyResult { Verified, OtherKey, Unknown, TicketUsed, OverBudget, FewPresses, Failed };
// Whether a ticket's game was the key's only deal in play (Voided: another
// ticket was dealt to the key while it was being played).
enum class TicketLive { Live, Voided, Failed };

// How a name comes to belong to a key, and stops.
struct BindingRules {
    // New bindings per address block (IPv4 /24, IPv6 /48) a day, and across
    // the ranking an hour.
    int perBlockPerDay = 30;
    int perHour = 300;
    // A binding whose name has had no verified game for this long lapses.
    int64_t lapseSeconds = int64_t(180) * 24 * 3600;
    // A name is claimed only by a game with at least this many presses.
    int minPresses = 8;
};

// A ranked game's end, committed the moment it ended: the record and the
// SHA-256 of the whole replay.cgi body that will follow.
struct Commitment {
    const uint8_t* ticketId = nullptr;  // kTicketIdBytes
    const uint8_t* key = nullptr;       // kPlayerKeyBytes
    uint64_t issued = 0;                // the ticket's issue time
    const uint8_t* record = nullptr;    // SCORE_RECORD_SIZE
    const uint8_t* hash = nullptr;      // kCommitHashBytes
};
constexpr int kCommitHashBytes = 32;
// Recorded: on file from now; Same: this very commitment was already;
// Different: another one is on file for the ticket.
enum class CommitResult { Recorded, Same, Different, Failed };
// What replay.cgi finds for a ticket: no commitment, one that this body
// matches (committedAt set), or another.
enum class CommitMatch { None, Matches, Differs, Failed };

// A ranked game re-played to its record, as the store keeps it.
struct VerifiedGame {
    const ScoreRecord* record = nullptr;
    const uint8_t* key = nullptr;       // kPlayerKeyBytes
    const uint8_t* ticketId = nullptr;  // kTicketIdBytes
    uint64_t issued = 0;                // the ticket's issue time
    std::string block;                  // the sender's address block
    // Kept for watching: the body as posted (at most kKeptReplayMaxBytes),
    // its gzip copy (empty when that is not smaller), under replayId.
    const std::string* body = nullptr;
    std::string gzip;
    std::string replayId;
};

constexpr size_t kKeptReplayMaxBytes = 16 * 1024;
// How long a kept replay that is neither a name's best nor in the top
// hundred of its day's list is kept, by default.
constexpr int kKeepReplaysDays = 30;

// One line of a list: the kept replay's id, the name, its score and
// character, and its place (from 1).
struct ListEntry {
    std::string id;
    std::string name;
    int32_t score = 0;
    int character = 0;
    int64_t place = 0;
};

struct ListAnswer {
    int64_t total = 0;
    std::vector<ListEntry> top;  // best first, at most 10
    bool hasOwn = false;         // the name asked for is in the list
    ListEntry own;
};

// What an operator looks at to find a bot among the verified games.
struct PressFacts {
    int presses = 0;
    int shortestInterval = 0;  // frames between the two closest presses; 0 with fewer than two
};

// Every implementation is safe to call from several threads at once.
// A failure (false / Failed / -1) means "try again later": the caller
// answers 503, and LastError says why.
class CScoreStore {
public:
    virtual ~CScoreStore() = default;

    virtual StoreResult Register(const ScoreRecord& record) = 0;

    // The best ten names of a mode: each name once with its best score;
    // equal scores rank by which was registered first.
    virtual bool Top(int mode, RankingList& out) = 0;
    // The same, counting only records proven by a replay: each name with its
    // best verified score. Kept per name as records are verified, so it
    // reads ten rows however many were.
    virtual bool TopVerified(int mode, RankingList& out) = 0;

    // Proof has arrived for a registration: flags exactly this record (name,
    // mode, score, frame count and character), and the name's best verified
    // score follows. A replay never stores a record of its own.
    virtual MarkResult MarkVerified(const ScoreRecord& record) = 0;
    virtual bool IsVerified(const ScoreRecord& record) = 0;

    // Ranked games. Whose key the name is (trust on first use; a lapsed
    // binding is Free).
    virtual KeyMatch NameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) = 0;
    virtual Stored IsBanned(const char* name) = 0;
    // Whether a ticket was spent already (read only; the spending is part
    // of RecordVerified).
    virtual Stored TicketSpent(const uint8_t id[kTicketIdBytes]) = 0;
    // Notes a ticket dealt to key (kept for a ticket's lifetime).
    virtual bool DealTicket(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes], uint64_t issued) = 0;
    // Whether another ticket was dealt to key between this one's issue and
    // the end of its game (endedBy, Unix seconds).
    virtual TicketLive TicketIsLive(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes],
                                    uint64_t issued, uint64_t endedBy) = 0;
    // Keeps the first commitment for a ticket (for the ticket's lifetime) and
    // says whether the one given is it. Writes nothing when one is on file.
    virtual CommitResult Commit(const Commitment& commitment, uint64_t now) = 0;
    // Looks without writing: Same/Different for one on file, Recorded for none.
    virtual CommitResult CommitmentOnFile(const Commitment& commitment) = 0;
    virtual CommitMatch MatchCommitment(const uint8_t ticketId[kTicketIdBytes], const uint8_t* record,
                                        const uint8_t* hash, uint64_t& committedAt) = 0;
    // In one transaction: the ticket is spent, the name bound to the key if
    // it is free (within the rules' budgets), and when it is the key's the
    // record is marked verified and the game's press figures kept under its
    // ticket. All or nothing: a failure leaves the ticket good. bound is set
    // when this game bound the name.
    // Besides, the game's replay is kept, the name's best kept game raised,
    // and a daily ticket's game entered in its day's list (daily set).
    virtual VerifyResult RecordVerified(const VerifiedGame& game, const PressFacts& facts, bool* bound = nullptr,
                                        bool* daily = nullptr) = 0;

    // The daily deal: notes the daily ticket id -> day, mode, key (days
    // before forgetBefore are forgotten), and whether it was played
    // (committed).
    virtual bool DealDaily(const uint8_t id[kTicketIdBytes], const std::string& day, int mode,
                           const uint8_t key[kPlayerKeyBytes], const std::string& forgetBefore) = 0;
    virtual Stored DailyPlayed(const uint8_t id[kTicketIdBytes]) = 0;
    // A list: day empty for the verified list (each name's best), else that
    // day's daily games; name empty for no place of one's own.
    virtual bool ReadList(int mode, const std::string& day, const std::string& name, ListAnswer& out) = 0;
    // A kept replay's body and its gzip copy (empty when none).
    virtual Stored KeptReplay(const std::string& id, std::string& body, std::string& gzip) = 0;
    // Drops kept replays verified before `before` that are neither a name's
    // best nor among the top hundred of their day's list; the number
    // dropped, -1 on failure.
    virtual int64_t PruneReplays(uint64_t before) = 0;
    // The figures kept for one verified game.
    virtual bool FactsOf(const uint8_t ticketId[kTicketIdBytes], PressFacts& out) = 0;

    // Number of stored records (all modes).
    virtual int64_t Count() = 0;

    // Whether exactly this record (name, mode, score, frame count) is stored;
    // Failed when the database could not say, which is not "absent".
    virtual Stored Contains(const ScoreRecord& record) = 0;

    // Whether requests can be served right now: the database is reachable
    // and takes writes. Cheap when anything was written a moment ago;
    // otherwise it writes a probe row to find out.
    virtual bool Healthy() = 0;
    // Cheaper still, for the metrics: a connection is up. Writes nothing.
    virtual bool Reachable() = 0;
    // The connection pool's size and waits.
    virtual PoolFigures Pool() = 0;

    virtual std::string LastError() = 0;

    void SetBindingRules(const BindingRules& rules) { binding = rules; }
    const BindingRules& Binding() const { return binding; }

protected:
    BindingRules binding;
};

bool IsPostgresLocation(const std::string& location);
