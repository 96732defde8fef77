// The player's key file: made once, private, read back as the same key, and
// never overwritten when it cannot be read as a key.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/player_key.h"

namespace {

namespace fs = std::filesystem;

// Makes a fresh folder under /tmp through mkdtemp and removes it with its contents on destruction;
// the error_code overload keeps a failed cleanup from throwing.
struct Folder {
    fs::path path;
    Folder() {
        char pattern[] = "/tmp/korva-key-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Reads the whole file as bytes; a missing file reads as an empty string.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PlayerKey, MadeOncePrivateAndReadBackAsTheSameKey) {
    Folder folder;
    const std::string path = (folder.path / kPlayerKeyFileName).string();
    PlayerKey made, loaded;
    // The first call on an absent path creates the key, and the second call on the same path loads
    // it.
    ASSERT_EQ(LoadOrMakePlayerKey(path, made), KeyFileResult::Made);
    ASSERT_TRUE(made.ready);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(size_t(info.st_size), kPlayerKeyFileBytes);
    const std::string bytes = Read(path);
    ASSERT_EQ(LoadOrMakePlayerKey(path, loaded), KeyFileResult::Loaded);
    EXPECT_EQ(std::memcmp(made.publicKey, loaded.publicKey, kPlayerKeyBytes), 0);
    EXPECT_EQ(Read(path), bytes) << "loading writes nothing";
    // No temporary file is left beside it.
    int files = 0;
    // Counting regular files shows that only the key file remains in the folder.
    for (const auto& entry : fs::directory_iterator(folder.path)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);

    // What it signs verifies under its public key, and under no other.
    const uint8_t message[] = "ticket request";
    uint8_t signature[kPlayerSignatureBytes];
    SignWithPlayerKey(loaded, message, sizeof message, signature);
    EXPECT_EQ(crypto_sign_verify_detached(signature, message, sizeof message, made.publicKey), 0);
    PlayerKey other;
    // A second path gives a second, independently made key, used to check that the signature does
    // not verify under it.
    ASSERT_EQ(LoadOrMakePlayerKey((folder.path / "other.key").string(), other), KeyFileResult::Made);
    EXPECT_NE(crypto_sign_verify_detached(signature, message, sizeof message, other.publicKey), 0);
    EXPECT_NE(std::memcmp(made.publicKey, other.publicKey, kPlayerKeyBytes), 0) << "every key is new";
}

TEST(PlayerKey, DamagedFileIsLeftAsItIs) {
    Folder folder;
    const std::string path = (folder.path / kPlayerKeyFileName).string();
    // The damaged inputs are an empty file, a short file, a file of the exact key size with the
    // wrong content, and a file that begins like the short one but has the wrong length.
    const std::string damaged[] = {"", "KVPKEY01short", std::string(kPlayerKeyFileBytes, 'x'),
                                   "KVPKEY01" + std::string(32, 'k') + "extra"};
    for (const std::string& bytes : damaged) {
        // Each case overwrites the previous contents through trunc before loading.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        PlayerKey key;
        EXPECT_EQ(LoadOrMakePlayerKey(path, key), KeyFileResult::Damaged) << bytes.size() << " bytes";
        EXPECT_FALSE(key.ready);
        // The bytes must read back unchanged after a Damaged result.
        EXPECT_EQ(Read(path), bytes) << "a key that may be the only copy is never replaced";
    }
}

TEST(PlayerKey, TicketRequestIsSignedOverNameKeyAndTime) {
    Folder folder;
    PlayerKey key;
    ASSERT_EQ(LoadOrMakePlayerKey((folder.path / "k").string(), key), KeyFileResult::Made);
    const std::string url = TicketRequestAddress("http://127.0.0.1:1", "alice", key, 1700000000u);
    // The address must start with the server, the ticket path, the name and then the key
    // parameter.
    ASSERT_EQ(url.rfind(std::string("http://127.0.0.1:1") + TICKET_PATH + "?name=alice&key=", 0), 0u) << url;
    const size_t sig = url.find("&sig=");
    ASSERT_NE(sig, std::string::npos);
    uint8_t signature[kPlayerSignatureBytes];
    size_t size = 0;
    // The Base64Url text after "&sig=" (5 characters) must decode to exactly one signature.
    ASSERT_TRUE(Base64UrlDecode(url.substr(sig + 5), signature, sizeof signature, size));
    ASSERT_EQ(size, sizeof signature);
    uint8_t message[kTicketRequestMessageBytes];
    // The message is rebuilt from the same name, key and time; changing the time by one second
    // must make verification fail.
    TicketRequestMessage("alice", key.publicKey, 1700000000u, message);
    EXPECT_EQ(crypto_sign_verify_detached(signature, message, sizeof message, key.publicKey), 0);
    TicketRequestMessage("alice", key.publicKey, 1700000001u, message);
    EXPECT_NE(crypto_sign_verify_detached(signature, message, sizeof message, key.publicKey), 0)
        << "the time is signed too";
}

}  // namespace
