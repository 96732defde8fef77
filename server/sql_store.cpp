/*
 * Implements the score store over a CSqlBackend by turning each operation into one Run of
 * statements. Calls in one Run share a transaction, so multi-step work lands whole or not at all:
 * spending a ticket, binding a name and marking a record, or rebuilding a name's best tables
 * around an operator's change. The results are read back by position in the order of the calls.
 * Writes note their outcome and time through NoteWrite, and Healthy reuses that note for two
 * seconds before it probes. Columns arrive as text and are read with Number, or with Blob for
 * bytes.
 */
#include "server/sql_store.h"

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "server/tickets.h"

namespace {

// Milliseconds on the monotonic clock, used only to age the last write, so setting the wall clock
// does not disturb it.
int64_t SteadyMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Wall-clock Unix seconds, for the times the database keeps: bindings, tickets, probes, audits and
// their cut-offs.
int64_t UnixSeconds() { return int64_t(std::time(nullptr)); }

// How long a write's outcome stands for the health check before it probes.
constexpr int64_t kWriteFreshMillis = 2000;

// Name, mode, score and frame count, then the character when asked for, in the order the record
// statements bind them. Every call in this file passes withCharacter true.
std::vector<SqlParam> RecordParams(const ScoreRecord& record, bool withCharacter) {
    std::vector<SqlParam> params{std::string(record.name), int64_t(record.mode), int64_t(record.score),
                                 int64_t(record.frameCount)};
    if (withCharacter) params.emplace_back(int64_t(record.character));
    return params;
}

// Reads a column's text as a base-10 integer. Empty text, which is how NULL reads, gives 0, and so
// does text with no leading digits.
int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// An audit row stamped with the current Unix seconds. It is placed in the same Run as the change
// it records, so the trail and the change stand or fall together.
SqlCall AuditCall(const std::string& who, const char* action, const std::string& name, const std::string& detail) {
    return {StatementId::Audit, {UnixSeconds(), who, action, name, detail}};
}

// A CSV field: quoted when it holds a separator, a quote or a line break;
// a leading sign that a spreadsheet would run as a formula is defused.
std::string CsvField(const std::string& text) {
    // Example: =SUM(A1) goes out as '=SUM(A1) with no quoting. By contrast, a,"b becomes "a,""b":
    // it is quoted for its comma, and the inner quote is doubled.
    std::string value = text;
    if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@')) {
        value.insert(value.begin(), '\'');
    }
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Takes sole ownership of the backend. Nothing is read or prepared until Open.
CSqlStore::CSqlStore(std::unique_ptr<CSqlBackend> backend) : backend(std::move(backend)) {}

// The order is fixed. First the version is read, then a database newer than this server is
// refused, then an older one is migrated, and only then does the backend prepare its statements
// against the current schema. A version of -1 means the database could not be read, and error then
// carries the backend's message.
bool CSqlStore::Open(std::string& error) {
    int version = backend->SchemaVersion();
    if (version < 0) {
        error = backend->LastError();
        return false;
    }
    int current = CurrentSchemaVersion();
    if (version > current) {
        error = "the database's schema is version " + std::to_string(version) + ", newer than this server's " +
                std::to_string(current) + "; run the newer korvamoss-server";
        return false;
    }
    if (version < current && !backend->Migrate(current)) {
        error = backend->LastError();
        return false;
    }
    if (!backend->Ready()) {
        error = backend->LastError();
        return false;
    }
    return true;
}

// Both the outcome and its time are atomics, so concurrent callers can note writes while Healthy
// reads them.
void CSqlStore::NoteWrite(bool ok) {
    lastWriteOk.store(ok);
    lastWriteAt.store(SteadyMillis());
}

// An insert that changes one row is Stored. Only when nothing was inserted is the banned list
// asked, in a second Run, to tell a duplicate from a banned name. The write is noted from the
// first Run alone.
StoreResult CSqlStore::Register(const ScoreRecord& record) {
    std::vector<SqlResult> results;
    bool ok = backend->Run({{StatementId::Register, RecordParams(record, true)}}, &results) == SqlOutcome::Ok;
    NoteWrite(ok);
    if (!ok) return StoreResult::Failed;
    if (results[0].changed == 1) return StoreResult::Stored;
    // Nothing inserted: a repeat, or a banned name (rare, so asked only now).
    if (backend->Run({{StatementId::IsBanned, {std::string(record.name)}}}, &results) != SqlOutcome::Ok) {
        return StoreResult::Failed;
    }
    return results[0].rows.empty() ? StoreResult::Duplicate : StoreResult::Banned;
}

bool CSqlStore::Top(int mode, RankingList& out) { return ReadTop(StatementId::Top, mode, out); }

bool CSqlStore::TopVerified(int mode, RankingList& out) { return ReadTop(StatementId::TopVerified, mode, out); }

// The list is reset first, so a failed read leaves it empty. A row past the tenth, or one with
// fewer than four columns, stops the copy. A fifth column, when present, is a verified row's
// replay id, and the verified flag is true only for the text "1".
bool CSqlStore::ReadTop(StatementId statement, int mode, RankingList& out) {
    out = RankingList{};
    std::vector<SqlResult> results;
    if (backend->Run({{statement, {int64_t(mode)}}}, &results) != SqlOutcome::Ok) return false;
    for (const std::vector<std::string>& row : results[0].rows) {
        if (out.count >= kRankingPlaces || row.size() < 4) break;
        RankingRow& entry = out.rows[size_t(out.count++)];
        entry.name = row[0];
        entry.score = int32_t(Number(row[1]));
        entry.character = int(Number(row[2]));
        entry.verified = row[3] == "1";
        if (entry.verified && row.size() > 4) entry.replayId = row[4];
    }
    return true;
}

// Marked when any row changed. Zero changed rows means no registration matched the name, mode,
// score, frame count and character.
MarkResult CSqlStore::MarkVerified(const ScoreRecord& record) {
    std::vector<SqlResult> results;
    bool ok = backend->Run({{StatementId::MarkVerified, RecordParams(record, true)}}, &results) == SqlOutcome::Ok;
    NoteWrite(ok);
    if (!ok) return MarkResult::Failed;
    return results[0].changed > 0 ? MarkResult::Marked : MarkResult::Unknown;
}

// The cut-off of now minus lapseSeconds goes to the statement, which is how a lapsed binding reads
// Free. When a row comes back, its first column is "1" for a binding to this key.
KeyMatch CSqlStore::NameKey(const char* name, const uint8_t key[kPlayerKeyBytes]) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::NameKeyOf, {std::string(name), SqlParam::Bytes(key, kPlayerKeyBytes),
                                                UnixSeconds() - binding.lapseSeconds}}},
                     &results) != SqlOutcome::Ok) {
        return KeyMatch::Failed;
    }
    if (results[0].rows.empty()) return KeyMatch::Free;
    return results[0].rows[0][0] == "1" ? KeyMatch::Same : KeyMatch::Other;
}

