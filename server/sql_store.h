// The one score store: what each operation means, in statements from
// server/statements.cpp, over a SQLite file or a PostgreSQL pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/score_store.h"
#include "server/sql_backend.h"

// A stored record as the operator's tool lists it.
struct StoredRecord {
    int64_t id = 0;
    int mode = 0;
    int32_t score = 0;
    int64_t frameCount = 0;
    int character = 0;
    bool verified = false;
    bool hidden = false;
    // A verified ranked game's figures; -1 for the others.
    int presses = -1;
    int shortestInterval = -1;
};

class CSqlStore : public CScoreStore {
public:
    explicit CSqlStore(std::unique_ptr<CSqlBackend> backend);

    // Schema check and migration, then the statements; see OpenScoreStore.
    bool Open(std::string& error);

    StoreResult Register(const ScoreRecord& record) override;
    bool Top(int mode, RankingList& out) override;
    bool TopVerified(int mode, RankingList& out) override;
    MarkResult MarkVerified(const ScoreRecord& record) override;
    bool IsVerified(const ScoreRecord& record) override;
    KeyMatch NameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) override;
    Stored IsBanned(const char* name) override;
    Stored TicketSpent(const uint8_t id[kTicketIdBytes]) override;
    bool DealTicket(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes], uint64_t issued) override;
    TicketLive TicketIsLive(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes], uint64_t issued,
                            uint64_t endedBy) override;
    CommitResult Commit(const Commitment& commitment, uint64_t now) override;
    CommitResult CommitmentOnFile(const Commitment& commitment) override;
    CommitMatch MatchCommitment(const uint8_t ticketId[kTicketIdBytes], const uint8_t* record, const uint8_t* hash,
                                uint64_t& committedAt) override;
    VerifyResult RecordVerified(const VerifiedGame& game, const PressFacts& facts, bool* bound = nullptr,
                                bool* daily = nullptr) override;
    bool DealDaily(const uint8_t id[kTicketIdBytes], const std::string& day, int mode,
                   const uint8_t key[kPlayerKeyBytes], const std::string& forgetBefore) override;
    Stored DailyPlayed(const uint8_t id[kTicketIdBytes]) override;
    bool ReadList(int mode, const std::string& day, const std::string& name, ListAnswer& out) override;
    Stored KeptReplay(const std::string& id, std::string& body, std::string& gzip) override;
    int64_t PruneReplays(uint64_t before) override;
    bool FactsOf(const uint8_t ticketId[kTicketIdBytes], PressFacts& out) override;
    int64_t Count() override;
    Stored Contains(const ScoreRecord& record) override;
    bool Healthy() override;
    bool Reachable() override;
    PoolFigures Pool() override;
    std::string LastError() override;

    // The operator's tool. Each action and its line in the audit trail are
    // one transaction; who names the operator. id 0 means every record of
    // the name. Counts are the records (or names) changed, -1 on failure.
    bool ListByName(const std::string& name, std::vector<StoredRecord>& out);
    int64_t SetHidden(const std::string& name, int64_t id, bool hidden, const std::string& who);
    int64_t Delete(const std::string& name, int64_t id, const std::string& who);
    // Bans the name from registering and hides every record it has.
    int64_t Ban(const std::string& name, const std::string& who);
    int64_t Unban(const std::string& name, const std::string& who);
    // Lets another key take the name (it was bound to a player's key).
    int64_t FreeName(const std::string& name, const std::string& who);
    // In bulk: every name bound in [from, to) (Unix seconds), or from one
    // address block ("203.0.113.0/24", "2001:db8:7::/48").
    int64_t FreeNamesBoundBetween(int64_t from, int64_t to, const std::string& who);
    int64_t FreeNamesFromBlock(const std::string& block, const std::string& who);
    // Every name's best per mode, as CSV with a header line.
    bool ExportCsv(std::string& out, const std::string& who);
    // Each line: time, operator, action, name, detail.
    bool AuditTrail(std::vector<std::vector<std::string>>& out);

    CSqlBackend& Backend() { return *backend; }

private:
    bool ReadTop(StatementId statement, int mode, RankingList& out);
    // A bytes column as read: PostgreSQL's text form is hex.
    std::string Blob(const std::string& column) const;
    void NoteWrite(bool ok);
    int64_t Act(std::initializer_list<SqlCall> calls, size_t countFrom);

    std::unique_ptr<CSqlBackend> backend;
    std::atomic<bool> lastWriteOk{true};
    std::atomic<int64_t> lastWriteAt{0};  // steady clock, milliseconds
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is
// the path of a SQLite file. The schema is brought up to date (writing
// nothing when it already is); a schema newer than this server knows is
// refused. Null with error set when it cannot be opened.
// connections: how many requests may use PostgreSQL at once (one per
// request thread); SQLite has its one connection.
std::unique_ptr<CSqlStore> OpenScoreStore(const std::string& location, std::string& error, int connections = 4);
