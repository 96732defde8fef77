// Ranked games on the real server binary, on both stores: each way of
// passing off a score that the ranking once believed becomes a case here,
// and an honest ranked game still verifies.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/ticket.h"
#include "play/replay.h"
#include "server/commit.h"
#include "server/record.h"
#include "server/ranked_replay.h"
#include "server/tests/backend.h"
#include "server/tests/ranked_games.h"
#include "server/tests/http_client.h"
#include "server/tests/server_process.h"
#include "server/tests/temp_dir.h"
#include "server/tickets.h"
#include "server/verify_pool.h"
#include "tests/rules/headless_player.h"

namespace {

Bytes Reencoded(const Bytes& replay, void (*edit)(Replay&)) {
    Replay r;
    EXPECT_EQ(DecodeReplay(replay.data(), replay.size(), r), ReplayError::None);
    edit(r);
    Bytes out;
    EncodeReplay(r, out);
    return out;
}

class RankedSuite : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    std::string secretPath;
    std::unique_ptr<CTicketDesk> desk;
    // Issued long enough ago for a whole game to have been played since.
    uint64_t issued = 0;

    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
        std::string secret(32, '\0');
        randombytes_buf(secret.data(), secret.size());
        secretPath = dir.File("ticket.secret");
        std::ofstream(secretPath, std::ios::binary) << secret;
        ASSERT_EQ(chmod(secretPath.c_str(), 0600), 0);
        desk = std::make_unique<CTicketDesk>(secret);
        issued = NowSeconds() - 100;
    }

    bool Start(CServerProcess& server, std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--ticket-secret", secretPath});
        return server.Start(database, extra);
    }
};