Stored CSqlStore::IsBanned(const char* name) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::IsBanned, {std::string(name)}}}, &results) != SqlOutcome::Ok) return Stored::Failed;
    return results[0].rows.empty() ? Stored::No : Stored::Yes;
}

// Yes when any row comes back for the id.
Stored CSqlStore::TicketSpent(const uint8_t id[kTicketIdBytes]) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::TicketSpent, {SqlParam::Bytes(id, kTicketIdBytes)}}}, &results) !=
        SqlOutcome::Ok) {
        return Stored::Failed;
    }
    return results[0].rows.empty() ? Stored::No : Stored::Yes;
}

// Deals older than one ticket lifetime before this issue time are dropped in the same transaction
// that notes the new deal, so the table is trimmed on every deal.
bool CSqlStore::DealTicket(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes], uint64_t issued) {
    const int64_t forgetBefore = int64_t(issued) - int64_t(kTicketLifetimeSeconds);
    const bool ok = backend->Run({{StatementId::ForgetDeals, {forgetBefore}},
                                  {StatementId::DealTicket, {SqlParam::Bytes(key, kPlayerKeyBytes),
                                                             SqlParam::Bytes(id, kTicketIdBytes), int64_t(issued)}}},
                                 nullptr) == SqlOutcome::Ok;
    NoteWrite(ok);
    return ok;
}

