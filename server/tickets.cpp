/*
 * Issues and checks ranked-game tickets. A ticket carries an id, an issue time, a truncated name,
 * the player's key and four generator words, and is sealed with HMAC-SHA256 under the desk's
 * secret, so Authentic can later recompute the seal and compare it in constant time. Random
 * tickets draw their id and words from libsodium's generator. Daily tickets derive both from the
 * secret, the day and the mode, so every instance sharing the secret deals alike without storing
 * anything. HandleTicket runs CheckTicketRequest first and only then issues a ticket and records
 * it in the score store.
 */
#include "server/tickets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/player_name.h"
#include "server/score_store.h"

namespace {

// Parses an unsigned decimal with no sign, spaces or empty text. Capping at 19 digits keeps the
// value below 10^19, under the 2^64 limit, so the accumulation cannot wrap; a 20-digit string is
// refused even when its value would fit.
bool Seconds(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + uint64_t(c - '0');
    }
    out = value;
    return true;
}

// True only when the Base64url text decodes and yields exactly `bytes` bytes, so a short key or
// signature is refused rather than accepted as partly filled.
bool DecodeFixed(const std::string& text, uint8_t* out, size_t bytes) {
    size_t size = 0;
    return Base64UrlDecode(text, out, bytes, size) && size == bytes;
}

// The seal is HMAC-SHA256 under the whole secret over the first kTicketSealedBytes of the packed
// ticket, so it depends on the packed form rather than the struct's layout in memory. The state is
// wiped afterwards because it holds material keyed by the secret.
void Mac(const std::string& secret, const Ticket& ticket, uint8_t out[kTicketMacBytes]) {
    uint8_t bytes[kTicketBytes];
    PackTicket(ticket, bytes);
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    crypto_auth_hmacsha256_update(&state, bytes, kTicketSealedBytes);
    crypto_auth_hmacsha256_final(&state, out);
    sodium_memzero(&state, sizeof state);
}

}  // namespace

uint64_t NowSeconds() { return uint64_t(std::time(nullptr)); }

// A sodium_init failure empties the secret; FromSecretFile treats an empty secret as that failure,
// and Authentic refuses any secret under kSecretMinBytes.
CTicketDesk::CTicketDesk(std::string secretBytes) : secret(std::move(secretBytes)) {
    // Called from every constructor path, so no caller can forget it; it is
    // cheap after the first time and safe from several threads.
    if (sodium_init() < 0) secret.clear();
}

