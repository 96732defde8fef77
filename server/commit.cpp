/*
 * Checks and files a ranked game's end commitment. The fixed-size body is cut at fixed offsets
 * into magic, ticket, score record, replay hash and signature. The ticket's seal, the player's
 * signature, the record, its name and the timing are checked in that order before the store is
 * touched. The store is then asked whether this commitment is already on file, whether the ticket
 * is still live, and only then to record it; every reply here is marked not to be stored.
 */
#include "server/commit.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>

#include "server/record.h"
#include "server/tickets.h"

uint64_t CommitDeadline(uint64_t issued, uint64_t playFrames) {
    // Frames round up to whole seconds at 60 per second: issued 1000 and 61 frames give 1000 + 60
    // + 2 + 60 = 1122.
    return issued + kTicketRefreshSeconds + (playFrames + 59) / 60 + kCommitSlackSeconds;
}

void ReplayBodyHash(const void* body, size_t size, uint8_t out[kCommitHashBytes]) {
    crypto_hash_sha256(out, static_cast<const unsigned char*>(body), size);
}

HttpReply HandleCommit(const std::string& body, const CTicketDesk* desk, CScoreStore& store, uint64_t now) {
    // The length is checked before the memcmp, so a body shorter than the magic is never read past
    // its end.
    if (body.size() != kCommitBodyBytes || std::memcmp(body.data(), kCommitMagic, sizeof kCommitMagic) != 0) {
        return NoStore(PlainReply(400, "malformed commitment"));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(body.data());
    const uint8_t* ticketBytes = bytes + sizeof kCommitMagic;
    const uint8_t* recordBytes = ticketBytes + kTicketBytes;
    const uint8_t* hash = recordBytes + SCORE_RECORD_SIZE;
    // The signed bytes are magic, ticket, record and hash, so the signature begins right where the
    // hash ends.
    const uint8_t* signature = bytes + kCommitSignedBytes;
    Ticket ticket;
    // The ticket must unpack and carry this desk's seal before its key is trusted to check the
    // signature below.
    if (desk == nullptr || !UnpackTicket(ticketBytes, kTicketBytes, ticket) || !desk->Authentic(ticket)) {
        return NoStore(PlainReply(400, "ticket not sealed by this ranking"));
    }
    // The signature covers magic, ticket, record and hash, so none of them can be swapped once the
    // game has signed.
    if (!PlayerSigned(ticket.key, bytes, kCommitSignedBytes, signature)) return NoStore(PlainReply(400, "bad signature"));
    ScoreRecord record;
    const RecordError error = DecodeScoreRecord(ScoreRecordText(recordBytes), record);
    if (error != RecordError::None) return NoStore(PlainReply(400, DescribeRecordError(error)));
    if (std::strcmp(record.name, ticket.name) != 0) return NoStore(PlainReply(400, "ticket was issued to another name"));
    // The record's frame count bounds the game's time as the client tells
    // it; replay.cgi later holds the commitment to the game's real length.
    const uint64_t playedBy = ticket.issued + (uint64_t(record.frameCount) + 59) / 60 + kCommitSlackSeconds;
    // Unlike CommitDeadline, this bound leaves out the refresh time: issued 1000 and 3600 frames
    // give 1000 + 60 + 60 = 1120.
    if (now > playedBy || now > ticket.issued + kTicketLifetimeSeconds) return NoStore(PlainReply(403, "late"));

    Commitment commitment;
    commitment.ticketId = ticket.id;
    commitment.key = ticket.key;
    commitment.issued = ticket.issued;
    // record and hash point into body, which outlives every store call below.
    commitment.record = recordBytes;
    commitment.hash = hash;
    // A retry of a commitment already on file is answered as the first was,
    // whatever was dealt since.
    switch (store.CommitmentOnFile(commitment)) {
        case CommitResult::Same:
            return NoStore(PlainReply(200, "ok"));
        case CommitResult::Different:
            return NoStore(PlainReply(409, "committed"));
        case CommitResult::Failed:
            return StoreUnavailable("commit", store);
        case CommitResult::Recorded:
            break;
    }
    // Only a ticket the store still calls live may commit: Voided answers 403, and a store failure
    // gets the same unavailable answer as above.
    switch (store.TicketIsLive(ticket.key, ticket.id, ticket.issued, now)) {
        case TicketLive::Voided:
            return NoStore(PlainReply(403, "voided"));
        case TicketLive::Failed:
            return StoreUnavailable("commit", store);
        case TicketLive::Live:
            break;
    }
    // Commit may still report the commitment on file, so Same and Different are answered as in the
    // first check.
    switch (store.Commit(commitment, now)) {
        case CommitResult::Recorded:
        case CommitResult::Same:
            return NoStore(PlainReply(200, "ok"));
        case CommitResult::Different:
            return NoStore(PlainReply(409, "committed"));
        case CommitResult::Failed:
            break;
    }
    // Reached only when Commit fails.
    return StoreUnavailable("commit", store);
}
