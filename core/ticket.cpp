#include "core/ticket.h"

#include <cstring>

namespace {

// The score record's alphabet: URL-safe Base64.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
const char kRequestPrefix[8] = {'K', 'V', 'T', 'K', 'R', 'Q', '0', '1'};

bool NameByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void PutLe(uint8_t* at, uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) at[k] = uint8_t(value >> (8 * k));
}

uint64_t GetLe(const uint8_t* at, int bytes) {
    uint64_t value = 0;
    for (int k = bytes - 1; k >= 0; --k) value = value << 8 | at[k];
    return value;
}

// 1..8 name bytes followed by zeros up to 8; copies into out (terminated).
bool ReadName(const uint8_t* at, char out[kTicketNameBytes + 1]) {
    int length = 0;
    while (length < kTicketNameBytes && at[length] != 0) {
        if (!NameByte(at[length])) return false;
        ++length;
    }
    if (length == 0) return false;
    for (int k = length; k < kTicketNameBytes; ++k) {
        if (at[k] != 0) return false;
    }
    std::memcpy(out, at, size_t(length));
    out[length] = 0;
    return true;
}

void WriteName(std::string_view name, uint8_t* at) {
    std::memset(at, 0, kTicketNameBytes);
    std::memcpy(at, name.data(), name.size() < size_t(kTicketNameBytes) ? name.size() : size_t(kTicketNameBytes));
}

}  // namespace

std::string Base64UrlEncode(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string text;
    text.reserve((size * 8 + 5) / 6);
    uint32_t bits = 0;
    int held = 0;
    for (size_t i = 0; i < size; ++i) {
        bits = bits << 8 | bytes[i];
        held += 8;
        while (held >= 6) {
            held -= 6;
            text += kAlphabet[(bits >> held) & 63];
        }
    }
    if (held > 0) text += kAlphabet[(bits << (6 - held)) & 63];
    return text;
}

bool Base64UrlDecode(std::string_view text, uint8_t* out, size_t capacity, size_t& size) {
    // A length of 1 mod 4 cannot come from whole bytes.
    if (text.size() % 4 == 1) return false;
    size = 0;
    uint32_t bits = 0;
    int held = 0;
    for (unsigned char c : text) {
        const int v = score_record_detail::DigitValue(c);
        if (v < 0) return false;
        bits = (bits << 6 | uint32_t(v)) & 0xFFFFu;
        held += 6;
        if (held >= 8) {
            held -= 8;
            if (size == capacity) return false;
            out[size++] = uint8_t(bits >> held);
        }
    }
    // The leftover bits must be zero, or two texts would mean one string.
    return (bits & ((1u << held) - 1u)) == 0;
}

void PackTicket(const Ticket& ticket, uint8_t out[kTicketBytes]) {
    uint8_t* at = out;
    *at++ = kTicketVersion;
    std::memcpy(at, ticket.id, kTicketIdBytes);
    at += kTicketIdBytes;
    PutLe(at, ticket.issued, 8);
    at += 8;
    WriteName(ticket.name, at);
    at += kTicketNameBytes;
    std::memcpy(at, ticket.key, kPlayerKeyBytes);
    at += kPlayerKeyBytes;
    for (uint32_t word : ticket.words) {
        PutLe(at, word, 4);
        at += 4;
    }
    std::memcpy(at, ticket.mac, kTicketMacBytes);
}

bool UnpackTicket(const uint8_t* bytes, size_t size, Ticket& out) {
    if (bytes == nullptr || size != size_t(kTicketBytes) || bytes[0] != kTicketVersion) return false;
    Ticket ticket;
    const uint8_t* at = bytes + 1;
    std::memcpy(ticket.id, at, kTicketIdBytes);
    at += kTicketIdBytes;
    ticket.issued = GetLe(at, 8);
    at += 8;
    if (!ReadName(at, ticket.name)) return false;
    at += kTicketNameBytes;
    std::memcpy(ticket.key, at, kPlayerKeyBytes);
    at += kPlayerKeyBytes;
    uint32_t any = 0;
    for (uint32_t& word : ticket.words) {
        word = uint32_t(GetLe(at, 4));
        any |= word;
        at += 4;
    }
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
    if (text.size() != size_t(kTicketTextSize)) return false;
    uint8_t bytes[kTicketBytes];
    size_t size = 0;
    return Base64UrlDecode(text, bytes, sizeof bytes, size) && UnpackTicket(bytes, size, out);
}

void TicketRequestMessage(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t seconds,
                          uint8_t out[kTicketRequestMessageBytes]) {
    std::memcpy(out, kRequestPrefix, sizeof kRequestPrefix);
    WriteName(name, out + 8);
    std::memcpy(out + 8 + kTicketNameBytes, key, kPlayerKeyBytes);
    PutLe(out + 8 + kTicketNameBytes + kPlayerKeyBytes, seconds, 8);
}
