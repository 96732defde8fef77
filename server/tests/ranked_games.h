// Ranked games for the server tests, played and sent as the game does: a
// ticket, a whole game by the headless player, the signed body, its
// commitment, and the HTTP requests that carry them.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ticket.h"
#include "server/tests/http_client.h"
#include "server/tickets.h"
#include "tests/rules/headless_player.h"

using Bytes = std::vector<unsigned char>;
extern const char kReplayPath[];

// Every player's secret key by its public key, so a test that posts a
// body commits it first as the game would, signed by the ticket's key.
std::map<std::string, std::string>& Signers();

struct Player {
    uint8_t pk[kPlayerKeyBytes];
    uint8_t sk[crypto_sign_SECRETKEYBYTES];
    Player();
    ~Player();
    Player(const Player&) = delete;
};

// The body as the game sends it: the record, then the replay signed over
// record and replay together.
Bytes SignedBody(const Bytes& record, Bytes replay, const Player& player);

// One ranked game as the client sends it.
struct Ranked {
    Ticket ticket;
    HeadlessGame game;
    Bytes replay;  // unsigned
    Bytes record;
    const Player* player = nullptr;
    Bytes Body(const Bytes& withRecord) const { return SignedBody(withRecord, replay, *player); }
    Bytes Body() const { return Body(record); }
    // The same game's record under another name or frame count.
    Bytes Record(const char* name, uint32_t frames) const {
        return ScoreRecordBytes(name, game.score, frames, 0, record[17]);
    }
    uint32_t Frames() const { return 1000u + uint32_t(game.frames) + 30u; }
};

// A game dealt from a fresh ticket issued at `issued`, or from the ticket
// given.
Ranked PlayRanked(const CTicketDesk& desk, const char* name, const Player& player, uint64_t issued, uint32_t seed,
                  int mode = 1);
Ranked PlayTicket(const Ticket& ticket, const Player& player, uint32_t seed, int mode);

std::string AsText(const Bytes& bytes);
Answer PostTo(int port, const char* path, const Bytes& body, const std::string& source);
// commit.cgi's body for a replay.cgi body: its ticket, its record and its
// SHA-256, signed by sk.
Bytes CommitBody(const uint8_t ticket[kTicketBytes], const Bytes& body, const uint8_t* sk);
// The commitment the game would have sent for this body the moment its game
// ended: by the key its ticket names, when the test holds that key (else
// empty).
Bytes CommitBodyFor(const Bytes& body);
// A ranked replay as the game sends it: committed first (the commitment may
// be refused; the replay then says why it is not taken), then posted.
Answer Post(int port, const Bytes& body, const std::string& source);
// Each registration from an address of its own, so the per-address budget
// never answers for the test.
int Register(int port, const Bytes& record);
// ticket.cgi's (or daily.cgi's, with its path and "&mode=M" after) signed
// request.
std::string TicketQuery(const char* name, const Player& player, uint64_t seconds, const char* path = TICKET_PATH);
