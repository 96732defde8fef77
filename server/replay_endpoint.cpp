/*
 * Judges one posted replay body. The size and the record at its head are checked first, then the
 * whole body is re-played by VerifyScoreBody. Each refusal goes through Refuse, which gives the
 * client a one-line reason and the log the detail. A verified replay returns the decoded record
 * and the re-played frame count, with markVerified set.
 */
#include "server/replay_endpoint.h"

#include <cstdio>

#include "rules/verify.h"

namespace {

ReplayPostAnswer Refuse(int status, const std::string& why, const std::string& detail) {
    ReplayPostAnswer answer;
    answer.status = status;
    answer.body = why + "\n";
    answer.log = "replay refused: " + why + (detail.empty() ? "" : " (" + detail + ")");
    return answer;
}

}  // namespace

ReplayPostAnswer HandleReplayPost(const unsigned char* body, size_t size) {
    // Size is checked before the record, so an oversized body always gets 413.
    if (size > REPLAY_BODY_MAX) return Refuse(413, "body too large", std::to_string(size) + " bytes");
    // This size check ensures the record's bytes are present before they are read as text.
    if (body == nullptr || size < SCORE_RECORD_SIZE) return Refuse(400, "no score record", "");
    ScoreRecord record;
    // The same text register.cgi receives, so one decoder judges both.
    const RecordError recordError = DecodeScoreRecord(ScoreRecordText(body), record);
    if (recordError != RecordError::None) return Refuse(400, "bad score record", DescribeRecordError(recordError));

    const Verification v = VerifyScoreBody(body, size);
    // The name passed the record decoder (letters and digits only), so it is
    // safe in a log line.
    char who[96];
    std::snprintf(who, sizeof who, "name %s score %d mode %d character %d", record.name, record.score,
                  record.mode, record.character);
    if (v.verdict != Verdict::Verified) {
        std::string why = VerdictText(v.verdict);
        if (v.verdict == Verdict::BadReplay) why += std::string(": ") + ReplayErrorText(v.replayError);
        char replayed[64];
        std::snprintf(replayed, sizeof replayed, "; re-played score %d frames %d", v.outcome.score,
                      v.outcome.frames);
        ReplayPostAnswer refused =
            Refuse(400, why, std::string(who) + (v.verdict == Verdict::BadReplay ? "" : replayed));
        // tampered is set for every refusal verdict other than BadReplay and BadRecord.
        refused.tampered = v.verdict != Verdict::BadReplay && v.verdict != Verdict::BadRecord;
        return refused;
    }
    ReplayPostAnswer answer;
    answer.status = 200;
    answer.body = "verified\n";
    answer.markVerified = true;
    answer.record = record;
    answer.frames = v.outcome.frames;
    return answer;
}
