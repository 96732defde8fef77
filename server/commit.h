// commit.cgi: a ranked game's end, committed the moment the game ends. The
// game signs its record and the SHA-256 of the replay.cgi body it will send
// later; replay.cgi then takes only that body. A deal can no longer be held
// and searched for the ticket's whole hour: its game must be committed
// within its own length plus a slack of the ticket's issue.
//
// Body (231 bytes): "KVC1", the ticket as dealt (113), the score record
// (18), the body's SHA-256 (32), and the ticket key's Ed25519 signature (64)
// over everything before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/score_record.h"
#include "core/ticket.h"
#include "server/score_store.h"
#include "server/service.h"

class CTicketDesk;

constexpr const char COMMIT_PATH[] = "/product/qz41/commit.cgi";

constexpr char kCommitMagic[4] = {'K', 'V', 'C', '1'};
constexpr size_t kCommitSignedBytes = 4 + size_t(kTicketBytes) + SCORE_RECORD_SIZE + size_t(kCommitHashBytes);
constexpr size_t kCommitBodyBytes = kCommitSignedBytes + size_t(kPlayerSignatureBytes);
// Time for the game's background send and its retries after the game ended.
constexpr uint64_t kCommitSlackSeconds = 60;
// A ticket the game holds longer than this before START is replaced by a
// fresh one (front/ranked_ticket.cpp), so an honest game starts within about
// this long of its ticket's issue.
constexpr uint64_t kTicketRefreshSeconds = 60;

// The latest time a game of playFrames frames dealt at `issued` may have
// been committed, as replay.cgi holds it: the refresh before START, the
// game's own length and the slack.
uint64_t CommitDeadline(uint64_t issued, uint64_t playFrames);

// POST commit.cgi. desk may be null (no ranked games): every commitment is
// refused as malformed.
HttpReply HandleCommit(const std::string& body, const CTicketDesk* desk, CScoreStore& store, uint64_t now);

// The SHA-256 of a replay.cgi body.
void ReplayBodyHash(const void* body, size_t size, uint8_t out[kCommitHashBytes]);
