#include "front/commitment.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "platform/background_fetch.h"
#include "platform/seams.h"

namespace {

struct Commitment {
    int serial = 0;
    CommitState state = CommitState::None;
    uint8_t ticket[kTicketBytes] = {};
    PackedScoreRecord record{};
    std::vector<unsigned char> replayBody;
    std::vector<unsigned char> body;
    uint64_t deadline = 0;  // calendar seconds: the end plus the slack
    int64_t dueFrame = 0;
    bool sending = false;
};

Commitment current;
// What became of the last few games' commitments once a newer one began, so
// a replay still waiting on an older one learns its fate; a small ring.
struct Settled {
    int serial = 0;
    CommitState state = CommitState::None;
};
Settled earlier[4];
int earlierNext = 0;
int nextSerial = 1;
CBackgroundFetch fetch;

uint64_t Now() { return uint64_t(CalendarTimeSeconds()); }

void StartAttempt() {
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    if (fetch.StartPost(settings.rankingServer + kCommitPath, options,
                        std::string(current.body.begin(), current.body.end()))) {
        current.sending = true;
    }
}

}  // namespace

bool CommitAnswerIsFinal(long status) {
    return status != 0 && status != 408 && status != 429 && status != 500 && status != 502 && status != 503 &&
           status != 504;
}

std::vector<unsigned char> CommitmentBody(const uint8_t ticket[kTicketBytes], const PackedScoreRecord& record,
                                          const std::vector<unsigned char>& replayBody, const PlayerKey& key) {
    std::vector<unsigned char> body(kCommitBodyBytes);
    unsigned char* at = body.data();
    std::memcpy(at, kCommitMagic, sizeof kCommitMagic);
    at += sizeof kCommitMagic;
    std::memcpy(at, ticket, kTicketBytes);
    at += kTicketBytes;
    std::memcpy(at, record.data(), record.size());
    at += record.size();
    Sha256(replayBody.data(), replayBody.size(), at);
    at += kSha256Bytes;
    // The signature covers everything before it.
    SignWithPlayerKey(key, body.data(), size_t(at - body.data()), at);
    return body;
}

int BeginCommitment(const uint8_t ticket[kTicketBytes], const PackedScoreRecord& record,
                    const std::vector<unsigned char>& replayBody) {
    if (current.serial != 0 && std::memcmp(current.ticket, ticket, kTicketBytes) == 0) return current.serial;
    if (settings.rankingServer.empty() || !CurrentPlayerKey().ready) return 0;
    // The body replay.cgi gets: the record, then the replay.
    if (replayBody.size() <= SCORE_RECORD_SIZE || replayBody.size() > REPLAY_BODY_MAX ||
        !std::equal(record.begin(), record.end(), replayBody.begin())) {
        return 0;
    }
    // An earlier game's attempt still under way ends within its own timeout.
    if (fetch.Busy()) fetch.Wait();
    long status;
    std::string answer;
    fetch.TakeAnswer(status, answer);
    if (current.serial != 0) {
        // Never settled: it is no longer tried, so it never will be.
        const CommitState last = current.state == CommitState::Sending ? CommitState::GaveUp : current.state;
        earlier[earlierNext] = Settled{current.serial, last};
        earlierNext = (earlierNext + 1) % int(std::size(earlier));
    }
    current = Commitment{};
    current.serial = nextSerial++;
    current.state = CommitState::Sending;
    std::memcpy(current.ticket, ticket, kTicketBytes);
    current.record = record;
    current.replayBody = replayBody;
    current.body = CommitmentBody(ticket, record, replayBody, CurrentPlayerKey());
    current.deadline = Now() + uint64_t(kCommitSlackSeconds);
    StartAttempt();
    if (!current.sending) current.dueFrame = globals.frameCount;
    return current.serial;
}

void PumpCommitment() {
    if (current.state != CommitState::Sending) return;
    if (current.sending) {
        long status = 0;
        std::string answer;
        if (!fetch.TakeAnswer(status, answer)) return;
        current.sending = false;
        if (status == 200) {
            current.state = CommitState::Accepted;
            return;
        }
        if (CommitAnswerIsFinal(status)) {
            // Late, voided, another commitment on file or malformed: the
            // game stays unranked, whatever is tried again.
            current.state = CommitState::Refused;
            return;
        }
        current.dueFrame = globals.frameCount + std::max(kCommitRetryFrames, int64_t(fetch.RetryAfter()) * 60);
        return;
    }
    if (globals.frameCount < current.dueFrame) return;
    // Past the slack the server would only say "late".
    if (Now() > current.deadline) {
        current.state = CommitState::GaveUp;
        return;
    }
    StartAttempt();
}

CommitState CommitmentStateOf(int serial) {
    if (serial <= 0) return CommitState::None;
    if (serial == current.serial) return current.state;
    for (const Settled& s : earlier) {
        if (s.serial == serial) return s.state;
    }
    // Older than the ring remembers: long past its slack.
    return serial < current.serial ? CommitState::GaveUp : CommitState::None;
}

const PackedScoreRecord& CommittedRecord() { return current.record; }

const std::vector<unsigned char>& CommittedReplayBody() { return current.replayBody; }

int LatestCommitment() { return current.serial; }

bool CommitmentPending() { return current.state == CommitState::Sending; }

void ForgetCommitments() {
    fetch.Wait();
    long status;
    std::string answer;
    fetch.TakeAnswer(status, answer);
    current = Commitment{};
    for (Settled& s : earlier) s = Settled{};
}