// Voided when the statement returns any row. No row means this ticket was the key's only deal in
// play between issued and endedBy.
TicketLive CSqlStore::TicketIsLive(const uint8_t key[kPlayerKeyBytes], const uint8_t id[kTicketIdBytes],
                                   uint64_t issued, uint64_t endedBy) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::LatestTicket, {SqlParam::Bytes(key, kPlayerKeyBytes),
                                                   SqlParam::Bytes(id, kTicketIdBytes), int64_t(issued),
                                                   int64_t(endedBy)}}},
                     &results) != SqlOutcome::Ok) {
        return TicketLive::Failed;
    }
    return results[0].rows.empty() ? TicketLive::Live : TicketLive::Voided;
}

namespace {

// The lookup shared by Commit, CommitmentOnFile and MatchCommitment: by ticket id, with the record
// and hash to compare. A row's first column is "1" when they match; MatchCommitment reads the
// second column as the commit time.
SqlCall CommitmentCall(const Commitment& c) {
    return {StatementId::CommitmentOf,
            {SqlParam::Bytes(c.ticketId, kTicketIdBytes), SqlParam::Bytes(c.record, SCORE_RECORD_SIZE),
             SqlParam::Bytes(c.hash, kCommitHashBytes)}};
}

// No row means nothing is on file. Callers of CommitmentOnFile read that as Recorded, the value a
// fresh commit would get.
CommitResult CommitmentFrom(const SqlResult& result) {
    if (result.rows.empty()) return CommitResult::Recorded;
    return result.rows[0][0] == "1" ? CommitResult::Same : CommitResult::Different;
}

}  // namespace

// Four calls in one transaction: forget commitments older than a ticket lifetime, add this one,
// look the ticket up, and mark a daily ticket played. results[1] is the insert and results[2] is
// the lookup. The daily mark runs in every successful Run, including when the answer is Same or
// Different.
CommitResult CSqlStore::Commit(const Commitment& c, uint64_t now) {
    const int64_t forgetBefore = int64_t(now) - int64_t(kTicketLifetimeSeconds);
    std::vector<SqlResult> results;
    const bool ok =
        backend->Run({{StatementId::ForgetCommitments, {forgetBefore}},
                      {StatementId::AddCommitment,
                       {SqlParam::Bytes(c.ticketId, kTicketIdBytes), SqlParam::Bytes(c.key, kPlayerKeyBytes),
                        int64_t(c.issued), SqlParam::Bytes(c.record, SCORE_RECORD_SIZE),
                        SqlParam::Bytes(c.hash, kCommitHashBytes), int64_t(now)}},
                      CommitmentCall(c),
                      {StatementId::MarkDailyCommitted, {SqlParam::Bytes(c.ticketId, kTicketIdBytes)}}},
                     &results) == SqlOutcome::Ok;
    NoteWrite(ok);
    if (!ok) return CommitResult::Failed;
    if (results[1].changed == 1) return CommitResult::Recorded;
    // Nothing added and nothing on file: a daily ticket whose game was
    // committed before (that commitment since forgotten).
    if (results[2].rows.empty()) return CommitResult::Different;
    return CommitmentFrom(results[2]);
}

CommitResult CSqlStore::CommitmentOnFile(const Commitment& c) {
    std::vector<SqlResult> results;
    if (backend->Run({CommitmentCall(c)}, &results) != SqlOutcome::Ok) return CommitResult::Failed;
    return CommitmentFrom(results[0]);
}

