#include "server/ranked_replay.h"

#include <cstdio>
#include <cstring>
#include <future>

#include "core/ticket.h"
#include "play/replay.h"
#include "rules/press_rules.h"
#include "server/record.h"
#include "server/replay_endpoint.h"
#include "server/score_store.h"
#include "server/tickets.h"
#include "server/trust_ledger.h"
#include "server/verify_pool.h"


namespace {

HttpReply Answer(int status, const std::string& text) {
    HttpReply reply = PlainReply(status, text);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// Refusals are logged in one line; the record's name passed its decoder
// (letters and digits only), so it is safe there.
HttpReply Refuse(int status, const std::string& why, const ScoreRecord* record) {
    if (record != nullptr) {
        std::fprintf(stderr, "korvamoss-server: replay refused: %s (name %s score %d mode %d)\n", why.c_str(),
                     record->name, record->score, record->mode);
    } else {
        std::fprintf(stderr, "korvamoss-server: replay refused: %s\n", why.c_str());
    }
    return Answer(status, why);
}

HttpReply Busy(const char* why, int retrySeconds) {
    HttpReply reply = Answer(503, why);
    reply.headers.emplace_back("Retry-After", std::to_string(retrySeconds));
    return reply;
}

}  // namespace

CRankedReplays::CRankedReplays(CScoreStore& store, CTrustLedger* ledger, const CTicketDesk* desk, CVerifyPool& pool)
    : store(store), ledger(ledger), desk(desk), pool(pool) {}

CRankedReplays::~CRankedReplays() = default;

bool CRankedReplays::Check(const std::string& body, uint64_t now, HttpReply& reply,
                           std::unique_ptr<ReplayJob>& job) {
    if (body.size() > kReplayBodyMax) {
        reply = Answer(413, "body too large");
        return true;
    }
    if (body.size() < size_t(kScoreRecordSize)) {
        reply = Refuse(400, "no score record", nullptr);
        return true;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    ScoreRecord record;
    const RecordError recordError = DecodeScoreRecord(Base64UrlEncode(bytes, kScoreRecordSize), record);
    if (recordError != RecordError::None) {
        reply = Refuse(400, std::string("bad score record: ") + DescribeRecordError(recordError), nullptr);
        return true;
    }
    const unsigned char* replayBytes = bytes + kScoreRecordSize;
    const size_t replaySize = body.size() - size_t(kScoreRecordSize);
    Replay replay;
    const ReplayError replayError = DecodeReplay(replayBytes, replaySize, replay);
    if (replayError != ReplayError::None) {
        reply = Refuse(400, std::string("bad replay: ") + ReplayErrorText(replayError), &record);
        return true;
    }
    if (!replay.ticketed || desk == nullptr || ledger == nullptr) {
        reply = Refuse(400, "unranked game: only games dealt from a ticket are verified", &record);
        return true;
    }
    Ticket ticket;
    if (!UnpackTicket(replay.ticket, sizeof replay.ticket, ticket) || !desk->Authentic(ticket)) {
        reply = Refuse(400, "ticket not sealed by this ranking", &record);
        return true;
    }
    if (std::strcmp(ticket.name, record.name) != 0) {
        reply = Refuse(400, "ticket was issued to another name", &record);
        return true;
    }
    if (std::memcmp(ticket.words, replay.randomWords, sizeof ticket.words) != 0) {
        reply = Refuse(400, "game not dealt from its ticket's words", &record);
        return true;
    }
    const size_t signedBytes = ReplaySignedBytes(replayBytes, replaySize);
    // The signature covers the record too, so only the key's holder can
    // spend the ticket, and only on the record it signed.
    if (signedBytes == 0 ||
        !PlayerSigned(ticket.key, bytes, size_t(kScoreRecordSize) + signedBytes, replay.signature)) {
        reply = Refuse(400, "replay not signed by the ticket's key", &record);
        return true;
    }
    if (now < ticket.issued + uint64_t(replay.playFrames) / 60u) {
        reply = Refuse(400, "game sent before it could have been played", &record);
        return true;
    }
    if (now > ticket.issued + kTicketLifetimeSeconds) {
        reply = Refuse(400, "ticket expired", &record);
        return true;
    }
    // The record's count goes on past the game's start only while the game
    // and its game-over screen run, which is after the ticket came: a count
    // raised beyond that time is not this game's.
    if (record.frameCount < replay.startFrame ||
        uint64_t(record.frameCount - replay.startFrame) > (now - ticket.issued) * 60u + 120u) {
        reply = Refuse(400, "frame count beyond the time since the ticket", &record);
        return true;
    }
    const PressSummary presses = JudgePresses(replay);
    if (presses.verdict != PressVerdict::Human) {
        reply = Refuse(400, PressVerdictText(presses.verdict), &record);
        return true;
    }
    if (!store.Contains(record)) {
        reply = Refuse(409, "record not registered", &record);
        return true;
    }
    switch (ledger->NameKey(record.name, ticket.key)) {
        case KeyMatch::Other:
            reply = Refuse(403, "this name belongs to another player's key", &record);
            return true;
        case KeyMatch::Failed:
            std::fprintf(stderr, "korvamoss-server: replay: %s\n", ledger->LastError().c_str());
            reply = Busy("try again later", 5);
            return true;
        default:
            break;
    }
    if (!pool.Reserve()) {
        reply = Busy("verification queue full", 1);
        return true;
    }
    switch (ledger->UseTicket(ticket.id, ticket.issued,
                              now > kTicketLifetimeSeconds ? now - kTicketLifetimeSeconds : 0)) {
        case TicketUse::Fresh:
            break;
        case TicketUse::Used:
            pool.Cancel();
            reply = Refuse(409, "ticket already used", &record);
            return true;
        case TicketUse::Failed:
            pool.Cancel();
            std::fprintf(stderr, "korvamoss-server: replay: %s\n", ledger->LastError().c_str());
            reply = Busy("try again later", 5);
            return true;
    }
    job = std::make_unique<ReplayJob>();
    job->body = body;
    job->now = now;
    job->record = record;
    job->ticket = ticket;
    job->presses = presses;
    return false;
}

void CRankedReplays::Run(std::unique_ptr<ReplayJob> job, std::function<void(const HttpReply&)> done) {
    std::shared_ptr<ReplayJob> held(std::move(job));
    pool.Submit([this, held, done = std::move(done)] { done(Finish(*held)); });
}

HttpReply CRankedReplays::Finish(const ReplayJob& job) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(job.body.data());
    const ReplayPostAnswer answer = HandleReplayPost(bytes, job.body.size());
    if (!answer.markVerified) {
        if (!answer.log.empty()) std::fprintf(stderr, "korvamoss-server: %s\n", answer.log.c_str());
        return Answer(answer.status, answer.body.empty() ? "refused" : answer.body.substr(0, answer.body.size() - 1));
    }
    const ScoreRecord& record = job.record;
    const uint64_t elapsedFrames = (job.now - job.ticket.issued) * 60u;
    if (uint64_t(answer.frames) > elapsedFrames + 60u) {
        return Refuse(400, "game longer than the time since its ticket", &record);
    }
    switch (ledger->BindNameKey(record.name, job.ticket.key)) {
        case KeyMatch::Other:
            return Refuse(403, "this name belongs to another player's key", &record);
        case KeyMatch::Failed:
            std::fprintf(stderr, "korvamoss-server: replay: %s\n", ledger->LastError().c_str());
            return Busy("try again later", 5);
        default:
            break;
    }
    switch (store.MarkVerified(record)) {
        case MarkResult::Marked:
            break;
        case MarkResult::Unknown:
            return Refuse(409, "record not registered", &record);
        case MarkResult::Failed:
            std::fprintf(stderr, "korvamoss-server: replay: %s\n", store.LastError().c_str());
            return Busy("try again later", 5);
    }
    const PressFacts facts{job.presses.presses, job.presses.shortestInterval};
    if (!ledger->RecordVerified(record, job.ticket.id, facts)) {
        std::fprintf(stderr, "korvamoss-server: replay: %s\n", ledger->LastError().c_str());
        return Busy("try again later", 5);
    }
    return Answer(200, "verified");
}

HttpReply CRankedReplays::Verify(const std::string& body, uint64_t now) {
    HttpReply reply;
    std::unique_ptr<ReplayJob> job;
    if (Check(body, now, reply, job)) return reply;
    std::promise<HttpReply> answer;
    std::future<HttpReply> ready = answer.get_future();
    Run(std::move(job), [&answer](const HttpReply& r) { answer.set_value(r); });
    return ready.get();
}
