#include <chrono>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "play/game_state.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/ranked_ticket.h"
#include "front/ranking.h"
#include "front/upload_queue.h"
#include "net/player_key.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "play/player.h"
#include "play/replay.h"
#include "front/replay_files.h"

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

std::string RegisterAddress(const std::string& rankingServer, const PackedScoreRecord& record) {
    return rankingServer + REGISTER_PATH + "?data=" + ScoreRecordText(record.data());
}

RegisterResult RegisterResultOf(long httpStatus) {
    if (httpStatus == 0) return RegisterResult::Unreachable;
    return httpStatus >= 200 && httpStatus < 300 ? RegisterResult::Sent : RegisterResult::Refused;
}

std::string ReplayAddress(const std::string& rankingServer) {
    return rankingServer + REPLAY_PATH;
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

int SendReplay(const std::string& rankingServer, const PackedScoreRecord& record,
               const std::vector<unsigned char>& replay, long timeLeftMs, int* retryAfterSeconds) {
    if (retryAfterSeconds != nullptr) *retryAfterSeconds = 0;
    // Too little time left to be worth a connection: the registration stands
    // as it is, unverified (a ranked game's replay is sent again later).
    if (timeLeftMs < 250) return 0;
    const std::vector<unsigned char> body = SignedReplayBody(record, replay);
    if (body.empty()) return 0;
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

void CGameover::RegisterScore() {
    // One registration per game, whatever became of it: pressing again must
    // not put the same game on the ranking twice.
    if (CurrentRegisterResult() != RegisterResult::None) return;
    // Without a ranking server there is nowhere to send it: say so, rather
    // than "not reached" after a request that could never go anywhere.
    if (settings.rankingServer.empty()) {
        if (resultGame != globals.game->player.gameSerial) shareResult = ShareResult::None;
        resultGame = globals.game->player.gameSerial;
        registerResult = RegisterResult::NoServer;
        return;
    }
    const PackedScoreRecord record = MakeScoreRecord(globals.playerName, globals.game->player.score,
                                                    globals.frameCount, globals.game->character, globals.game->mode);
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
    if (resultGame != globals.game->player.gameSerial) shareResult = ShareResult::None;
    resultGame = globals.game->player.gameSerial;
    registerResult = RegisterResultOf(status);
    uploadId = 0;
    // A ranked game's replay is worth sending until its ticket's hour is up;
    // a registration alone, for as long.
    const bool ranked = CurrentGameTicket() != nullptr;
    const uint64_t deadline =
        ranked ? CurrentGameTicketReceived() + kTicketLifetimeSeconds - 60 : uint64_t(CalendarTimeSeconds()) + 3600;
    if (!UploadAnswerIsFinal(status)) {
        // Not through (no answer, busy, too many at once): tried again in
        // the background, replay and all.
        const std::vector<unsigned char> body =
            ranked ? SignedReplayBody(record, LastFinishedReplay()) : std::vector<unsigned char>{};
        uploadId = QueueUpload(record, body, UploadStage::Register, deadline, 0);
        if (uploadId != 0) registerResult = RegisterResult::Retrying;
        return;
    }
    const long spentMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    if (registerResult != RegisterResult::Sent) return;
    int retryAfter = 0;
    const int replayStatus = SendReplay(settings.rankingServer, record, LastFinishedReplay(),
                                        HttpOptions{}.totalTimeoutMs - spentMs, &retryAfter);
    // The server played the game back and it made this score: say so.
    if (replayStatus == 200) {
        registerResult = RegisterResult::Verified;
    } else if (ranked && !UploadAnswerIsFinal(replayStatus)) {
        uploadId = QueueUpload(record, SignedReplayBody(record, LastFinishedReplay()), UploadStage::Replay, deadline,
                               retryAfter);
        if (uploadId != 0) registerResult = RegisterResult::Retrying;
    }
}