CommitMatch CSqlStore::MatchCommitment(const uint8_t ticketId[kTicketIdBytes], const uint8_t* record,
                                       const uint8_t* hash, uint64_t& committedAt) {
    // Only the three fields the lookup binds are filled; key and issued stay unset.
    Commitment c;
    c.ticketId = ticketId;
    c.record = record;
    c.hash = hash;
    std::vector<SqlResult> results;
    if (backend->Run({CommitmentCall(c)}, &results) != SqlOutcome::Ok) return CommitMatch::Failed;
    if (results[0].rows.empty()) return CommitMatch::None;
    // committedAt is written only when a commitment is on file; with None it keeps the caller's
    // value.
    committedAt = uint64_t(Number(results[0].rows[0][1]));
    return results[0].rows[0][0] == "1" ? CommitMatch::Matches : CommitMatch::Differs;
}

// Eleven calls in one Run, read back by position. Call 0 forgets old spent tickets, 1 spends this
// one, 2 locks the name's bindings, 3 binds the name within budget, 4 reads whose the name now is,
// 5 marks the record for this key, 6 keeps the press figures, 7 refreshes the binding's time, 8
// keeps the replay, 9 raises the best kept game and 10 enters a daily list. Calls 1 and 5 must
// change a row, or the whole Run is rolled back as Declined.
VerifyResult CSqlStore::RecordVerified(const VerifiedGame& game, const PressFacts& facts, bool* bound, bool* daily) {
    if (bound != nullptr) *bound = false;
    if (daily != nullptr) *daily = false;
    const ScoreRecord& record = *game.record;
    const int64_t now = UnixSeconds();
    // Spent tickets are kept for a ticket's lifetime only; an older one is
    // refused for its age before it gets here.
    const int64_t forgetBefore = now - int64_t(kTicketLifetimeSeconds);
    std::vector<SqlParam> withKey = RecordParams(record, true);
    withKey.push_back(SqlParam::Bytes(game.key, kPlayerKeyBytes));
    // A game too slight to claim a name binds nothing: its budget is none.
    const bool mayClaim = facts.presses >= binding.minPresses;
    // bind and verified both start as the record's five values plus the key. bind then adds the
    // time, the block, the day and hour windows with their budgets, and the lapse cut-off;
    // verified adds the ticket, the press figures and the time.
    std::vector<SqlParam> bind = withKey, verified = withKey;
    bind.emplace_back(now);
    bind.emplace_back(game.block);
    bind.emplace_back(now - 24 * 3600);
    // Example: with minPresses 8, a game of 5 presses passes budgets of 0 per block and 0 per
    // hour, so call 3 has no room to bind a free name.
    bind.emplace_back(int64_t(mayClaim ? binding.perBlockPerDay : 0));
    bind.emplace_back(now - 3600);
    bind.emplace_back(int64_t(mayClaim ? binding.perHour : 0));
    bind.emplace_back(now - binding.lapseSeconds);
    verified.push_back(SqlParam::Bytes(game.ticketId, kTicketIdBytes));
    verified.emplace_back(int64_t(facts.presses));
    verified.emplace_back(int64_t(facts.shortestInterval));
    verified.emplace_back(now);
    const SqlParam name = std::string(record.name), key = SqlParam::Bytes(game.key, kPlayerKeyBytes);
    // Only a body within the cap is kept (the route never takes a larger).
    const std::string kept =
        game.body != nullptr && game.body->size() <= kKeptReplayMaxBytes ? *game.body : std::string();
    std::vector<SqlResult> results;
    const SqlOutcome outcome =
        backend->Run({{StatementId::ForgetTickets, {forgetBefore}},
                      {StatementId::UseTicket, {SqlParam::Bytes(game.ticketId, kTicketIdBytes), int64_t(game.issued)},
                       true},
                      {StatementId::LockBindings, {name, key}},
                      {StatementId::BindNameKey, bind},
                      {StatementId::NameKeyOf, {name, key, now - binding.lapseSeconds}},
                      {StatementId::MarkVerifiedByKey, withKey, true},
                      {StatementId::AddVerifiedGame, verified},
                      {StatementId::TouchNameKey, {name, key, now}},
                      {StatementId::KeepReplay,
                       {game.replayId, std::string(record.name), int64_t(record.mode), int64_t(record.score),
                        int64_t(record.character), now, SqlParam::Bytes(kept.data(), kept.size()),
                        SqlParam::Bytes(game.gzip.data(), game.gzip.size())}},
                      {StatementId::RaiseBestKept, {game.replayId}},
                      {StatementId::ListDaily, {game.replayId, SqlParam::Bytes(game.ticketId, kTicketIdBytes)}}},
                     &results);
    // A Declined Run reached the database and rolled back, so it counts as a working write for
    // Healthy. Only Failed marks the write as broken.
    NoteWrite(outcome != SqlOutcome::Failed);
    if (outcome == SqlOutcome::Failed) return VerifyResult::Failed;
    if (outcome == SqlOutcome::Ok) {
        // bound is true when call 3 changed a row, meaning this game bound the name. daily is true
        // when call 10 entered the game in a day's list.
        if (bound != nullptr) *bound = results[3].changed > 0;
        if (daily != nullptr) *daily = results[10].changed > 0;
        return VerifyResult::Verified;
    }
    // Declined, and rolled back: the ticket is still good.
    if (results[1].changed == 0) return VerifyResult::TicketUsed;
    // Otherwise call 5 declined, and call 4's row tells why: a row other than "1" is another key's
    // binding.
    if (!results[4].rows.empty() && results[4].rows[0][0] != "1") return VerifyResult::OtherKey;
    if (!results[4].rows.empty()) return VerifyResult::Unknown;  // the name is the key's: the record is missing
    // The name stayed free: no such record, or this game may not claim it.
    switch (Contains(record)) {
        case Stored::Failed:
            return VerifyResult::Failed;
        case Stored::No:
            return VerifyResult::Unknown;
        case Stored::Yes:
            break;
    }
    return mayClaim ? VerifyResult::OverBudget : VerifyResult::FewPresses;
}

