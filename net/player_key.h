// The player's own Ed25519 key pair: made at the first start, kept in one
// file (mode 0600) in the player's data folder, and used to sign ticket
// requests and ranked games. The ranking server ties a name to the first key
// that verifies a game under it, so this file is what owns the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ticket.h"
#include "platform/signing.h"

constexpr const char* kPlayerKeyFileName = "player.key";
// "KVPKEY01" then the 32-byte seed the key pair is made from.
constexpr size_t kPlayerKeyFileBytes = 8 + 32;

struct PlayerKey {
    bool ready = false;
    uint8_t publicKey[kPlayerKeyBytes] = {};
    uint8_t secretKey[kSigningSecretKeyBytes] = {};  // the seed, then the public key
};

// NoSigning: this build cannot sign (or had no random bytes for a seed);
// nothing is read or written and every game stays unranked.
enum class KeyFileResult { Loaded, Made, Unreadable, Damaged, Unwritable, NoSigning };

// Reads the key at path; when there is no file, makes a key pair from the
// system's cryptographic source and writes it atomically (0600). A damaged
// file is left as it is (it may be the only copy of the player's key): the
// game then plays unranked and says why on standard error.
KeyFileResult LoadOrMakePlayerKey(const std::string& path, PlayerKey& out);
const char* KeyFileResultText(KeyFileResult result);

// The process's key, loaded once at start-up from the player's data folder.
bool LoadPlayerKeyAtStart();
const PlayerKey& CurrentPlayerKey();

void SignWithPlayerKey(const PlayerKey& key, const uint8_t* message, size_t size,
                       uint8_t signature[kPlayerSignatureBytes]);

// The signed ticket request for name at `seconds` (Unix time).
std::string TicketRequestAddress(const std::string& rankingServer, const std::string& name, const PlayerKey& key,
                                 uint64_t seconds);
