#include "front/register.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/commitment.h"
#include "front/ranked_ticket.h"
#include "front/ranking.h"
#include "front/replay_files.h"
#include "front/upload_queue.h"
#include "net/player_key.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "play/game_state.h"
#include "play/player.h"
#include "play/replay.h"

PackedScoreRecord MakeScoreRecord(const std::string& name, int32_t score, int32_t frameCount,
                                 int character, int mode) {
    ScoreRecord record;
    name.copy(record.name, PLAYER_NAME_MAX);
    record.score = score;
    record.frameCount = static_cast<uint32_t>(frameCount);
    record.character = static_cast<uint8_t>(character);
    record.mode = static_cast<uint8_t>(mode);
    return PackScoreRecord(record);
}

RegisterResult RegisterResultOf(long httpStatus) {
    if (httpStatus == 0) return RegisterResult::Unreachable;
    return httpStatus >= 200 && httpStatus < 300 ? RegisterResult::Sent : RegisterResult::Refused;
}

std::vector<unsigned char> SignedReplayBody(const PackedScoreRecord& record, const std::vector<unsigned char>& replay) {
    if (replay.empty() || replay.size() > REPLAY_BODY_MAX - SCORE_RECORD_SIZE) return {};
    std::vector<unsigned char> body(record.begin(), record.end());
    body.insert(body.end(), replay.begin(), replay.end());
    // A ranked game is signed with the player's key over the record and the
    // replay together, so the ticket can be spent only by its owner and only
    // on this record.
    const size_t covered = ReplaySignedBytes(replay.data(), replay.size());
    if (covered != 0 && CurrentPlayerKey().ready) {
        uint8_t signature[kPlayerSignatureBytes];
        SignWithPlayerKey(CurrentPlayerKey(), body.data(), SCORE_RECORD_SIZE + covered, signature);
        std::vector<unsigned char> signedReplay(replay);
        SetReplaySignature(signedReplay, signature);
        body.resize(SCORE_RECORD_SIZE);
        body.insert(body.end(), signedReplay.begin(), signedReplay.end());
    }
    return body;
}

RegisterResult RegisterResultOfUpload(UploadState state) {
    switch (state) {
        case UploadState::Sent: return RegisterResult::Sent;
        case UploadState::Verified: return RegisterResult::Verified;
        case UploadState::Refused: return RegisterResult::Refused;
        case UploadState::Expired: return RegisterResult::GaveUp;
        case UploadState::Trying:
        case UploadState::None: break;
    }
    return RegisterResult::Retrying;
}

namespace {

int PostReplayBody(const std::string& rankingServer, const std::vector<unsigned char>& body, long timeLeftMs,
                   int* retryAfterSeconds) {
    if (retryAfterSeconds != nullptr) *retryAfterSeconds = 0;
    // Too little time left to be worth a connection: the registration stands
    // as it is, unverified (a ranked game's replay is sent again later).
    if (timeLeftMs < 250 || body.empty()) return 0;
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    options.totalTimeoutMs = timeLeftMs;
    options.connectTimeoutMs = std::min(options.connectTimeoutMs, timeLeftMs);
    static char answer[HTTP_BUFFER_SIZE];
    // Only a verified replay (200) changes what the player is told; refused,
    // 404 from a server without the endpoint, or nothing at all leave the
    // registration as it was.
    return HttpPost(ReplayAddress(rankingServer).c_str(), options, body.data(), body.size(), answer,
                    HTTP_BUFFER_SIZE, nullptr, retryAfterSeconds);
}

}  // namespace

int SendReplay(const std::string& rankingServer, const PackedScoreRecord& record,
               const std::vector<unsigned char>& replay, long timeLeftMs, int* retryAfterSeconds) {
    return PostReplayBody(rankingServer, SignedReplayBody(record, replay), timeLeftMs, retryAfterSeconds);
}