// Forgetting old daily tickets and noting this one share a transaction, so neither happens without
// the other.
bool CSqlStore::DealDaily(const uint8_t id[kTicketIdBytes], const std::string& day, int mode,
                          const uint8_t key[kPlayerKeyBytes], const std::string& forgetBefore) {
    const bool ok = backend->Run({{StatementId::ForgetDailyTickets, {forgetBefore}},
                                  {StatementId::DealDaily, {SqlParam::Bytes(id, kTicketIdBytes), day, int64_t(mode),
                                                            SqlParam::Bytes(key, kPlayerKeyBytes)}}},
                                 nullptr) == SqlOutcome::Ok;
    NoteWrite(ok);
    return ok;
}

// Yes only when a row exists and its first column is "1". An unknown ticket and an unplayed one
// both read No.
Stored CSqlStore::DailyPlayed(const uint8_t id[kTicketIdBytes]) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::DailyPlayed, {SqlParam::Bytes(id, kTicketIdBytes)}}}, &results) !=
        SqlOutcome::Ok) {
        return Stored::Failed;
    }
    return !results[0].rows.empty() && results[0].rows[0][0] == "1" ? Stored::Yes : Stored::No;
}

namespace {

// Columns are taken in order: id, name, score, character. The caller sets the place, and ReadList
// separately reads column 4 of its own row to count its place.
ListEntry EntryFrom(const std::vector<std::string>& row) {
    ListEntry entry;
    entry.id = row[0];
    entry.name = row[1];
    entry.score = int32_t(Number(row[2]));
    entry.character = int(Number(row[3]));
    return entry;
}

}  // namespace

