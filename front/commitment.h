// A ranked game's end, committed at once. The moment a ranked game ends its
// replay.cgi body (the score record, then the signed replay) is fixed, and a
// commitment to it goes to the ranking server in the background: the
// ticket, the record, the body's SHA-256, signed with the player's key. The
// server takes it only within a minute or so of the game's played time, so a
// deal cannot be held back and tried at leisure; the replay itself may follow
// whenever the player presses REGISTER, but only after the commitment was
// accepted. A game whose commitment never got through stays unranked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/score_record.h"
#include "core/ticket.h"
#include "net/player_key.h"
#include "platform/signing.h"

constexpr const char kCommitPath[] = "/product/qz41/commit.cgi";
constexpr char kCommitMagic[4] = {'K', 'V', 'C', '1'};
constexpr size_t kCommitBodyBytes =
    sizeof kCommitMagic + size_t(kTicketBytes) + SCORE_RECORD_SIZE + kSha256Bytes + size_t(kPlayerSignatureBytes);
// The server's slack past the game's played time: after it the commitment
// is late, so the game stops trying.
constexpr int64_t kCommitSlackSeconds = 60;
// The pause between attempts when the server gives no Retry-After.
constexpr int64_t kCommitRetryFrames = 3 * 60;

enum class CommitState { None, Sending, Accepted, Refused, GaveUp };

// The 231 bytes: "KVC1", the ticket, the record, SHA-256 of replayBody, and
// the player's signature over all of them.
std::vector<unsigned char> CommitmentBody(const uint8_t ticket[kTicketBytes], const PackedScoreRecord& record,
                                          const std::vector<unsigned char>& replayBody, const PlayerKey& key);

// A ranked game has ended: keeps record and replayBody as the game's and
// starts sending the commitment. Returns the commitment's serial (> 0); the
// same ticket committed again returns the serial it already has (a watched
// replay's game-over screen must not commit the last ranked game twice).
// 0 when nothing can be committed (no key, no server, a body of the wrong
// shape).
int BeginCommitment(const uint8_t ticket[kTicketBytes], const PackedScoreRecord& record,
                    const std::vector<unsigned char>& replayBody);
// Every frame: takes in an answer, and starts the next attempt when due.
void PumpCommitment();
// What became of a commitment (None for a serial never begun; an older
// game's commitment that never settled counts as given up).
CommitState CommitmentStateOf(int serial);
// The record and the body of the latest commitment, as they must be sent.
const PackedScoreRecord& CommittedRecord();
const std::vector<unsigned char>& CommittedReplayBody();
int LatestCommitment();
// A commitment is still being sent: the server voids a game when another
// ticket is dealt to its key before its commitment is on file, so no new
// ticket is asked for meanwhile.
bool CommitmentPending();
// Tests: waits for a request under way and forgets everything.
void ForgetCommitments();

// Whether commit.cgi's status settles the commitment (no answer, a busy
// server or a rate limit are worth another try).
bool CommitAnswerIsFinal(long status);
