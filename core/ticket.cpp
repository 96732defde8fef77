/*
 * Converts the ticket to and from its fixed byte layout and its URL-safe Base64 text, and builds
 * the bytes a player signs to request one. PackTicket and UnpackTicket walk the same field order
 * (version, id, issue time, name, key, four words, MAC), so a change to one needs the same change
 * in the other. TicketText packs and then encodes; ParseTicketText checks the length, decodes and
 * then unpacks.
 */
#include "core/ticket.h"

#include <cstring>

#include "core/little_endian.h"
#include "core/player_name.h"

namespace {

const char kRequestPrefix[8] = {'K', 'V', 'T', 'K', 'R', 'Q', '0', '1'};

// 1..8 name bytes followed by zeros up to 8; copies into out (terminated).
bool ReadName(const uint8_t* at, char out[kTicketNameBytes + 1]) {
    int length = 0;
    // Reads until the first zero or eight bytes; any byte that is not a name character rejects the
    // whole ticket.
    while (length < kTicketNameBytes && at[length] != 0) {
        if (!IsPlayerNameCharacter(static_cast<char>(at[length]))) return false;
        ++length;
    }
    if (length == 0) return false;
    // Bytes after the name must all be zero, so each name has exactly one encoding; for example
    // "AB", then zero, then "C" is refused.
    for (int k = length; k < kTicketNameBytes; ++k) {
        if (at[k] != 0) return false;
    }
    std::memcpy(out, at, size_t(length));
    out[length] = 0;
    return true;
}

void WriteName(std::string_view name, uint8_t* at) {
    std::memset(at, 0, kTicketNameBytes);
    // A name longer than eight bytes is cut to eight; a shorter one keeps the zeros from memset,
    // so "ANNA" becomes four bytes and four zeros.
    std::memcpy(at, name.data(), name.size() < size_t(kTicketNameBytes) ? name.size() : size_t(kTicketNameBytes));
}

}  // namespace

void PackTicket(const Ticket& ticket, uint8_t out[kTicketBytes]) {
    uint8_t* at = out;
    *at++ = kTicketVersion;
    std::memcpy(at, ticket.id, kTicketIdBytes);
    at += kTicketIdBytes;
    PutLittleEndian(at, ticket.issued, 8);
    at += 8;
    WriteName(ticket.name, at);
    at += kTicketNameBytes;
    std::memcpy(at, ticket.key, kPlayerKeyBytes);
    at += kPlayerKeyBytes;
    for (uint32_t word : ticket.words) {
        PutLittleEndian(at, word, 4);
        at += 4;
    }
    std::memcpy(at, ticket.mac, kTicketMacBytes);
}

bool UnpackTicket(const uint8_t* bytes, size_t size, Ticket& out) {
    if (bytes == nullptr || size != size_t(kTicketBytes) || bytes[0] != kTicketVersion) return false;
    // Filled in a local copy, so out is left untouched when any check fails.
    Ticket ticket;
    const uint8_t* at = bytes + 1;
    std::memcpy(ticket.id, at, kTicketIdBytes);
    at += kTicketIdBytes;
    ticket.issued = GetLittleEndian(at, 8);
    at += 8;
    if (!ReadName(at, ticket.name)) return false;
    at += kTicketNameBytes;
    std::memcpy(ticket.key, at, kPlayerKeyBytes);
    at += kPlayerKeyBytes;
    uint32_t any = 0;
    for (uint32_t& word : ticket.words) {
        word = uint32_t(GetLittleEndian(at, 4));
        any |= word;
        at += 4;
    }
    // OR of all four words: zero only when every word is zero.
    if (any == 0) return false;
    std::memcpy(ticket.mac, at, kTicketMacBytes);
    out = ticket;
    return true;
}

std::string TicketText(const Ticket& ticket) {
    uint8_t bytes[kTicketBytes];
    PackTicket(ticket, bytes);
    return Base64UrlEncode(bytes, sizeof bytes);
}

bool ParseTicketText(std::string_view text, Ticket& out) {
    // The length is checked before decoding; UnpackTicket then checks the decoded size again.
    if (text.size() != size_t(kTicketTextSize)) return false;
    uint8_t bytes[kTicketBytes];
    size_t size = 0;
    return Base64UrlDecode(text, bytes, sizeof bytes, size) && UnpackTicket(bytes, size, out);
}

void TicketRequestMessage(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t seconds,
                          uint8_t out[kTicketRequestMessageBytes]) {
    std::memcpy(out, kRequestPrefix, sizeof kRequestPrefix);
    // The name starts at offset 8, after the prefix; the key follows it, and then the seconds as
    // eight little-endian bytes.
    WriteName(name, out + 8);
    std::memcpy(out + 8 + kTicketNameBytes, key, kPlayerKeyBytes);
    PutLittleEndian(out + 8 + kTicketNameBytes + kPlayerKeyBytes, seconds, 8);
}