// Three reads in one Run: the list's size under its key, its top entries, and the named player's
// own entry. The key is "daily/<day>/<mode>" for a day and "verified/<mode>" otherwise, so mode 1
// of the verified list is "verified/1". out is reset first.
bool CSqlStore::ReadList(int mode, const std::string& day, const std::string& name, ListAnswer& out) {
    out = ListAnswer{};
    const bool daily = !day.empty();
    const std::string list = daily ? "daily/" + day + "/" + std::to_string(mode) : "verified/" + std::to_string(mode);
    std::vector<SqlResult> results;
    const SqlOutcome read =
        daily ? backend->Run({{StatementId::ListSize, {list}},
                              {StatementId::DailyTop, {day, int64_t(mode)}},
                              {StatementId::DailyOwn, {day, int64_t(mode), name}}},
                             &results)
              : backend->Run({{StatementId::ListSize, {list}},
                              {StatementId::VerifiedTop, {int64_t(mode)}},
                              {StatementId::VerifiedOwn, {int64_t(mode), name}}},
                             &results);
    if (read != SqlOutcome::Ok) return false;
    // With no size row, the total reads as 0.
    out.total = results[0].rows.empty() ? 0 : Number(results[0].rows[0][0]);
    for (const std::vector<std::string>& row : results[1].rows) {
        out.top.push_back(EntryFrom(row));
        // Places follow the order in which the rows come back, starting from 1.
        out.top.back().place = int64_t(out.top.size());
    }
    // With no name, or a name not in the list, hasOwn stays false and the read still succeeds.
    if (name.empty() || results[2].rows.empty()) return true;
    const std::vector<std::string>& own = results[2].rows[0];
    out.own = EntryFrom(own);
    // Its place: one more than the entries before it. Those in the top ten
    // are counted there already.
    for (const ListEntry& entry : out.top) {
        if (entry.id == out.own.id) {
            out.own.place = entry.place;
            out.hasOwn = true;
            return true;
        }
    }
    // Outside the top ten, the entry's score and its sequence from column 4 go to a counting
    // statement, and the count of entries ahead plus one is the place. For example, 14 entries
    // ahead gives place 15. A missing count fails the whole read.
    const int64_t score = out.own.score, seq = Number(own[4]);
    std::vector<SqlResult> place;
    const SqlOutcome counted =
        daily ? backend->Run({{StatementId::DailyPlace, {day, int64_t(mode), score, seq, list}}}, &place)
              : backend->Run({{StatementId::VerifiedPlace, {int64_t(mode), score, seq, list}}}, &place);
    if (counted != SqlOutcome::Ok || place[0].rows.empty()) return false;
    out.own.place = Number(place[0].rows[0][0]) + 1;
    out.hasOwn = true;
    return true;
}

// PostgreSQL returns bytea as text in hex form: \x followed by two hex digits per byte. That text
// is turned back into bytes here, so \x0aff becomes the bytes 0x0a and 0xff. Other dialects, and
// text without the \x prefix, come back unchanged, and an odd trailing digit is dropped.
std::string CSqlStore::Blob(const std::string& column) const {
    if (backend->Kind() != Dialect::Postgres) return column;
    if (column.size() < 2 || column[0] != '\\' || column[1] != 'x') return column;
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c - 'A' + 10;
    };
    std::string out;
    out.reserve((column.size() - 2) / 2);
    for (size_t i = 2; i + 1 < column.size(); i += 2) out += char(nibble(column[i]) << 4 | nibble(column[i + 1]));
    return out;
}

// No row gives Stored::No. body and gzip are written only on Yes, and either may be empty.
Stored CSqlStore::KeptReplay(const std::string& id, std::string& body, std::string& gzip) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::WatchReplay, {id}}}, &results) != SqlOutcome::Ok) return Stored::Failed;
    if (results[0].rows.empty()) return Stored::No;
    body = Blob(results[0].rows[0][0]);
    gzip = Blob(results[0].rows[0][1]);
    return Stored::Yes;
}

// Returns the number of rows the prune statement changed, or -1. The outcome also feeds Healthy.
int64_t CSqlStore::PruneReplays(uint64_t before) {
    std::vector<SqlResult> results;
    const bool ok = backend->Run({{StatementId::PruneReplays, {int64_t(before)}}}, &results) == SqlOutcome::Ok;
    NoteWrite(ok);
    return ok ? results[0].changed : -1;
}

// Fails unless exactly one row of figures exists for the ticket, so an unknown ticket and a failed
// read both give false.
bool CSqlStore::FactsOf(const uint8_t ticketId[kTicketIdBytes], PressFacts& out) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::VerifiedFacts, {SqlParam::Bytes(ticketId, kTicketIdBytes)}}}, &results) !=
            SqlOutcome::Ok ||
        results[0].rows.size() != 1) {
        return false;
    }
    out.presses = int(Number(results[0].rows[0][0]));
    out.shortestInterval = int(Number(results[0].rows[0][1]));
    return true;
}