std::unique_ptr<CTicketDesk> CTicketDesk::FromSecretFile(const std::string& path, std::string& error) {
    // O_NOFOLLOW makes open fail when the last path component is a symbolic link. The checks below
    // use fstat on this descriptor, so they describe the very file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    std::string secret;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = path + ": not a regular file";
    } else if ((info.st_mode & 077) != 0) {
        error = path + ": group or others may use it; chmod 600 (or 400) it";
    } else if (info.st_size < off_t(kSecretMinBytes) || info.st_size > 4096) {
        error = path + ": must hold 32 to 4096 bytes (make it with: head -c 32 /dev/urandom)";
    } else {
        secret.resize(size_t(info.st_size));
        size_t got = 0;
        // read may return fewer bytes than asked, so the loop keeps reading until the size from
        // fstat is filled. It stops on end of file or error, which the check below turns into a
        // refusal.
        while (got < secret.size()) {
            const ssize_t n = read(fd, secret.data() + got, secret.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        if (got != secret.size()) {
            error = path + ": could not be read whole";
            secret.clear();
        }
    }
    close(fd);
    // Every passing path holds at least 32 bytes, so an empty secret here means one of the errors
    // above was set.
    if (secret.empty()) return nullptr;
    auto desk = std::make_unique<CTicketDesk>(std::move(secret));
    // The constructor empties the secret when libsodium fails to start, the only other way it can
    // be empty here.
    if (desk->secret.empty()) {
        error = "the cryptography library did not start";
        return nullptr;
    }
    return desk;
}

Ticket CTicketDesk::Issue(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t now) const {
    Ticket ticket;
    randombytes_buf(ticket.id, sizeof ticket.id);
    ticket.issued = now;
    // The name is copied up to kTicketNameBytes bytes with no terminator added; a longer name is
    // cut at that length.
    std::memcpy(ticket.name, name.data(), name.size() < size_t(kTicketNameBytes) ? name.size() : kTicketNameBytes);
    std::memcpy(ticket.key, key, kPlayerKeyBytes);
    // The generator never leaves an all-zero state, so such words would deal
    // nothing; drawing again costs nothing.
    do {
        randombytes_buf(ticket.words, sizeof ticket.words);
    } while ((ticket.words[0] | ticket.words[1] | ticket.words[2] | ticket.words[3]) == 0);
    // Sealing comes last, so the MAC covers the final id, time, name, key and words.
    Seal(ticket);
    return ticket;
}

void CTicketDesk::Seal(Ticket& ticket) const { Mac(secret, ticket, ticket.mac); }

// Recomputes the seal over the ticket as it stands and compares it with sodium_memcmp, whose
// running time does not depend on where the bytes differ.
bool CTicketDesk::Authentic(const Ticket& ticket) const {
    // A secret shorter than kSecretMinBytes, including one emptied by a failed sodium_init, never
    // authenticates.
    if (secret.size() < kSecretMinBytes) return false;
    uint8_t expected[kTicketMacBytes];
    Mac(secret, ticket, expected);
    return sodium_memcmp(expected, ticket.mac, kTicketMacBytes) == 0;
}

namespace {

// HMAC-SHA256 under the secret over the parts, each ended by a zero byte so
// no two lists of parts run together into the same message.
void Derive(const std::string& secret, std::initializer_list<std::string_view> parts,
            uint8_t out[crypto_auth_hmacsha256_BYTES]) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    const unsigned char end = 0;
    for (std::string_view part : parts) {
        crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
        crypto_auth_hmacsha256_update(&state, &end, 1);
    }
    crypto_auth_hmacsha256_final(&state, out);
    sodium_memzero(&state, sizeof state);
}

}  // namespace

// The words are the first 16 bytes of the MAC over "daily", day and mode, read as four
// little-endian 32-bit values: MAC bytes 01 02 03 04 give words[0] = 0x04030201.
void CTicketDesk::DailyWords(std::string_view day, int mode, uint32_t words[4]) const {
    uint8_t mac[crypto_auth_hmacsha256_BYTES];
    // The mode becomes one character, '0' plus mode, so modes 0 to 9 give the digits '0' to '9'.
    // Only that character is passed, not the terminator.
    const char modeText[2] = {char('0' + mode), '\0'};
    Derive(secret, {"daily", day, std::string_view(modeText, 1)}, mac);
    for (int i = 0; i < 4; ++i) {
        words[i] = uint32_t(mac[4 * i]) | uint32_t(mac[4 * i + 1]) << 8 | uint32_t(mac[4 * i + 2]) << 16 |
                   uint32_t(mac[4 * i + 3]) << 24;
    }
    // All zero would deal nothing (the generator would stand still); a
    // chance of one in 2^128, taken care of all the same.
    if ((words[0] | words[1] | words[2] | words[3]) == 0) words[0] = 1;
}

// The label "daily-id" differs from DailyWords' "daily", so ids and words never come from the same
// MAC. The same key, day and mode always give the same id.
void CTicketDesk::DailyId(const uint8_t key[kPlayerKeyBytes], std::string_view day, int mode,
                          uint8_t id[kTicketIdBytes]) const {
    uint8_t mac[crypto_auth_hmacsha256_BYTES];
    const char modeText[2] = {char('0' + mode), '\0'};
    Derive(secret,
           {"daily-id", std::string_view(reinterpret_cast<const char*>(key), kPlayerKeyBytes), day,
            std::string_view(modeText, 1)},
           mac);
    // Only the first kTicketIdBytes of the MAC are kept.
    std::memcpy(id, mac, kTicketIdBytes);
}

// Unlike Issue, nothing here is random: every instance sharing the secret builds the same id and
// words for the same key, day and mode. Only the issue time and the name can differ.
Ticket CTicketDesk::IssueDaily(std::string_view name, const uint8_t key[kPlayerKeyBytes], uint64_t now,
                               std::string_view day, int mode) const {
    Ticket ticket;
    DailyId(key, day, mode, ticket.id);
    ticket.issued = now;
    std::memcpy(ticket.name, name.data(), name.size() < size_t(kTicketNameBytes) ? name.size() : kTicketNameBytes);
    std::memcpy(ticket.key, key, kPlayerKeyBytes);
    DailyWords(day, mode, ticket.words);
    Seal(ticket);
    return ticket;
}

