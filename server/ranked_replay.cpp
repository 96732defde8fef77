#include "server/ranked_replay.h"

#include <time.h>

#include <cstdio>
#include <cstring>
#include <future>

#include "core/ticket.h"
#include "play/replay.h"
#include "rules/press_rules.h"
#include "server/commit.h"
#include "server/record.h"
#include "server/replay_endpoint.h"
#include "server/score_store.h"
#include "server/limits.h"
#include "server/tickets.h"
#include "server/verify_pool.h"
#include "server/web_root.h"

namespace {

ReplayAnswer Answer(int status, const std::string& text, ReplayOutcome outcome) {
    ReplayAnswer answer;
    answer.reply = PlainReply(status, text);
    answer.reply.headers.emplace_back("Cache-Control", "no-store");
    answer.outcome = outcome;
    return answer;
}

// Refusals are logged in one line; the record's name passed its decoder
// (letters and digits only), so it is safe there.
ReplayAnswer Refuse(int status, const std::string& why, const ScoreRecord* record, ReplayOutcome outcome) {
    if (record != nullptr) {
        std::fprintf(stderr, "korvamoss-server: replay refused: %s (name %s score %d mode %d)\n", why.c_str(),
                     record->name, record->score, record->mode);
    } else {
        std::fprintf(stderr, "korvamoss-server: replay refused: %s\n", why.c_str());
    }
    return Answer(status, why, outcome);
}

// 503 with Retry-After: the database is away (Unavailable), or the
// verification queue is full (Busy).
ReplayAnswer TryLater(const char* why, int retrySeconds, ReplayOutcome outcome) {
    ReplayAnswer answer = Answer(503, why, outcome);
    answer.reply.headers.emplace_back("Retry-After", std::to_string(retrySeconds));
    return answer;
}

ReplayAnswer StoreAway(CScoreStore& store) {
    std::fprintf(stderr, "korvamoss-server: replay: %s\n", store.LastError().c_str());
    return TryLater("try again later", 5, ReplayOutcome::Unavailable);
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

}  // namespace

CRankedReplays::CRankedReplays(CScoreStore& store, const CTicketDesk* desk, CVerifyPool& pool, ReplayRunner runner)
    : store(store), desk(desk), pool(pool), runner(runner) {}

CRankedReplays::~CRankedReplays() = default;

bool CRankedReplays::Check(const std::string& body, uint64_t now, const std::string& clientKey,
                           ReplayAnswer& answer, std::unique_ptr<ReplayJob>& job) {
    if (body.size() > REPLAY_BODY_MAX) {
        answer = Answer(413, "body too large", ReplayOutcome::TooLarge);
        return true;
    }
    if (body.size() < SCORE_RECORD_SIZE) {
        answer = Refuse(400, "no score record", nullptr, ReplayOutcome::Malformed);
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    ScoreRecord record;
    // The same text register.cgi receives, so one decoder judges both.
    const RecordError recordError = DecodeScoreRecord(ScoreRecordText(bytes), record);
    if (recordError != RecordError::None) {
        answer = Refuse(400, std::string("bad score record: ") + DescribeRecordError(recordError), nullptr,
                        ReplayOutcome::Malformed);
        return true;
    }
    const unsigned char* replayBytes = bytes + SCORE_RECORD_SIZE;
    const size_t replaySize = body.size() - SCORE_RECORD_SIZE;
    Replay replay;
    const ReplayError replayError = DecodeReplay(replayBytes, replaySize, replay);
    if (replayError != ReplayError::None) {
        answer = Refuse(400, std::string("bad replay: ") + ReplayErrorText(replayError), &record,
                        ReplayOutcome::Malformed);
        return true;
    }
    if (!replay.ticketed || desk == nullptr) {
        answer = Refuse(400, "unranked game: only games dealt from a ticket are verified", &record,
                        ReplayOutcome::Unranked);
        return true;
    }
    Ticket ticket;
    if (!UnpackTicket(replay.ticket, sizeof replay.ticket, ticket) || !desk->Authentic(ticket)) {
        answer = Refuse(400, "ticket not sealed by this ranking", &record, ReplayOutcome::BadTicket);
        return true;
    }
    if (std::strcmp(ticket.name, record.name) != 0) {
        answer = Refuse(400, "ticket was issued to another name", &record, ReplayOutcome::BadTicket);
        return true;
    }
    if (std::memcmp(ticket.words, replay.randomWords, sizeof ticket.words) != 0) {
        answer = Refuse(400, "game not dealt from its ticket's words", &record, ReplayOutcome::BadTicket);
        return true;
    }
    const size_t signedBytes = ReplaySignedBytes(replayBytes, replaySize);
    // The signature covers the record too, so only the key's holder can
    // spend the ticket, and only on the record it signed.
    if (signedBytes == 0 || !PlayerSigned(ticket.key, bytes, SCORE_RECORD_SIZE + signedBytes, replay.signature)) {
        answer = Refuse(400, "replay not signed by the ticket's key", &record, ReplayOutcome::BadTicket);
        return true;
    }
    if (now < ticket.issued + uint64_t(replay.playFrames) / 60u) {
        answer = Refuse(400, "game sent before it could have been played", &record, ReplayOutcome::BadTicket);
        return true;
    }
    if (now > ticket.issued + kTicketLifetimeSeconds) {
        answer = Refuse(400, "ticket expired", &record, ReplayOutcome::BadTicket);
        return true;
    }
    // The record's count goes on past the game's start only while the game
    // and its game-over screen run, which is after the ticket came: a count
    // raised beyond that time is not this game's.
    if (record.frameCount < replay.startFrame ||
        uint64_t(record.frameCount - replay.startFrame) > (now - ticket.issued) * 60u + 120u) {
        answer = Refuse(400, "frame count beyond the time since the ticket", &record, ReplayOutcome::BadTicket);
        return true;
    }
    // A game that scored nothing shows no play at all; listing it would only
    // let a name be claimed for free.
    if (record.score <= 0) {
        answer = Refuse(400, "a game that scored nothing is not ranked", &record, ReplayOutcome::NoScore);
        return true;
    }
    const PressSummary presses = JudgePresses(replay);
    if (presses.verdict != PressVerdict::Human) {
        answer = Refuse(400, PressVerdictText(presses.verdict), &record, ReplayOutcome::InhumanPresses);
        return true;
    }
    switch (store.Contains(record)) {
        case Stored::No:
            answer = Refuse(409, "record not registered", &record, ReplayOutcome::Unregistered);
            return true;
        case Stored::Failed:
            answer = StoreAway(store);
            return true;
        case Stored::Yes:
            break;
    }
    switch (store.NameKey(record.name, ticket.key)) {
        case KeyMatch::Other:
            answer = Refuse(403, "this name belongs to another player's key", &record, ReplayOutcome::NameTaken);
            return true;
        case KeyMatch::Failed:
            answer = StoreAway(store);
            return true;
        case KeyMatch::Free:
            if (presses.presses < store.Binding().minPresses) {
                answer = Refuse(400,
                                "a name is claimed only by a game of at least " +
                                    std::to_string(store.Binding().minPresses) + " presses",
                                &record, ReplayOutcome::NoScore);
                return true;
            }
            break;
        case KeyMatch::Same:
            break;
    }
    // One deal in play per player: a ticket dealt to the key while this game
    // was being played (from its ticket's issue to its last frame) voids it,
    // so a burst of tickets cannot be simulated side by side and the best
    // one played.
    switch (store.TicketIsLive(ticket.key, ticket.id, ticket.issued,
                               ticket.issued + uint64_t(replay.playFrames) / 60u)) {
        case TicketLive::Voided:
            answer = Refuse(409, "ticket voided: another was dealt to this key during its game", &record,
                            ReplayOutcome::TicketVoided);
            return true;
        case TicketLive::Failed:
            answer = StoreAway(store);
            return true;
        case TicketLive::Live:
            break;
    }
    // Only a look: the ticket is spent with the verification itself. This
    // spares a re-play for a ticket known to be spent.
    switch (store.TicketSpent(ticket.id)) {
        case Stored::Yes:
            answer = Refuse(409, "ticket already used", &record, ReplayOutcome::TicketReused);
            return true;
        case Stored::Failed:
            answer = StoreAway(store);
            return true;
        case Stored::No:
            break;
    }
    // The game's end was committed when it ended: this body, that record,
    // and in time for a game of this length dealt from this ticket.
    uint8_t hash[kCommitHashBytes];
    ReplayBodyHash(body.data(), body.size(), hash);
    uint64_t committedAt = 0;
    switch (store.MatchCommitment(ticket.id, bytes, hash, committedAt)) {
        case CommitMatch::None:
            answer = Refuse(403, "not committed", &record, ReplayOutcome::NotCommitted);
            return true;
        case CommitMatch::Differs:
            answer = Refuse(403, "not as committed", &record, ReplayOutcome::NotCommitted);
            return true;
        case CommitMatch::Failed:
            answer = StoreAway(store);
            return true;
        case CommitMatch::Matches:
            break;
    }
    if (committedAt > CommitDeadline(ticket.issued, replay.playFrames)) {
        answer = Refuse(403, "committed too late for its game", &record, ReplayOutcome::NotCommitted);
        return true;
    }
    if (!pool.Reserve()) {
        answer = TryLater("verification queue full", 1, ReplayOutcome::Busy);
        return true;
    }
    job = std::make_unique<ReplayJob>();
    job->body = body;
    job->now = now;
    job->record = record;
    job->ticket = ticket;
    job->presses = presses;
    job->block = BindingBlock(clientKey);
    return false;
}

void CRankedReplays::Run(std::unique_ptr<ReplayJob> job, std::function<void(const ReplayAnswer&)> done) {
    std::shared_ptr<ReplayJob> held(std::move(job));
    pool.Submit([this, held, done = std::move(done)] { done(Finish(*held)); });
}

ReplayAnswer CRankedReplays::Finish(const ReplayJob& job) {
    // A fault in one re-play (a bad allocation, a rules bug a crafted replay
    // reaches) answers that replay and leaves the worker, and the server,
    // running. The ticket is still good: nothing was written.
    double cpu = 0.0;
    ReplayAnswer answer;
    try {
        answer = Settle(job, cpu);
    } catch (const std::exception& e) {
        answer = Refuse(500, std::string("the re-play failed: ") + e.what(), &job.record, ReplayOutcome::Failed);
    } catch (...) {
        answer = Refuse(500, "the re-play failed", &job.record, ReplayOutcome::Failed);
    }
    answer.cpuSeconds = cpu;
    return answer;
}

ReplayAnswer CRankedReplays::Settle(const ReplayJob& job, double& cpu) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(job.body.data());
    // Each re-play runs on a game state of its own, so the workers need no
    // lock between them.
    const double before = ThreadCpuSeconds();
    const ReplayPostAnswer played = runner(bytes, job.body.size());
    cpu = ThreadCpuSeconds() - before;
    if (!played.markVerified) {
        if (!played.log.empty()) std::fprintf(stderr, "korvamoss-server: %s\n", played.log.c_str());
        const std::string why = played.body.empty() ? "refused" : played.body.substr(0, played.body.size() - 1);
        return Answer(played.status, why, played.tampered ? ReplayOutcome::Tampered : ReplayOutcome::Malformed);
    }
    const ScoreRecord& record = job.record;
    const uint64_t elapsedFrames = (job.now - job.ticket.issued) * 60u;
    if (uint64_t(played.frames) > elapsedFrames + 60u) {
        return Refuse(400, "game longer than the time since its ticket", &record, ReplayOutcome::BadTicket);
    }
    const PressFacts facts{job.presses.presses, job.presses.shortestInterval};
    VerifiedGame game;
    game.record = &record;
    game.key = job.ticket.key;
    game.ticketId = job.ticket.id;
    game.issued = job.ticket.issued;
    game.block = job.block;
    // Kept for watching under an id as opaque as the ticket's own, which
    // the replay carries anyway; gzipped here, on the worker, once.
    game.body = &job.body;
    game.gzip = Gzip(job.body);
    if (game.gzip.size() >= job.body.size()) game.gzip.clear();
    game.replayId = Base64UrlEncode(job.ticket.id, kTicketIdBytes);
    bool bound = false, daily = false;
    switch (store.RecordVerified(game, facts, &bound, &daily)) {
        case VerifyResult::Verified: {
            ReplayAnswer answer = Answer(200, "verified", ReplayOutcome::Verified);
            answer.bound = bound;
            answer.daily = daily;
            return answer;
        }
        case VerifyResult::OtherKey:
            return Refuse(403, "this name belongs to another player's key", &record, ReplayOutcome::NameTaken);
        case VerifyResult::Unknown:
            return Refuse(409, "record not registered", &record, ReplayOutcome::Unregistered);
        case VerifyResult::TicketUsed:
            return Refuse(409, "ticket already used", &record, ReplayOutcome::TicketReused);
        case VerifyResult::OverBudget: {
            // The ticket stays good for its hour; the name can be claimed
            // once the budget allows.
            ReplayAnswer answer = Refuse(429, "this name can be claimed tomorrow", &record, ReplayOutcome::OverBudget);
            answer.reply.headers.emplace_back("Retry-After", "3600");
            return answer;
        }
        case VerifyResult::FewPresses:
            return Refuse(400,
                          "a name is claimed only by a game of at least " +
                              std::to_string(store.Binding().minPresses) + " presses",
                          &record, ReplayOutcome::NoScore);
        case VerifyResult::Failed:
            break;
    }
    return StoreAway(store);
}

ReplayAnswer CRankedReplays::Verify(const std::string& body, uint64_t now, const std::string& clientKey) {
    ReplayAnswer answer;
    std::unique_ptr<ReplayJob> job;
    if (Check(body, now, clientKey, answer, job)) return answer;
    std::promise<ReplayAnswer> ready;
    std::future<ReplayAnswer> result = ready.get_future();
    Run(std::move(job), [&ready](const ReplayAnswer& a) { ready.set_value(a); });
    return result.get();
}
