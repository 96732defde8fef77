#include "server/tests/ranked_games.h"

#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "play/replay.h"
#include "server/commit.h"

const char kReplayPath[] = "/product/qz41/replay.cgi";

std::map<std::string, std::string>& Signers() {
    static std::map<std::string, std::string> signers;
    return signers;
}

Player::Player() {
    crypto_sign_keypair(pk, sk);
    Signers()[std::string(reinterpret_cast<char*>(pk), sizeof pk)] = std::string(reinterpret_cast<char*>(sk), sizeof sk);
}

Player::~Player() { Signers().erase(std::string(reinterpret_cast<char*>(pk), sizeof pk)); }

Bytes SignedBody(const Bytes& record, Bytes replay, const Player& player) {
    const size_t covered = ReplaySignedBytes(replay.data(), replay.size());
    EXPECT_GT(covered, 0u);
    Bytes message = record;
    message.insert(message.end(), replay.begin(), replay.begin() + long(covered));
    uint8_t signature[kPlayerSignatureBytes];
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), player.sk);
    EXPECT_TRUE(SetReplaySignature(replay, signature));
    Bytes body = record;
    body.insert(body.end(), replay.begin(), replay.end());
    return body;
}

Ranked PlayTicket(const Ticket& ticket, const Player& player, uint32_t seed, int mode) {
    Ranked r;
    r.ticket = ticket;
    uint8_t bytes[kTicketBytes];
    PackTicket(r.ticket, bytes);
    r.game = PlayHeadless(seed, mode, 0, 12, bytes, BotPace::Mouse);
    r.replay = r.game.replay;
    r.player = &player;
    // Started at frame 1000 (the headless player's count), REGISTER half a
    // second after the game-over screen came up.
    r.record = ScoreRecordBytes(ticket.name, r.game.score, r.Frames(), 0, mode);
    return r;
}

Ranked PlayRanked(const CTicketDesk& desk, const char* name, const Player& player, uint64_t issued, uint32_t seed,
                  int mode) {
    return PlayTicket(desk.Issue(name, player.pk, issued), player, seed, mode);
}

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

Answer PostTo(int port, const char* path, const Bytes& body, const std::string& source) {
    int fd = ConnectLoopback(port, source.c_str());
    if (fd < 0) return Answer{};
    std::string request = "POST " + std::string(path) +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: "
                          "application/octet-stream\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + AsText(body);
    SendAll(fd, request);
    Answer a = ReadAnswer(fd);
    close(fd);
    return a;
}

// commit.cgi's body for a replay.cgi body: its ticket, its record and its
// SHA-256, signed by sk.
Bytes CommitBody(const uint8_t ticket[kTicketBytes], const Bytes& body, const uint8_t* sk) {
    Bytes out(kCommitBodyBytes);
    std::memcpy(out.data(), kCommitMagic, sizeof kCommitMagic);
    std::memcpy(out.data() + 4, ticket, kTicketBytes);
    std::memcpy(out.data() + 4 + kTicketBytes, body.data(), SCORE_RECORD_SIZE);
    crypto_hash_sha256(out.data() + 4 + kTicketBytes + SCORE_RECORD_SIZE, body.data(), body.size());
    crypto_sign_detached(out.data() + kCommitSignedBytes, nullptr, out.data(), kCommitSignedBytes, sk);
    return out;
}

// The commitment the game would have sent for this body the moment its game
// ended: by the key its ticket names, when the test holds that key.
Bytes CommitBodyFor(const Bytes& body) {
    Replay replay;
    if (body.size() < SCORE_RECORD_SIZE ||
        DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay) != ReplayError::None ||
        !replay.ticketed) {
        return {};
    }
    Ticket ticket;
    if (!UnpackTicket(replay.ticket, sizeof replay.ticket, ticket)) return {};
    auto signer = Signers().find(std::string(reinterpret_cast<char*>(ticket.key), kPlayerKeyBytes));
    if (signer == Signers().end()) return {};
    return CommitBody(replay.ticket, body, reinterpret_cast<const uint8_t*>(signer->second.data()));
}

// A ranked replay as the game sends it: committed first (the commitment may
// be refused; the replay then says why it is not taken), then posted.
Answer Post(int port, const Bytes& body, const std::string& source) {
    const Bytes commitment = CommitBodyFor(body);
    if (!commitment.empty()) PostTo(port, COMMIT_PATH, commitment, source);
    return PostTo(port, kReplayPath, body, source);
}

// Each registration from an address of its own, so the per-address budget
// never answers for the test.
int Register(int port, const Bytes& record) {
    static int next = 0;
    const std::string from = "127.0.9." + std::to_string(1 + next++ % 250);
    return Request(port, "/product/qz41/register.cgi?data=" + Base64UrlEncode(record.data(), record.size()), "GET",
                   "", from.c_str())
        .status;
}

std::string TicketQuery(const char* name, const Player& player, uint64_t seconds, const char* path) {
    uint8_t message[kTicketRequestMessageBytes];
    TicketRequestMessage(name, player.pk, seconds, message);
    uint8_t signature[kPlayerSignatureBytes];
    crypto_sign_detached(signature, nullptr, message, sizeof message, player.sk);
    return std::string(path) + "?name=" + name + "&key=" + Base64UrlEncode(player.pk, kPlayerKeyBytes) +
           "&t=" + std::to_string(seconds) + "&sig=" + Base64UrlEncode(signature, sizeof signature);
}