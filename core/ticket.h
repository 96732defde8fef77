// A ranked game's ticket: the generator's four words dealt by the ranking
// server, bound to one player name and one player key, stamped with its issue
// time and sealed with the server's MAC. The game only carries it (in the New
// Game request's answer and in the replay); only the server can seal or check
// it, so this header has the layout and nothing secret.
//
// Layout (113 bytes, numbers little-endian):
//   version (1)  ticket id (16 random bytes)  issue time (u64, Unix seconds)
//   name (8, zero-padded)  player public key (32, Ed25519)
//   random words (4 x u32)  MAC (32, HMAC-SHA256 over all bytes before it)
// On the wire (the ticket request's answer) it is URL-safe Base64 without
// padding: 151 characters.
//
// The ticket request is GET TICKET_PATH?name=NAME&key=KEY&t=SECONDS&sig=SIG,
// KEY and SIG in the same Base64; SIG is the player's Ed25519 signature over
// TicketRequestMessage(name, key, seconds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/score_record.h"

// A ticket may be verified only after its game could have been played
// (issue time + played frames / 60) and at most this long after its issue:
// time enough to read the Start page, play the longest game (81 s), sit on
// the game-over screen and retry a failed upload, yet short enough that the
// store of used tickets can forget the older ones. The game sends a ranked
// replay again until then.
constexpr uint64_t kTicketLifetimeSeconds = 60 * 60;
constexpr uint8_t kTicketVersion = 1;
constexpr int kTicketIdBytes = 16;
constexpr int kTicketNameBytes = int(PLAYER_NAME_MAX);
constexpr int kPlayerKeyBytes = 32;     // Ed25519 public key
constexpr int kPlayerSignatureBytes = 64;
constexpr int kTicketMacBytes = 32;     // HMAC-SHA256
constexpr int kTicketSealedBytes = 1 + kTicketIdBytes + 8 + kTicketNameBytes + kPlayerKeyBytes + 16;
constexpr int kTicketBytes = kTicketSealedBytes + kTicketMacBytes;
constexpr int kTicketTextSize = (kTicketBytes * 8 + 5) / 6;
// The request's fixed prefix, so a signature over it means nothing elsewhere.
constexpr int kTicketRequestMessageBytes = 8 + kTicketNameBytes + kPlayerKeyBytes + 8;

struct Ticket {
    uint8_t id[kTicketIdBytes] = {};
    uint64_t issued = 0;                     // Unix seconds
    char name[kTicketNameBytes + 1] = {};    // 1..8 letters or digits
    uint8_t key[kPlayerKeyBytes] = {};
    uint32_t words[4] = {};
    uint8_t mac[kTicketMacBytes] = {};
};

// The 113 bytes; Seal covers out[0, kTicketSealedBytes).
void PackTicket(const Ticket& ticket, uint8_t out[kTicketBytes]);
// False for anything the server cannot have sealed: a wrong version, a name
// that is not 1..8 letters or digits followed by zeros, all-zero words (the
// generator would stand still). The MAC is copied, not checked.
bool UnpackTicket(const uint8_t* bytes, size_t size, Ticket& out);

std::string TicketText(const Ticket& ticket);
bool ParseTicketText(std::string_view text, Ticket& out);

// Base64UrlEncode and Base64UrlDecode, the URL-safe form tickets travel in,
// are core/base64.h's.

void TicketRequestMessage(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t seconds,
                          uint8_t out[kTicketRequestMessageBytes]);