TEST_P(RankedSuite, HonestRankedGameVerifiesOnceUnderItsNameAndKey) {
    const Player alicePlayer, malloryPlayer;
    const Ranked alice = PlayRanked(*desk, "alice", alicePlayer, issued, 31337u);
    const Bytes asMallory = alice.Record("mallory", alice.Frames());
    const Bytes raisedSlightly = alice.Record("alice", alice.Frames() + 777);
    const Bytes raisedFar = alice.Record("alice", alice.Frames() + 99999999u);
    // Words the server never dealt: another deal, honestly played and signed.
    Ranked ownWords = PlayRanked(*desk, "alice", alicePlayer, issued, 4242u);
    ownWords.replay = Reencoded(ownWords.replay, [](Replay& r) { r.randomWords[0] ^= 0x5a5a5a5au; });
    // A ticket sealed with another secret, one past its lifetime, one issued
    // a moment ago (no game fits in it).
    const CTicketDesk otherDesk(std::string(32, 'x'));
    const Ranked forged = PlayRanked(otherDesk, "alice", alicePlayer, issued, 5u);
    const Ranked expired = PlayRanked(*desk, "alice", alicePlayer, NowSeconds() - kTicketLifetimeSeconds - 10, 6u);
    const Ranked tooSoon = PlayRanked(*desk, "alice", alicePlayer, NowSeconds(), 7u);
    // The honest replay, re-signed by someone else's key.
    Ranked wrongSigner = PlayRanked(*desk, "alice", alicePlayer, issued, 8u);
    wrongSigner.player = &malloryPlayer;
    // A second press of the same button in the very next frame.
    Ranked doubled = PlayRanked(*desk, "alice", alicePlayer, issued, 9u);
    doubled.replay = Reencoded(doubled.replay,
                               [](Replay& r) {
                                   for (size_t k = 0; k + 1 < r.events.size(); ++k) {
                                       const ReplayEvent e = r.events[k];
                                       if (e.kind == REPLAY_LEFT && r.events[k + 1].frame > e.frame + 1) {
                                           r.events.insert(r.events.begin() + long(k) + 1,
                                                           ReplayEvent{uint16_t(e.frame + 1), REPLAY_LEFT,
                                                                       e.column, e.row});
                                           return;
                                       }
                                   }
                               });

    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    const int port = server.port;
    for (const Bytes* record : std::initializer_list<const Bytes*>{&alice.record, &asMallory, &raisedSlightly, &raisedFar, &ownWords.record,
                                &forged.record, &expired.record, &tooSoon.record, &wrongSigner.record,
                                &doubled.record}) {
        ASSERT_EQ(Register(port, *record), 200);
    }
    struct Case {
        const char* name;
        Bytes body;
        int status;
        // Committed first, as the game does. The first commitment for a
        // ticket stands, so a forgery sent on alice's own ticket goes
        // uncommitted here: committed, it would shut out her game.
        bool commit = true;
    };
    const Case before[] = {
        {"name swap", alice.Body(asMallory), 400},
        {"frame count raised far", alice.Body(raisedFar), 400, false},
        {"words not from the ticket", ownWords.Body(), 400},
        {"forged ticket", forged.Body(), 400},
        {"expired ticket", expired.Body(), 400},
        {"sent before the game could be played", tooSoon.Body(), 400},
        {"signed by another key", wrongSigner.Body(), 400},
        {"same button in consecutive frames", doubled.Body(), 400},
    };
    int source = 10;
    for (const Case& c : before) {
        const std::string from = "127.0.0." + std::to_string(source++);
        EXPECT_EQ((c.commit ? Post(port, c.body, from) : PostTo(port, kReplayPath, c.body, from)).status, c.status)
            << c.name;
    }
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    RankingList none;
    ASSERT_TRUE(check->TopVerified(1, none));
    EXPECT_EQ(none.count, 0) << "nothing refused may reach the verified list";

    Answer honest = Post(port, alice.Body(), "127.0.0.40");
    EXPECT_EQ(honest.status, 200) << honest.body << server.Log();
    ScoreRecord decoded;
    ASSERT_EQ(DecodeScoreRecord(Base64UrlEncode(alice.record.data(), alice.record.size()), decoded),
              RecordError::None);
    EXPECT_TRUE(check->IsVerified(decoded));
    PressFacts facts;
    ASSERT_TRUE(check->FactsOf(alice.ticket.id, facts));
    EXPECT_EQ(facts.presses, alice.game.clicks);
    EXPECT_GE(facts.shortestInterval, 2);

    // The ticket is spent: the same proof again, and another record for it.
    const Case after[] = {
        {"ticket used twice", alice.Body(), 409},
        {"a second record for one replay", alice.Body(raisedSlightly), 409},
    };
    for (const Case& c : after) {
        EXPECT_EQ(Post(port, c.body, "127.0.0." + std::to_string(source++)).status, c.status) << c.name;
    }

    // alice is now bound to her key: another key gets no ticket for the name
    // and cannot verify under it, while her own key still can.
    EXPECT_EQ(Get(port, TicketQuery("alice", malloryPlayer, NowSeconds())).status, 403);
    Answer mine = Get(port, TicketQuery("alice", alicePlayer, NowSeconds()));
    EXPECT_EQ(mine.status, 200) << mine.body;
    Ticket dealt;
    EXPECT_TRUE(ParseTicketText(mine.body, dealt)) << mine.body;
    EXPECT_STREQ(dealt.name, "alice");
    EXPECT_TRUE(desk->Authentic(dealt)) << "any instance sharing the secret can check it";
    const Ranked stolen = PlayRanked(*desk, "alice", malloryPlayer, issued, 11u);
    ASSERT_EQ(Register(port, stolen.record), 200);
    EXPECT_EQ(Post(port, stolen.Body(), "127.0.0.60").status, 403) << "a key that is not the name's";

    // The verified list has alice once, with her proven score, from the
    // per-name table.
    CServerProcess strict;
    server.Stop();
    ASSERT_TRUE(Start(strict, {"--verified-only"})) << strict.Log();
    EXPECT_EQ(Get(strict.port, "/product/qz41/ranking.cgi?mode=1").body,
              "1,alice," + std::to_string(alice.game.score) + ",0\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    EXPECT_TRUE(WIFEXITED(strict.Stop()));
}

// A store that cannot say whether the record is there has not said it is
// absent: the player hears "later" (503), not "not registered" (409), and
// the ticket is still good once the store answers again.
TEST_P(RankedSuite, AStoreThatCannotLookTheRecordUpSaysLaterNotUnregistered) {
    const Player player;
    const Ranked game = PlayRanked(*desk, "carol", player, issued, 2024u);
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    ASSERT_EQ(Register(server.port, game.record), 200);

    ASSERT_TRUE(RawSql(database, "ALTER TABLE scores RENAME TO scores_away"));
    const Answer away = Post(server.port, game.Body(), "127.0.0.70");
    EXPECT_EQ(away.status, 503) << away.body;
    ASSERT_TRUE(RawSql(database, "ALTER TABLE scores_away RENAME TO scores"));

    const Answer back = Post(server.port, game.Body(), "127.0.0.71");
    EXPECT_EQ(back.status, 200) << back.body << server.Log();
}

// The ticket is spent with the verification, in one transaction: a store
// that fails once the game has been re-played answers 503 with Retry-After
// and leaves the ticket good, so the game's retry verifies.
TEST_P(RankedSuite, AStoreFailureAfterTheReplayKeepsTheTicketForTheRetry) {
    const Player player;
    const Ranked game = PlayRanked(*desk, "ivan", player, issued, 777u);
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    ASSERT_EQ(Register(server.port, game.record), 200);
    ASSERT_TRUE(RawSql(database, "ALTER TABLE verified_games RENAME TO verified_games_away"));
    const Answer failed = Post(server.port, game.Body(), "127.0.0.80");
    EXPECT_EQ(failed.status, 503) << failed.body;
    EXPECT_FALSE(failed.Header("retry-after").empty());
    ASSERT_TRUE(RawSql(database, "ALTER TABLE verified_games_away RENAME TO verified_games"));
    const Answer retried = Post(server.port, game.Body(), "127.0.0.81");
    EXPECT_EQ(retried.status, 200) << retried.body << server.Log();
}

// What a name costs: a game without a press that scored nothing is never
// verified, a newer ticket voids the older, a banned name gets no ticket,
// and one block's games claim no more names than its budget; over it the
// ticket stays good.
TEST_P(RankedSuite, ANameCostsARealGame) {
    const Player player, squatter;
    // The whole game without a press: it scores nothing and re-plays to its
    // record all the same.
    Ranked idle = PlayRanked(*desk, "idle", squatter, issued, 55u);
    idle.replay = Reencoded(idle.replay, [](Replay& r) { r.events.clear(); });
    idle.record = ScoreRecordBytes("idle", 0, idle.Frames(), 0, 1);
    CServerProcess server;
    ASSERT_TRUE(Start(server, {"--names-per-block", "2"})) << server.Log();
    const int port = server.port;
    ASSERT_EQ(Register(port, idle.record), 200);
    EXPECT_EQ(Post(port, idle.Body(), "127.0.0.90").status, 400);
    EXPECT_EQ(Get(port, TicketQuery("idle", player, NowSeconds())).status, 200) << "the name stayed free";

    // ticket.cgi notes every ticket it deals: a burst of two, and the game
    // of the first is void (the second was dealt while it was played).
    const uint64_t now = NowSeconds();
    const Answer first = Get(port, TicketQuery("jo", player, now));
    const Answer second = Get(port, TicketQuery("jo", player, now));
    Ticket older, newer;
    ASSERT_TRUE(ParseTicketText(first.body, older)) << first.body;
    ASSERT_TRUE(ParseTicketText(second.body, newer)) << second.body;
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    // (Dealt in one second, each voids the other: a burst leaves nothing.)
    EXPECT_EQ(check->TicketIsLive(player.pk, older.id, older.issued, older.issued + 80), TicketLive::Voided);
    // And a game dealt from a ticket whose key got another during it is
    // refused for it (dealt here long enough ago for the game to fit); the
    // one dealt after it ended verifies.
    const Player holder;
    const Ranked voided = PlayRanked(*desk, "lou", holder, issued - 100, 61u);
    const Ranked kept = PlayRanked(*desk, "lou", holder, issued, 62u);
    ASSERT_TRUE(check->DealTicket(holder.pk, voided.ticket.id, voided.ticket.issued));
    ASSERT_TRUE(check->DealTicket(holder.pk, kept.ticket.id, kept.ticket.issued));
    ASSERT_TRUE(check->DealTicket(holder.pk, Ranked{}.ticket.id, issued - 70)) << "a burst during the first game";
    ASSERT_EQ(Register(port, voided.record), 200);
    ASSERT_EQ(Register(port, kept.record), 200);
    const Answer refused = Post(port, voided.Body(), "127.0.0.91");
    EXPECT_EQ(refused.status, 409) << refused.body;
    EXPECT_NE(refused.body.find("voided"), std::string::npos) << refused.body;
    EXPECT_EQ(Post(port, kept.Body(), "127.0.0.92").status, 200);

    // A banned name is told so at the ticket, not after its game.
    ASSERT_TRUE(RawSql(database, "INSERT INTO banned_names (name, banned_at) VALUES ('kim', 0)"));
    const Answer banned = Get(port, TicketQuery("kim", player, NowSeconds()));
    EXPECT_EQ(banned.status, 403);
    EXPECT_NE(banned.body.find("banned"), std::string::npos) << banned.body;

    // Four names from one /24 with a budget of two.
    int verified = 0, over = 0;
    for (int k = 0; k < 4; ++k) {
        const Player each;
        const std::string name = "q" + std::to_string(k);
        Ranked r = PlayRanked(*desk, name.c_str(), each, issued, 300u + uint32_t(k));
        ASSERT_EQ(Register(port, r.record), 200);
        const Answer a = Post(port, r.Body(), "127.0.44." + std::to_string(10 + k));
        if (a.status == 200) ++verified;
        if (a.status == 429) {
            ++over;
            EXPECT_NE(a.body.find("claimed tomorrow"), std::string::npos) << a.body;
            EXPECT_FALSE(a.Header("retry-after").empty());
            // Its ticket is good: from another block the same game verifies.
            EXPECT_EQ(Post(port, r.Body(), "127.0.45." + std::to_string(10 + k)).status, 200);
        }
    }
    EXPECT_EQ(verified, 2);
    EXPECT_EQ(over, 2);
    const std::string metrics = Get(server.opsPort, "/metrics").body;
    // lou's and the four q names.
    EXPECT_NE(metrics.find("korvamoss_name_bindings_total 5\n"), std::string::npos) << metrics;
    EXPECT_TRUE(WIFEXITED(server.Stop()));
}

// A fault inside one re-play answers that replay 500; the worker, and the
// ticket, live on.
TEST_P(RankedSuite, AFaultInOneReplayAnswersItAndTheWorkersGoOn) {
    const Player player;
    const Ranked game = PlayRanked(*desk, "nora", player, issued, 4711u);
    auto store = OpenForCheck(database);
    ASSERT_TRUE(store);
    ScoreRecord record;
    ASSERT_EQ(DecodeScoreRecord(Base64UrlEncode(game.record.data(), game.record.size()), record), RecordError::None);
    ASSERT_EQ(store->Register(record), StoreResult::Stored);
    const Bytes body = game.Body();
    uint8_t ticketBytes[kTicketBytes];
    PackTicket(game.ticket, ticketBytes);
    uint8_t hash[kCommitHashBytes];
    crypto_hash_sha256(hash, body.data(), body.size());
    Commitment commitment;
    commitment.ticketId = game.ticket.id;
    commitment.key = game.ticket.key;
    commitment.issued = game.ticket.issued;
    commitment.record = body.data();
    commitment.hash = hash;
    ASSERT_EQ(store->Commit(commitment, NowSeconds()), CommitResult::Recorded);
    CVerifyPool pool(1, 4);
    CRankedReplays faulty(*store, desk.get(), pool, [](const unsigned char*, size_t) -> ReplayPostAnswer {
        throw std::runtime_error("a fault in the rules");
    });
    const ReplayAnswer broken = faulty.Verify(AsText(game.Body()), NowSeconds(), "127.0.0.1");
    EXPECT_EQ(broken.reply.status, 500);
    EXPECT_EQ(broken.outcome, ReplayOutcome::Failed);
    EXPECT_EQ(store->TicketSpent(game.ticket.id), Stored::No);
    CRankedReplays honest(*store, desk.get(), pool);
    const ReplayAnswer verified = honest.Verify(AsText(game.Body()), NowSeconds(), "127.0.0.1");
    EXPECT_EQ(verified.reply.status, 200) << verified.reply.body;
    pool.Stop();
}

// A ranked game's end is committed the moment it ends, and replay.cgi takes
// only the body committed, from a commitment made in time for its game.
TEST_P(RankedSuite, AGameIsCommittedWhenItEndsAndOnlyThatGameVerifies) {
    const Player player, other;
    const Ranked game = PlayRanked(*desk, "dana", player, issued, 901u);
    const Ranked again = PlayRanked(*desk, "dana", player, issued, 902u);
    const Ranked uncommitted = PlayRanked(*desk, "dana", player, issued, 903u);
    // Dealt long enough ago that its game plus the slack is over.
    const Ranked stale = PlayRanked(*desk, "dana", player, NowSeconds() - 600, 904u);
    // Another key's game, since a ticket dealt later voids every earlier one.
    const Ranked voided = PlayRanked(*desk, "dana", other, issued, 905u);
    const Ranked latecomer = PlayRanked(*desk, "dana", player, issued, 906u);
    const CTicketDesk otherDesk(std::string(32, 'y'));
    const Ranked forged = PlayRanked(otherDesk, "dana", player, issued, 907u);
    uint8_t ticket[kTicketBytes], forgedTicket[kTicketBytes], staleTicket[kTicketBytes], voidedTicket[kTicketBytes];
    PackTicket(game.ticket, ticket);
    PackTicket(forged.ticket, forgedTicket);
    PackTicket(stale.ticket, staleTicket);
    PackTicket(voided.ticket, voidedTicket);
    Bytes altered = game.Body();
    altered.back() ^= 1;
    const Bytes otherName = again.Body(again.Record("eve", again.Frames()));

    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    const int port = server.port;
    for (const Ranked* r : {&game, &again, &uncommitted, &latecomer}) {
        ASSERT_EQ(Register(port, r->record), 200);
    }
    auto check = OpenForCheck(database);
    ASSERT_TRUE(check);
    // A ticket dealt to the key after voided's: it no longer stands.
    ASSERT_TRUE(check->DealTicket(other.pk, Ranked{}.ticket.id, voided.ticket.issued + 1));

    Bytes truncated = CommitBody(ticket, game.Body(), player.sk);
    truncated.pop_back();
    Bytes badMagic = CommitBody(ticket, game.Body(), player.sk);
    badMagic[3] = '2';
    const struct {
        const char* name;
        Bytes body;
        int status;
        const char* says;
    } commits[] = {
        {"another body first", CommitBody(ticket, altered, player.sk), 200, "ok"},
        {"the same again", CommitBody(ticket, altered, player.sk), 200, "ok"},
        {"then a different one", CommitBody(ticket, game.Body(), player.sk), 409, "committed"},
        {"late", CommitBody(staleTicket, stale.Body(), player.sk), 403, "late"},
        {"voided", CommitBody(voidedTicket, voided.Body(), other.sk), 403, "voided"},
        {"bad seal", CommitBody(forgedTicket, forged.Body(), player.sk), 400, nullptr},
        {"signed by another key", CommitBody(ticket, game.Body(), other.sk), 400, nullptr},
        {"record of another name", CommitBodyFor(otherName), 400, nullptr},
        {"short", truncated, 400, nullptr},
        {"not a commitment", badMagic, 400, nullptr},
        {"in time", CommitBodyFor(again.Body()), 200, "ok"},
    };
    int source = 100;
    for (const auto& c : commits) {
        const Answer a = PostTo(port, COMMIT_PATH, c.body, "127.0.3." + std::to_string(source++));
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        if (c.says != nullptr) {
            EXPECT_EQ(a.body, std::string(c.says) + "\n") << c.name;
        }
    }
    // A commitment that came after its game's own length, the ticket refresh
    // and the slack (the record's frame count let it through) does not hold.
    uint8_t hash[kCommitHashBytes];
    const Bytes lateBody = latecomer.Body();
    crypto_hash_sha256(hash, lateBody.data(), lateBody.size());
    Commitment late;
    late.ticketId = latecomer.ticket.id;
    late.key = player.pk;
    late.issued = latecomer.ticket.issued;
    late.record = lateBody.data();
    late.hash = hash;
    Replay lateReplay;
    ASSERT_EQ(DecodeReplay(latecomer.replay.data(), latecomer.replay.size(), lateReplay), ReplayError::None);
    ASSERT_EQ(check->Commit(late, CommitDeadline(latecomer.ticket.issued, lateReplay.playFrames) + 1),
              CommitResult::Recorded);

    const struct {
        const char* name;
        Bytes body;
        int status;
        const char* says;
    } replays[] = {
        {"no commitment", uncommitted.Body(), 403, "not committed"},
        {"not the body committed", game.Body(), 403, "not as committed"},
        {"committed too late", latecomer.Body(), 403, "committed too late for its game"},
        {"as committed", again.Body(), 200, "verified"},
    };
    for (const auto& c : replays) {
        const Answer a = PostTo(port, kReplayPath, c.body, "127.0.4." + std::to_string(source++));
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
        EXPECT_EQ(a.body, std::string(c.says) + "\n") << c.name;
    }
    const std::string metrics = Get(server.opsPort, "/metrics").body;
    EXPECT_NE(metrics.find("korvamoss_replays_total{outcome=\"not_committed\"} 3\n"), std::string::npos) << metrics;
    EXPECT_TRUE(WIFEXITED(server.Stop()));
}

TEST_P(RankedSuite, TicketRequestsAreSignedAndFresh) {
    const Player player, other;
    CServerProcess server;
    ASSERT_TRUE(Start(server)) << server.Log();
    const uint64_t now = NowSeconds();
    std::string unsigned_ = TicketQuery("bob", player, now);
    unsigned_.replace(unsigned_.find("&key=") + 5, 43, Base64UrlEncode(other.pk, kPlayerKeyBytes));
    const struct {
        const char* name;
        std::string target;
        int status;
    } cases[] = {
        {"signed now", TicketQuery("bob", player, now), 200},
        {"signature by another key", unsigned_, 400},
        {"an hour old", TicketQuery("bob", player, now - 3600), 400},
        {"bad name", TicketQuery("b-b", player, now), 400},
        {"nothing", std::string(TICKET_PATH), 400},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(server.port, c.target).status, c.status) << c.name;
    EXPECT_TRUE(WIFEXITED(server.Stop()));

    // Without the secret, no tickets are dealt.
    CServerProcess plain;
    ASSERT_TRUE(plain.Start(database)) << plain.Log();
    EXPECT_EQ(Get(plain.port, TicketQuery("bob", player, now)).status, 404);
    EXPECT_TRUE(WIFEXITED(plain.Stop()));
}

// A flood of honest-looking replays from many addresses: the reads are
// still answered, and the replays get an answer each (verified, refused or
// 503 with Retry-After), never a hang.
TEST_P(RankedSuite, ReplayFloodLeavesReadsServed) {
    const Player player;
    constexpr int kGames = 40;
    std::vector<Ranked> games;
    for (int k = 0; k < kGames; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "p%d", k);
        games.push_back(PlayRanked(*desk, name, player, issued, 100u + uint32_t(k)));
    }
    CServerProcess server;
    // Every name from one block here: its budget is not what this tests.
    ASSERT_TRUE(Start(server, {"--names-per-block", "1000"})) << server.Log();
    const int port = server.port;
    for (const Ranked& g : games) ASSERT_EQ(Register(port, g.record), 200);

    std::atomic<int> verified{0}, busy{0}, other{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&, t] {
            for (int k = t; k < kGames; k += 4) {
                // Each game three times, from three addresses: one verifies,
                // the others find the ticket spent (or the queue full).
                for (int copy = 0; copy < 3; ++copy) {
                    char from[32];
                    std::snprintf(from, sizeof from, "127.0.%d.%d", 1 + copy, 10 + k);
                    const int status = Post(port, games[size_t(k)].Body(), from).status;
                    if (status == 200) ++verified;
                    else if (status == 503 || status == 409) ++busy;
                    else ++other;
                }
            }
        });
    }
    int reads = 0, readsOk = 0;
    while (reads < 200) {
        ++reads;
        readsOk += Get(port, "/product/qz41/ranking.cgi?mode=1").status == 200;
    }
    for (std::thread& t : senders) t.join();
    EXPECT_EQ(readsOk, reads);
    EXPECT_EQ(other.load(), 0);
    EXPECT_GE(verified.load(), 1);
    EXPECT_LE(verified.load(), kGames) << "one verification per ticket";
    const std::string metrics = Get(server.opsPort, "/metrics").body;
    EXPECT_NE(metrics.find("korvamoss_verification_queue_depth "), std::string::npos) << metrics;
    EXPECT_NE(metrics.find("korvamoss_verification_workers "), std::string::npos) << metrics;
    // Every replay sent has one outcome, and each re-play run counts.
    EXPECT_NE(metrics.find("korvamoss_replays_total{outcome=\"verified\"} " + std::to_string(verified.load()) + "\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("korvamoss_verifications_total "), std::string::npos) << metrics;
    EXPECT_TRUE(WIFEXITED(server.Stop()));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RankedSuite, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, RankedSuite, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
