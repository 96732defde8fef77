// Registrations and ranked replays that did not get through at once are not
// lost: they wait here, and in a file each beside the kept replays, and are
// sent again in the background with a growing pause (the server's
// Retry-After when it gives one) until they get an answer that settles them
// or their time is up (a ranked game's ticket is good for an hour). A game
// that ends before then carries on at the next start from the files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/score_record.h"

enum class UploadState { None, Trying, Sent, Verified, Refused, Expired };

// What a queued upload still has to do.
enum class UploadStage : uint8_t { Register = 1, Replay = 2 };

// At most this many wait at once; beyond it the oldest is given up.
constexpr int kMaxQueuedUploads = 8;
// The pause after the first failure, and the longest one, in frames.
constexpr int64_t kUploadFirstPauseFrames = 5 * 60;
constexpr int64_t kUploadLongestPauseFrames = 5 * 60 * 60;

// The registration address (the record in the query) and the replay's,
// under the ranking server's base address.
std::string RegisterAddress(const std::string& rankingServer, const PackedScoreRecord& record);
std::string ReplayAddress(const std::string& rankingServer);

// Queues record (and, for a ranked game, the signed replay body: the record
// followed by the replay) to be sent from stage on, until deadline (Unix
// seconds of this computer's clock). retryAfterSeconds: the server's word
// on the first attempt. commitment: a ranked game's commitment
// (front/commitment.h) that the replay waits for, sent the frame it is
// accepted and given up (the registration standing unverified) when it is
// not; 0 for none. Returns the upload's id (> 0), or 0 when it could not be
// kept.
int QueueUpload(const PackedScoreRecord& record, const std::vector<unsigned char>& signedBody, UploadStage stage,
                uint64_t deadline, int retryAfterSeconds, int commitment = 0);
UploadState UploadStateOf(int id);
// Every frame: sends the game's commitment (front/commitment.h), reads the files left by an earlier run once (when there is a
// ranking server), takes in an answer that has come, and starts the next
// attempt that is due. Never waits.
void PumpUploads();
int QueuedUploads();
// Tests: waits for a request under way and forgets the queue in memory (the
// files stay, as they do when the game ends).
void ForgetUploadsInMemory();

// Whether an answer settles an upload (a refusal is final; no answer, a
// busy server or a rate limit are worth another try).
bool UploadAnswerIsFinal(long status);
