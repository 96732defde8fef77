/*
 * Keeps the player's signing key pair. LoadPlayerKeyAtStart loads it from a fixed-size key file,
 * or makes that file, and stores the key in processKey, which CurrentPlayerKey hands out and
 * TicketRequestAddress signs with. The file holds an eight-byte magic and the seed; the key pair
 * is derived from the seed on each load. Every result other than Loaded, Made and NoSigning is
 * printed to standard error.
 */
#include "net/player_key.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/paths.h"
#include "platform/files.h"
#include "platform/seams.h"
#include "platform/signing.h"

namespace {

const char kMagic[8] = {'K', 'V', 'P', 'K', 'E', 'Y', '0', '1'};
// The process's key; ready stays false until a load or make succeeds.
PlayerKey processKey;

static_assert(kPlayerKeyBytes == int(kSigningPublicKeyBytes) && kPlayerSignatureBytes == int(kSignatureBytes) &&
              kPlayerKeyFileBytes == sizeof kMagic + kSigningSeedBytes);

// Builds the key in a local, so out is overwritten only with a complete, ready key; on failure out
// keeps what it held.
bool FromSeed(const uint8_t* seed, PlayerKey& out) {
    PlayerKey key;
    if (!SigningKeyFromSeed(seed, key.publicKey, key.secretKey)) return false;
    key.ready = true;
    out = key;
    return true;
}

}  // namespace

KeyFileResult LoadOrMakePlayerKey(const std::string& path, PlayerKey& out) {
    out = PlayerKey{};
    if (!SigningAvailable()) return KeyFileResult::NoSigning;
    // One byte more than a valid file, so a longer file reads as got == 41 and is rejected as
    // Damaged instead of being accepted by its first 40 bytes.
    uint8_t bytes[kPlayerKeyFileBytes + 1];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file != nullptr) {
        const size_t got = std::fread(bytes, 1, sizeof bytes, file);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) return KeyFileResult::Unreadable;
        if (got != kPlayerKeyFileBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
            return KeyFileResult::Damaged;
        }
        const bool ok = FromSeed(bytes + sizeof kMagic, out);
        WipeSecret(bytes, sizeof bytes);
        return ok ? KeyFileResult::Loaded : KeyFileResult::Damaged;
    }
    // fopen failed: only a missing file (ENOENT) leads to making a new key; any other error leaves
    // whatever is there untouched.
    if (errno != ENOENT) return KeyFileResult::Unreadable;
    std::memcpy(bytes, kMagic, sizeof kMagic);
    if (!SystemRandomBytes(bytes + sizeof kMagic, kSigningSeedBytes)) return KeyFileResult::NoSigning;
    const bool written = WriteFileAtomic(path.c_str(), bytes, kPlayerKeyFileBytes, 0600);
    // The key is derived only once the seed is on disk, so a ready key from this branch always has
    // a file behind it.
    const bool ok = written && FromSeed(bytes + sizeof kMagic, out);
    // Clears the seed from the stack before returning.
    WipeSecret(bytes, sizeof bytes);
    if (!written) return KeyFileResult::Unwritable;
    return ok ? KeyFileResult::Made : KeyFileResult::Damaged;
}

const char* KeyFileResultText(KeyFileResult result) {
    switch (result) {
    case KeyFileResult::Loaded: return "loaded";
    case KeyFileResult::Made: return "made";
    case KeyFileResult::Unreadable: return "cannot be read";
    case KeyFileResult::Damaged: return "is damaged (left as it is; games stay unranked)";
    case KeyFileResult::Unwritable: return "cannot be written";
    case KeyFileResult::NoSigning: return "cannot be made here (games stay unranked)";
    }
    return "unknown";
}

bool LoadPlayerKeyAtStart() {
    const std::string path = PlayerDataFile(kPlayerKeyFileName);
    const KeyFileResult result = LoadOrMakePlayerKey(path, processKey);
    // A build without signing offers no ranked games; that is no fault.
    if (result != KeyFileResult::Loaded && result != KeyFileResult::Made && result != KeyFileResult::NoSigning) {
        std::fprintf(stderr, "korvamoss: the player key %s %s\n", path.c_str(), KeyFileResultText(result));
    }
    return processKey.ready;
}

const PlayerKey& CurrentPlayerKey() { return processKey; }

void SignWithPlayerKey(const PlayerKey& key, const uint8_t* message, size_t size,
                       uint8_t signature[kPlayerSignatureBytes]) {
    SignDetached(key.secretKey, message, size, signature);
}

std::string TicketRequestAddress(const std::string& rankingServer, const std::string& name, const PlayerKey& key,
                                 uint64_t seconds) {
    uint8_t message[kTicketRequestMessageBytes];
    TicketRequestMessage(name, key.publicKey, seconds, message);
    uint8_t signature[kPlayerSignatureBytes];
    SignWithPlayerKey(key, message, sizeof message, signature);
    // The name is letters and digits, the rest URL-safe Base64 and digits:
    // nothing needs escaping.
    return rankingServer + TICKET_PATH + "?name=" + name + "&key=" + Base64UrlEncode(key.publicKey, kPlayerKeyBytes) +
           "&t=" + std::to_string(seconds) + "&sig=" + Base64UrlEncode(signature, sizeof signature);
}
