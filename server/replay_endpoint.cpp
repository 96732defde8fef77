#include "server/replay_endpoint.h"

#include <cstdio>

#include "rules/verify.h"

namespace {

// The same text register.cgi receives, so one decoder judges both.
std::string RecordText(const unsigned char* bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    for (int at = 0; at < kScoreRecordSize; at += 3) {
        const uint32_t v = uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) text.push_back(digits[(v >> shift) & 63u]);
    }
    return text;
}

ReplayPostAnswer Refuse(int status, const std::string& why, const std::string& detail) {
    ReplayPostAnswer answer;
    answer.status = status;
    answer.body = why + "\n";
    answer.log = "replay refused: " + why + (detail.empty() ? "" : " (" + detail + ")");
    return answer;
}

}  // namespace

ReplayPostAnswer HandleReplayPost(const unsigned char* body, size_t size) {
    if (size > kReplayBodyMax) return Refuse(413, "body too large", std::to_string(size) + " bytes");
    if (body == nullptr || size < size_t(kScoreRecordSize)) return Refuse(400, "no score record", "");
    ScoreRecord record;
    const RecordError recordError = DecodeScoreRecord(RecordText(body), record);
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
        refused.tampered = v.verdict != Verdict::BadReplay && v.verdict != Verdict::BadRecord;
        return refused;
    }
    ReplayPostAnswer answer;
    answer.status = 200;
    answer.body = "verified\n";
    answer.markVerified = true;
    answer.record = record;
    return answer;
}