int CommitFinishedGame() {
    const uint8_t* ticket = CurrentGameTicket();
    const std::vector<unsigned char>& replay = LastFinishedReplay();
    if (ticket == nullptr || replay.empty() || settings.rankingServer.empty()) return 0;
    // Only the game this ticket dealt, the one on screen: a replay watched
    // since leaves the last finished game as it was, and its game-over
    // screen shows another game.
    Replay decoded;
    if (DecodeReplay(replay.data(), replay.size(), decoded) != ReplayError::None || !decoded.ticketed ||
        std::memcmp(decoded.ticket, ticket, kTicketBytes) != 0 || globals.game == nullptr ||
        decoded.score != globals.game->player.score || decoded.playFrames != globals.game->player.playFrame) {
        return 0;
    }
    // The record is fixed now, with this frame's count: the replay.cgi body
    // it begins is what the commitment names.
    const PackedScoreRecord record =
        MakeScoreRecord(globals.playerName, decoded.score, globals.frameCount, decoded.character, decoded.mode);
    return BeginCommitment(ticket, record, SignedReplayBody(record, replay));
}

RegisterOutcome RegisterGame(int32_t score, int character, int mode, int commitment) {
    RegisterOutcome outcome;
    // Without a ranking server there is nowhere to send it: say so, rather
    // than "not reached" after a request that could never go anywhere.
    if (settings.rankingServer.empty()) {
        outcome.result = RegisterResult::NoServer;
        return outcome;
    }
    // A ranked game sends the record it committed to, an unranked one the
    // record of this moment.
    const bool ranked = commitment != 0;
    const PackedScoreRecord record =
        ranked ? CommittedRecord() : MakeScoreRecord(globals.playerName, score, globals.frameCount, character, mode);
    const std::vector<unsigned char> rankedBody = ranked ? CommittedReplayBody() : std::vector<unsigned char>{};
    const std::string url = RegisterAddress(settings.rankingServer, record);
    static char answer[HTTP_BUFFER_SIZE];
    std::memset(answer, 0, sizeof answer);
    // One deadline for both requests, so REGISTER never holds the frame longer
    // than a single request may.
    const auto start = std::chrono::steady_clock::now();
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    long status = 0;
    HttpFetch(url.c_str(), options, answer, HTTP_BUFFER_SIZE, &status);  // only the status counts
    outcome.result = RegisterResultOf(status);
    // A ranked game's replay is worth sending until its ticket's hour is up;
    // a registration alone, for as long.
    const uint64_t deadline = ranked ? CurrentGameTicketReceived() + kTicketLifetimeSeconds - 60
                                     : uint64_t(CalendarTimeSeconds()) + 3600;
    if (!UploadAnswerIsFinal(status)) {
        // Not through (no answer, busy, too many at once): tried again in
        // the background, replay and all (the replay after its commitment).
        outcome.uploadId = QueueUpload(record, rankedBody, UploadStage::Register, deadline, 0, commitment);
        if (outcome.uploadId != 0) outcome.result = RegisterResult::Retrying;
        return outcome;
    }
    const long spentMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    if (outcome.result != RegisterResult::Sent) return outcome;
    if (!ranked) {
        // The server says an unranked game is not verified; sent all the
        // same, so a server that does verify them can.
        if (SendReplay(settings.rankingServer, record, LastFinishedReplay(), HttpOptions{}.totalTimeoutMs - spentMs) ==
            200) {
            outcome.result = RegisterResult::Verified;
        }
        return outcome;
    }
    switch (CommitmentStateOf(commitment)) {
        case CommitState::Accepted: break;
        case CommitState::Sending:
            // Goes the frame the commitment is accepted.
            outcome.uploadId = QueueUpload(record, rankedBody, UploadStage::Replay, deadline, 0, commitment);
            if (outcome.uploadId != 0) outcome.result = RegisterResult::Retrying;
            return outcome;
        case CommitState::None:
        case CommitState::Refused:
        case CommitState::GaveUp:
            // Uncommitted, the replay would be refused: the registration
            // stands, unranked.
            return outcome;
    }
    int retryAfter = 0;
    const int replayStatus =
        PostReplayBody(settings.rankingServer, rankedBody, HttpOptions{}.totalTimeoutMs - spentMs, &retryAfter);
    // The server played the game back and it made this score: say so.
    if (replayStatus == 200) {
        outcome.result = RegisterResult::Verified;
    } else if (!UploadAnswerIsFinal(replayStatus)) {
        outcome.uploadId = QueueUpload(record, rankedBody, UploadStage::Replay, deadline, retryAfter);
        if (outcome.uploadId != 0) outcome.result = RegisterResult::Retrying;
    }
    return outcome;
}
