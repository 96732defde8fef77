// Ranked games are dealt here: ticket.cgi hands a player the generator's
// four words, bound to the player's name and key and sealed with a secret
// every instance shares, and replay.cgi later checks that seal before it
// spends a moment of CPU on the game.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/ticket.h"
#include "server/service.h"

class CScoreStore;

// A signed ticket request is believed this far either side of the server's
// clock, so one overheard request cannot be sent again tomorrow.
constexpr uint64_t kTicketRequestSkewSeconds = 300;

class CTicketDesk {
public:
    static constexpr size_t kSecretMinBytes = 32;

    // The secret must be at least 32 bytes. Tests make their own.
    explicit CTicketDesk(std::string secret);
    // Reads the shared secret file: a regular file of 32 to 4096 bytes that
    // neither group nor others may read or write. Null with error set
    // otherwise.
    static std::unique_ptr<CTicketDesk> FromSecretFile(const std::string& path, std::string& error);

    // A fresh ticket for name and key, issued at `now` (Unix seconds): the
    // id and the words come from the system's cryptographic source.
    Ticket Issue(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t now) const;
    // Whether this server (or any sharing its secret) sealed the ticket as
    // it stands.
    bool Authentic(const Ticket& ticket) const;
    void Seal(Ticket& ticket) const;

    // The daily deal of UTC day `day` (YYYY-MM-DD) in `mode`: its words are
    // derived from the secret, so every instance deals the same ones and
    // nothing is stored; never all zero.
    void DailyWords(std::string_view day, int mode, uint32_t words[4]) const;
    // The one daily ticket id for a key, day and mode.
    void DailyId(const uint8_t key[kPlayerKeyBytes], std::string_view day, int mode,
                 uint8_t id[kTicketIdBytes]) const;
    // The daily ticket for name and key, issued at `now`: the day's words
    // under the key's own id for that day and mode.
    Ticket IssueDaily(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t now, std::string_view day,
                      int mode) const;

private:
    std::string secret;
};

// Ed25519 signature checks (a detached signature over message).
bool PlayerSigned(const uint8_t key[kPlayerKeyBytes], const uint8_t* message, size_t size,
                  const uint8_t signature[kPlayerSignatureBytes]);

// GET ticket.cgi?name=&key=&t=&sig=: 200 with the ticket's text, 400 for a
// malformed or badly signed request, 403 when the name is bound to another
// key, 503 when the store cannot say.
HttpReply HandleTicket(std::string_view query, const CTicketDesk& desk, CScoreStore& store, uint64_t now);

// What ticket.cgi and daily.cgi both check: the signed request for a name
// and key, that the name is not banned and is free or the key's own. true
// with name and key set; false with the refusal in reply.
bool CheckTicketRequest(std::string_view query, CScoreStore& store, uint64_t now, std::string& name,
                        uint8_t key[kPlayerKeyBytes], HttpReply& reply);

// Unix seconds of the server's clock.
uint64_t NowSeconds();
