// Sending a game's score to the ranking server: the registration (the
// 18-byte record), then, for a ranked game, its replay, which waits for the
// game's commitment (front/commitment.h). What did not get through waits in
// the upload queue. The game-over screen calls this and shows the outcome;
// nothing here knows that screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/score_record.h"
#include "front/upload_queue.h"

// What became of this game's registration. Verified and Refused are for a
// server that checks the game and says so.
// Retrying: not through yet, being sent again in the background; GaveUp:
// its time ran out first.
enum class RegisterResult : int { None, Sent, Unreachable, Verified, Refused, NoServer, Retrying, GaveUp };

// Sorts an answer from register.cgi: no answer at all, a success, or a refusal.
RegisterResult RegisterResultOf(long httpStatus);
// What a queued upload's state means for the registration it carries.
RegisterResult RegisterResultOfUpload(UploadState state);

// The record sent to the ranking server (core/score_record.h). A name longer
// than 8 bytes (the set-up never lets one through) is cut at 8.
PackedScoreRecord MakeScoreRecord(const std::string& name, int32_t score, int32_t frameCount,
                                 int character, int mode);

// Posts record + replay with at most timeLeftMs for the whole request; returns
// the HTTP status (0: not sent or no answer) and the answer's Retry-After.
int SendReplay(const std::string& rankingServer, const PackedScoreRecord& record,
               const std::vector<unsigned char>& replay, long timeLeftMs, int* retryAfterSeconds = nullptr);
// The record followed by the replay, signed with the player's key when the
// game is ranked; empty when there is no replay or it is too large.
std::vector<unsigned char> SignedReplayBody(const PackedScoreRecord& record, const std::vector<unsigned char>& replay);

// At the first frame of a game-over screen: when the game just ended was
// ranked (the last finished replay carries the game's ticket), fixes its
// record and replay body and commits to them. Returns the commitment's
// serial, 0 for an unranked game.
int CommitFinishedGame();

struct RegisterOutcome {
    RegisterResult result = RegisterResult::None;
    int uploadId = 0;  // while Retrying: the queued upload
};
// Registers the game just ended (score, character and mode as given; a
// ranked game's committed record instead), once per press: the caller keeps
// it to one per game. commitment: CommitFinishedGame's serial, 0 unranked.
RegisterOutcome RegisterGame(int32_t score, int character, int mode, int commitment);