// False when the read fails and also when the record is absent or unverified; unlike Contains, it
// cannot tell these cases apart.
bool CSqlStore::IsVerified(const ScoreRecord& record) {
    std::vector<SqlResult> results;
    return backend->Run({{StatementId::FindVerified, RecordParams(record, true)}}, &results) == SqlOutcome::Ok &&
           results[0].rows.size() == 1 && results[0].rows[0][0] == "1";
}

// -1 when the read fails or does not give exactly one row.
int64_t CSqlStore::Count() {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::Count, {}}}, &results) != SqlOutcome::Ok || results[0].rows.size() != 1) {
        return -1;
    }
    return Number(results[0].rows[0][0]);
}

// Yes only for exactly one matching row.
Stored CSqlStore::Contains(const ScoreRecord& record) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::Find, RecordParams(record, true)}}, &results) != SqlOutcome::Ok) {
        return Stored::Failed;
    }
    return results[0].rows.size() == 1 ? Stored::Yes : Stored::No;
}

// With no connection up, the answer is false at once. A write noted by any caller within the last
// two seconds stands as the answer. Otherwise one probe row is written and old ones trimmed, and
// that outcome becomes the answer. For example, a registration that failed a second ago makes
// Healthy false without a probe.
bool CSqlStore::Healthy() {
    if (!backend->Up()) return false;
    if (SteadyMillis() - lastWriteAt.load() > kWriteFreshMillis) {
        // Probe rows older than a minute go in the same transaction, so the
        // table stays a handful of rows.
        int64_t now = UnixSeconds();
        NoteWrite(backend->Run({{StatementId::Probe, {now}}, {StatementId::ForgetProbes, {now - 60}}}, nullptr) ==
                  SqlOutcome::Ok);
    }
    return lastWriteOk.load();
}

bool CSqlStore::Reachable() { return backend->Up(); }

PoolFigures CSqlStore::Pool() { return backend->Pool(); }

std::string CSqlStore::LastError() { return backend->LastError(); }

// The list is cleared first, so a failure leaves it empty. Columns 7 and 8 are the press figures;
// when they are empty, the StoredRecord keeps its own defaults for them.
bool CSqlStore::ListByName(const std::string& name, std::vector<StoredRecord>& out) {
    out.clear();
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::ListByName, {name}}}, &results) != SqlOutcome::Ok) return false;
    for (const std::vector<std::string>& row : results[0].rows) {
        StoredRecord record;
        record.id = Number(row[0]);
        record.mode = int(Number(row[1]));
        record.score = int32_t(Number(row[2]));
        record.frameCount = Number(row[3]);
        record.character = int(Number(row[4]));
        record.verified = row[5] == "1";
        record.hidden = row[6] == "1";
        if (!row[7].empty()) record.presses = int(Number(row[7]));
        if (!row[8].empty()) record.shortestInterval = int(Number(row[8]));
        out.push_back(record);
    }
    return true;
}

// Runs the calls as one transaction and returns how many rows the call at index countFrom changed,
// or -1 if the transaction failed.
int64_t CSqlStore::Act(std::initializer_list<SqlCall> calls, size_t countFrom) {
    std::vector<SqlResult> results;
    if (backend->Run(calls, &results) != SqlOutcome::Ok) return -1;
    return results[countFrom].changed;
}

// The best tables point at records; they are dropped for the name before
// the records change and rebuilt from what remains shown.
int64_t CSqlStore::SetHidden(const std::string& name, int64_t id, bool hidden, const std::string& who) {
    // countFrom 3 reports the SetHidden call itself, so the answer is the number of records hidden
    // or shown. An id of 0 is audited as "all".
    return Act({{StatementId::DropBest, {name}},
                {StatementId::DropBestVerified, {name}},
                {StatementId::DropBestKept, {name}},
                {StatementId::SetHidden, {name, id, int64_t(hidden ? 1 : 0)}},
                {StatementId::RebuildBest, {name}},
                {StatementId::RebuildBestVerified, {name}},
                {StatementId::RebuildBestKept, {name}},
                {StatementId::DropDailyUnshown, {name}},
                AuditCall(who, hidden ? "hide" : "show", name, id == 0 ? "all" : "id " + std::to_string(id))},
               3);
}