bool PlayerSigned(const uint8_t key[kPlayerKeyBytes], const uint8_t* message, size_t size,
                  const uint8_t signature[kPlayerSignatureBytes]) {
    // libsodium returns 0 only for a valid Ed25519 signature by key over exactly these size bytes.
    return crypto_sign_verify_detached(signature, message, size, key) == 0;
}

// Checks run cheapest first, and the store is consulted only after the signature holds, so
// unsigned requests never reach the database.
bool CheckTicketRequest(std::string_view query, CScoreStore& store, uint64_t now, std::string& name,
                        uint8_t key[kPlayerKeyBytes], HttpReply& reply) {
    std::string keyText, secondsText, signatureText;
    if (!SingleParam(query, "name", name) || !SingleParam(query, "key", keyText) ||
        !SingleParam(query, "t", secondsText) || !SingleParam(query, "sig", signatureText)) {
        reply = NoStore(PlainReply(400, "name, key, t and sig are required once each"));
        return false;
    }
    if (!IsPlayerName(name)) {
        reply = NoStore(PlainReply(400, "name must be 1 to 8 letters or digits"));
        return false;
    }
    uint8_t signature[kPlayerSignatureBytes];
    uint64_t seconds = 0;
    if (!DecodeFixed(keyText, key, kPlayerKeyBytes) || !DecodeFixed(signatureText, signature, sizeof signature) ||
        !Seconds(secondsText, seconds)) {
        reply = NoStore(PlainReply(400, "malformed key, t or sig"));
        return false;
    }
    // Both bounds are written as additions, so nothing subtracts below zero: with now = 1000 and a
    // skew of 300, t from 700 to 1300 is accepted. seconds is below 10^19, so adding 300 cannot
    // wrap.
    if (seconds + kTicketRequestSkewSeconds < now || seconds > now + kTicketRequestSkewSeconds) {
        reply = NoStore(PlainReply(400, "request time is too far from the server's clock"));
        return false;
    }
    uint8_t message[kTicketRequestMessageBytes];
    // The signed message is rebuilt from the received name, key and time, so changing any of them
    // breaks the signature.
    TicketRequestMessage(name, key, seconds, message);
    if (!PlayerSigned(key, message, sizeof message, signature)) {
        reply = NoStore(PlainReply(400, "bad signature"));
        return false;
    }
    // A banned name's games are never stored, so a ticket would only
    // promise a ranked game that cannot be.
    switch (store.IsBanned(name.c_str())) {
        case Stored::Yes:
            reply = NoStore(PlainReply(403, "this name is banned from the ranking"));
            return false;
        case Stored::Failed:
            reply = StoreUnavailable("ticket", store);
            return false;
        case Stored::No:
            break;
    }
    // Free and Same both pass; this check only reads the binding and does not bind a free name.
    switch (store.NameKey(name.c_str(), key)) {
        case KeyMatch::Free:
        case KeyMatch::Same:
            break;
        case KeyMatch::Other:
            reply = NoStore(PlainReply(403, "this name belongs to another player's key"));
            return false;
        case KeyMatch::Failed:
            reply = StoreUnavailable("ticket", store);
            return false;
    }
    return true;
}

HttpReply HandleTicket(std::string_view query, const CTicketDesk& desk, CScoreStore& store, uint64_t now) {
    std::string name;
    uint8_t key[kPlayerKeyBytes];
    HttpReply refused;
    if (!CheckTicketRequest(query, store, now, name, key, refused)) return refused;
    // Noted, so that a ticket whose game was under way when this one was
    // dealt is void: one deal in play per player.
    const Ticket ticket = desk.Issue(name, key, now);
    if (!store.DealTicket(key, ticket.id, ticket.issued)) return StoreUnavailable("ticket", store);
    HttpReply reply;
    reply.body = TicketText(ticket);
    return NoStore(reply);
}