// The same frame as SetHidden, with the records deleted instead; the count is the rows changed by
// DeleteRecords at index 3.
int64_t CSqlStore::Delete(const std::string& name, int64_t id, const std::string& who) {
    return Act({{StatementId::DropBest, {name}},
                {StatementId::DropBestVerified, {name}},
                {StatementId::DropBestKept, {name}},
                {StatementId::DeleteRecords, {name, id}},
                {StatementId::RebuildBest, {name}},
                {StatementId::RebuildBestVerified, {name}},
                {StatementId::RebuildBestKept, {name}},
                {StatementId::DropDailyUnshown, {name}},
                AuditCall(who, "delete", name, id == 0 ? "all" : "id " + std::to_string(id))},
               3);
}

// The count is the Ban call's own, index 0. All of the name's records are hidden (id 0) and its
// best tables dropped, with no rebuild in this Run.
int64_t CSqlStore::Ban(const std::string& name, const std::string& who) {
    return Act({{StatementId::Ban, {name, UnixSeconds()}},
                {StatementId::DropBest, {name}},
                {StatementId::DropBestVerified, {name}},
                {StatementId::DropBestKept, {name}},
                {StatementId::SetHidden, {name, int64_t(0), int64_t(1)}},
                {StatementId::DropDailyUnshown, {name}},
                AuditCall(who, "ban", name, "")},
               0);
}

// Only the ban row goes; records that Ban hid stay hidden.
int64_t CSqlStore::Unban(const std::string& name, const std::string& who) {
    return Act({{StatementId::Unban, {name}}, AuditCall(who, "unban", name, "")}, 0);
}

// Like every operator action here, it carries its own audit row in the same transaction and counts
// from its first call.
int64_t CSqlStore::FreeName(const std::string& name, const std::string& who) {
    return Act({{StatementId::FreeName, {name}}, AuditCall(who, "free-name", name, "")}, 0);
}

// The audit detail records both bounds of the binding times that were freed.
int64_t CSqlStore::FreeNamesBoundBetween(int64_t from, int64_t to, const std::string& who) {
    return Act({{StatementId::FreeNamesBoundBetween, {from, to}},
                AuditCall(who, "free-names", "", "bound from " + std::to_string(from) + " to " + std::to_string(to))},
               0);
}

int64_t CSqlStore::FreeNamesFromBlock(const std::string& block, const std::string& who) {
    return Act({{StatementId::FreeNamesFromBlock, {block}}, AuditCall(who, "free-names", "", "block " + block)}, 0);
}

// The export and its audit row share a transaction, so a failed audit fails the export. The place
// restarts at 1 whenever a row's mode differs from the row before, so modes 0, 0, 1 give places 1,
// 2, 1. Only the name passes through CsvField; the other columns go out as read.
bool CSqlStore::ExportCsv(std::string& out, const std::string& who) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::Export, {}}, AuditCall(who, "export", "", "")}, &results) != SqlOutcome::Ok) {
        return false;
    }
    out = "mode,place,name,score,character,frame_count,verified\n";
    std::string mode;
    int place = 0;
    for (const std::vector<std::string>& row : results[0].rows) {
        place = row[0] == mode ? place + 1 : 1;
        mode = row[0];
        out += row[0] + "," + std::to_string(place) + "," + CsvField(row[1]) + "," + row[2] + "," + row[3] + "," +
               row[4] + "," + row[5] + "\n";
    }
    return true;
}

// The rows are moved out exactly as the statement gives them, every column as text.
bool CSqlStore::AuditTrail(std::vector<std::vector<std::string>>& out) {
    std::vector<SqlResult> results;
    if (backend->Run({{StatementId::AuditTrail, {}}}, &results) != SqlOutcome::Ok) return false;
    out = std::move(results[0].rows);
    return true;
}
