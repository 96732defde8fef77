// Ranked games in the store, on both databases: a name belongs to the first
// key that verifies a game under it until the operator frees it, a ticket is
// spent once across instances, and the verified list is each name's best
// verified score, kept as games are verified.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "server/limits.h"
#include "server/pg_backend.h"
#include "server/sqlite_backend.h"
#include "server/tests/backend.h"
#include "server/tests/temp_dir.h"
#include "server/verify_pool.h"

namespace {

ScoreRecord Record(const char* name, int score, int mode = 0, int character = 0) {
    ScoreRecord r;
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.score = score;
    r.frameCount = uint32_t(1000 + score);
    r.mode = uint8_t(mode);
    r.character = uint8_t(character);
    return r;
}

struct Key {
    uint8_t bytes[kPlayerKeyBytes];
    explicit Key(uint8_t fill) { std::memset(bytes, fill, sizeof bytes); }
};

struct TicketId {
    uint8_t bytes[kTicketIdBytes] = {};
    explicit TicketId(int n) { std::memcpy(bytes, &n, sizeof n); }
};

using Rows = std::vector<std::pair<std::string, int>>;

// A game with presses enough to claim a name, from one block.
constexpr PressFacts kPlayed{40, 9};

VerifyResult Verify(CScoreStore& store, const ScoreRecord& record, const uint8_t* key, const uint8_t* ticket,
                    const PressFacts& facts = kPlayed, const std::string& block = "198.51.100.0/24",
                    bool* bound = nullptr) {
    VerifiedGame game;
    game.record = &record;
    game.key = key;
    game.ticketId = ticket;
    game.issued = uint64_t(std::time(nullptr)) - 100;
    game.block = block;
    return store.RecordVerified(game, facts, bound);
}

class RankedStore : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    std::unique_ptr<CSqlStore> store;
    void SetUp() override {
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
        store = OpenForCheck(database);
        ASSERT_TRUE(store);
    }

    Rows Verified(int mode) {
        RankingList list;
        EXPECT_TRUE(store->TopVerified(mode, list)) << store->LastError();
        Rows rows;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_TRUE(list.rows[size_t(i)].verified);
            rows.emplace_back(list.rows[size_t(i)].name, list.rows[size_t(i)].score);
        }
        return rows;
    }
};

TEST_P(RankedStore, FirstKeyToVerifyOwnsTheNameUntilFreed) {
    const Key a(1), b(2);
    const ScoreRecord first = Record("alice", 500), second = Record("alice", 900);
    for (const ScoreRecord& r : {first, second}) ASSERT_EQ(store->Register(r), StoreResult::Stored);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Free);

    bool bound = false;
    ASSERT_EQ(Verify(*store, first, a.bytes, TicketId(1).bytes, kPlayed, "198.51.100.0/24", &bound),
              VerifyResult::Verified)
        << store->LastError();
    EXPECT_TRUE(bound);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Same);
    EXPECT_EQ(store->NameKey("alice", b.bytes), KeyMatch::Other);
    EXPECT_EQ(store->NameKey("Alice", b.bytes), KeyMatch::Free) << "names are kept as typed";

    // Another key's game under the name changes nothing at all.
    EXPECT_EQ(Verify(*store, second, b.bytes, TicketId(2).bytes), VerifyResult::OtherKey);
    EXPECT_EQ(store->TicketSpent(TicketId(2).bytes), Stored::No) << "a refused game keeps its ticket";
    EXPECT_FALSE(store->IsVerified(second));
    PressFacts facts;
    EXPECT_FALSE(store->FactsOf(TicketId(2).bytes, facts));
    // A record nobody registered binds no name.
    EXPECT_EQ(Verify(*store, Record("bob", 70), b.bytes, TicketId(3).bytes), VerifyResult::Unknown);
    EXPECT_EQ(store->NameKey("bob", b.bytes), KeyMatch::Free);

    // Freed by the operator, the name goes to the next key that verifies.
    EXPECT_EQ(store->FreeName("alice", "ops"), 1);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Free);
    EXPECT_EQ(Verify(*store, second, b.bytes, TicketId(4).bytes), VerifyResult::Verified);
    EXPECT_EQ(store->NameKey("alice", b.bytes), KeyMatch::Same);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Other);
}

TEST_P(RankedStore, TicketIsSpentOnceAcrossInstances) {
    const TicketId id(7);
    const Key key(3);
    const ScoreRecord game = Record("erin", 640);
    ASSERT_EQ(store->Register(game), StoreResult::Stored);
    std::atomic<int> verified{0}, used{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // A handle of its own on the same database, as a second instance has.
            auto mine = OpenForCheck(database);
            ASSERT_TRUE(mine);
            const VerifyResult result = Verify(*mine, game, key.bytes, id.bytes);
            EXPECT_TRUE(result == VerifyResult::Verified || result == VerifyResult::TicketUsed)
                << int(result) << " " << mine->LastError();
            (result == VerifyResult::Verified ? verified : used)++;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(verified.load(), 1);
    EXPECT_EQ(used.load(), 3);
    EXPECT_EQ(store->TicketSpent(id.bytes), Stored::Yes);
    EXPECT_EQ(store->TicketSpent(TicketId(8).bytes), Stored::No);
}

// Spending the ticket and marking the record are one transaction: a store
// that fails at the last step leaves the ticket good, and the retry
// verifies.
TEST_P(RankedStore, AFailedStoreLeavesTheTicketGood) {
    const Key key(4);
    const TicketId id(21);
    const ScoreRecord game = Record("frank", 720);
    ASSERT_EQ(store->Register(game), StoreResult::Stored);
    ASSERT_TRUE(RawSql(database, "ALTER TABLE verified_games RENAME TO verified_games_away"));
    EXPECT_EQ(Verify(*store, game, key.bytes, id.bytes), VerifyResult::Failed);
    ASSERT_TRUE(RawSql(database, "ALTER TABLE verified_games_away RENAME TO verified_games"));
    EXPECT_EQ(store->TicketSpent(id.bytes), Stored::No);
    EXPECT_FALSE(store->IsVerified(game));
    EXPECT_EQ(store->NameKey("frank", key.bytes), KeyMatch::Free) << "nor is the name bound";
    EXPECT_EQ(Verify(*store, game, key.bytes, id.bytes), VerifyResult::Verified) << store->LastError();
    EXPECT_TRUE(store->IsVerified(game));
}

// A name costs a real game: never a game that scored nothing, never one too
// slight, and only so many names a day from one address block and an hour
// across the ranking. Over the budget the ticket stays good.
TEST_P(RankedStore, NamesAreClaimedOnlyByRealGamesWithinTheBudgets) {
    BindingRules rules;
    rules.perBlockPerDay = 5;
    rules.perHour = 8;
    store->SetBindingRules(rules);
    const Key key(5);
    int ticket = 100;
    // Zero score and few presses bind nothing and list nothing.
    const ScoreRecord zero = Record("zed", 0), slight = Record("slight", 300);
    ASSERT_EQ(store->Register(zero), StoreResult::Stored);
    ASSERT_EQ(store->Register(slight), StoreResult::Stored);
    EXPECT_EQ(Verify(*store, zero, key.bytes, TicketId(ticket++).bytes), VerifyResult::Unknown);
    EXPECT_EQ(Verify(*store, slight, key.bytes, TicketId(ticket++).bytes, PressFacts{rules.minPresses - 1, 12}),
              VerifyResult::FewPresses);
    EXPECT_EQ(store->NameKey("zed", key.bytes), KeyMatch::Free);
    EXPECT_EQ(store->NameKey("slight", key.bytes), KeyMatch::Free);
    EXPECT_TRUE(Verified(0).empty());

    // 100 addresses of one /24, each a name of its own: the block's budget.
    int verified = 0, over = 0;
    for (int i = 0; i < 100; ++i) {
        char name[9];
        std::snprintf(name, sizeof name, "b%d", i);
        const ScoreRecord r = Record(name, 100 + i);
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
        const TicketId id(ticket++);
        const VerifyResult result =
            Verify(*store, r, Key(uint8_t(i)).bytes, id.bytes, kPlayed, BindingBlock("10.1.2." + std::to_string(i)));
        if (result == VerifyResult::Verified) ++verified;
        if (result == VerifyResult::OverBudget) {
            ++over;
            EXPECT_EQ(store->TicketSpent(id.bytes), Stored::No) << "a game over the budget keeps its ticket";
            EXPECT_FALSE(store->IsVerified(r));
        }
    }
    EXPECT_EQ(verified, rules.perBlockPerDay);
    EXPECT_EQ(over, 100 - rules.perBlockPerDay);
    // Other blocks bind until the ranking's hour is used up.
    verified = 0;
    for (int i = 0; i < 6; ++i) {
        char name[9];
        std::snprintf(name, sizeof name, "c%d", i);
        const ScoreRecord r = Record(name, 50 + i);
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
        verified += Verify(*store, r, Key(uint8_t(200 + i)).bytes, TicketId(ticket++).bytes, kPlayed,
                           BindingBlock("10.9." + std::to_string(i) + ".1")) == VerifyResult::Verified;
    }
    EXPECT_EQ(verified, rules.perHour - rules.perBlockPerDay);
    // A name its key holds already costs no budget.
    const ScoreRecord again = Record("b0", 999);
    ASSERT_EQ(store->Register(again), StoreResult::Stored);
    EXPECT_EQ(Verify(*store, again, Key(0).bytes, TicketId(ticket++).bytes, kPlayed, BindingBlock("10.1.2.0")),
              VerifyResult::Verified);

    // The operator frees a block's names in bulk, and a time window's.
    EXPECT_EQ(store->FreeNamesFromBlock("10.1.2.0/24", "ops"), rules.perBlockPerDay);
    EXPECT_EQ(store->NameKey("b0", Key(0).bytes), KeyMatch::Free);
    EXPECT_EQ(store->NameKey("c0", Key(200).bytes), KeyMatch::Same);
    const int64_t now = int64_t(std::time(nullptr));
    EXPECT_EQ(store->FreeNamesBoundBetween(now - 600, now + 600, "ops"), rules.perHour - rules.perBlockPerDay);
    EXPECT_EQ(store->NameKey("c0", Key(200).bytes), KeyMatch::Free);
}

// A binding whose name has had no verified game for the lapse time is free
// for the next key.
TEST_P(RankedStore, AnIdleBindingLapses) {
    const Key a(6), b(7);
    const ScoreRecord first = Record("gina", 400), second = Record("gina", 410);
    ASSERT_EQ(store->Register(first), StoreResult::Stored);
    ASSERT_EQ(store->Register(second), StoreResult::Stored);
    ASSERT_EQ(Verify(*store, first, a.bytes, TicketId(1).bytes), VerifyResult::Verified);
    EXPECT_EQ(store->NameKey("gina", b.bytes), KeyMatch::Other);
    const int64_t longAgo = int64_t(std::time(nullptr)) - store->Binding().lapseSeconds - 60;
    ASSERT_TRUE(RawSql(database, "UPDATE name_keys SET last_verified_at = " + std::to_string(longAgo)));
    EXPECT_EQ(store->NameKey("gina", b.bytes), KeyMatch::Free);
    EXPECT_EQ(Verify(*store, second, b.bytes, TicketId(2).bytes), VerifyResult::Verified) << store->LastError();
    EXPECT_EQ(store->NameKey("gina", a.bytes), KeyMatch::Other);
}

// One deal in play per key: a ticket is void when another was dealt to its
// key while its game was being played; a ticket dealt before it, or after
// its game ended, leaves it alone.
TEST_P(RankedStore, AnotherDealDuringTheGameVoidsIt) {
    const Key key(8), other(9);
    const TicketId before(1), game(2), during(3), after(4), elsewhere(5);
    EXPECT_EQ(store->TicketIsLive(key.bytes, game.bytes, 1000, 1080), TicketLive::Live) << "none dealt yet";
    ASSERT_TRUE(store->DealTicket(key.bytes, before.bytes, 990));
    ASSERT_TRUE(store->DealTicket(key.bytes, game.bytes, 1000));
    ASSERT_TRUE(store->DealTicket(key.bytes, after.bytes, 1090));
    ASSERT_TRUE(store->DealTicket(other.bytes, elsewhere.bytes, 1040));
    EXPECT_EQ(store->TicketIsLive(key.bytes, game.bytes, 1000, 1080), TicketLive::Live);
    ASSERT_TRUE(store->DealTicket(key.bytes, during.bytes, 1040));
    EXPECT_EQ(store->TicketIsLive(key.bytes, game.bytes, 1000, 1080), TicketLive::Voided);
    EXPECT_EQ(store->TicketIsLive(key.bytes, before.bytes, 990, 995), TicketLive::Live);
    EXPECT_EQ(store->TicketIsLive(key.bytes, before.bytes, 990, 1070), TicketLive::Voided);
    EXPECT_EQ(store->TicketIsLive(key.bytes, after.bytes, 1090, 1170), TicketLive::Live);
}

// A record is one game's only with its character: a predicted record
// registered under the other character first does not take its place.
TEST_P(RankedStore, TheRecordsKeyIncludesTheCharacter) {
    const ScoreRecord ivo = Record("hana", 880, 0, 0), pellar = Record("hana", 880, 0, 1);
    ASSERT_EQ(store->Register(pellar), StoreResult::Stored);
    EXPECT_EQ(store->Contains(ivo), Stored::No);
    EXPECT_EQ(store->Register(ivo), StoreResult::Stored);
    EXPECT_EQ(store->Register(ivo), StoreResult::Duplicate);
    EXPECT_EQ(Verify(*store, ivo, Key(10).bytes, TicketId(1).bytes), VerifyResult::Verified);
    EXPECT_TRUE(store->IsVerified(ivo));
    EXPECT_FALSE(store->IsVerified(pellar));
}

TEST_P(RankedStore, VerifiedListIsEachNamesBestVerifiedScore) {
    struct Game {
        const char* name;
        int score;
        int mode;
        bool verified;
    };
    const Game games[] = {{"alice", 500, 0, true}, {"alice", 900, 0, true}, {"alice", 700, 0, true},
                          {"alice", 5000, 0, false}, {"bob", 900, 0, true}, {"carol", 100, 0, true},
                          {"dave", 5000, 1, true}};
    int n = 0;
    for (const Game& g : games) {
        const ScoreRecord r = Record(g.name, g.score, g.mode);
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
        ++n;
        if (!g.verified) continue;
        const Key key(uint8_t(g.name[0]));
        ASSERT_EQ(Verify(*store, r, key.bytes, TicketId(n).bytes, PressFacts{10 + n, n}), VerifyResult::Verified)
            << store->LastError();
    }
    // alice's unproven 5000 does not count; equal scores rank by
    // registration, so her 900 comes before bob's.
    EXPECT_EQ(Verified(0), (Rows{{"alice", 900}, {"bob", 900}, {"carol", 100}}));
    EXPECT_EQ(Verified(1), (Rows{{"dave", 5000}}));
    PressFacts facts;
    ASSERT_TRUE(store->FactsOf(TicketId(2).bytes, facts));
    EXPECT_EQ(facts.presses, 12);
    EXPECT_EQ(facts.shortestInterval, 2);

    // The operator's tool keeps the list in step: a hidden record leaves
    // it (the name's next best verified one stands), and comes back.
    std::vector<StoredRecord> listed;
    ASSERT_TRUE(store->ListByName("alice", listed));
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[1].presses, 12);
    EXPECT_EQ(listed[1].shortestInterval, 2);
    EXPECT_EQ(listed[3].presses, -1) << "never verified";
    EXPECT_EQ(store->SetHidden("alice", listed[1].id, true, "ops"), 1);
    EXPECT_EQ(Verified(0), (Rows{{"bob", 900}, {"alice", 700}, {"carol", 100}}));
    EXPECT_EQ(store->SetHidden("alice", listed[1].id, false, "ops"), 1);
    EXPECT_EQ(Verified(0), (Rows{{"alice", 900}, {"bob", 900}, {"carol", 100}}));
    EXPECT_EQ(store->Ban("bob", "ops"), 1);
    EXPECT_EQ(Verified(0), (Rows{{"alice", 900}, {"carol", 100}}));
    EXPECT_EQ(store->Delete("alice", 0, "ops"), 4);
    EXPECT_EQ(Verified(0), (Rows{{"carol", 100}}));
}

// Records verified before ranked games existed were proven by replays that
// said nothing about who played them: the schema step that brings ranked
// games takes their mark away.
TEST_P(RankedStore, EarlierVerificationsDoNotCarryOver) {
    store.reset();
    const std::string old = GetParam() == Backend::Sqlite ? dir.File("old.db") : FreshDatabase(GetParam(), dir);
    ASSERT_FALSE(old.empty());
    std::unique_ptr<CSqlBackend> backend;
    if (GetParam() == Backend::Postgres) {
        auto pg = std::make_unique<CPostgresBackend>(1);
        ASSERT_TRUE(pg->Open(old)) << pg->LastError();
        backend = std::move(pg);
    } else {
        auto lite = std::make_unique<CSqliteBackend>();
        ASSERT_TRUE(lite->Open(old)) << lite->LastError();
        backend = std::move(lite);
    }
    ASSERT_TRUE(backend->Migrate(3)) << backend->LastError();
    ASSERT_EQ(backend->SchemaVersion(), 3);
    // What a server of schema 3 did with a replay that re-played to its
    // record, whoever sent it: the raw statements, as no later one exists
    // there.
    const std::vector<std::string> steps = {
        "INSERT INTO scores (name, mode, score, frame_count, player_character) VALUES ('alice', 0, 800, 1800, 0)",
        "UPDATE scores SET verified = TRUE WHERE name = 'alice'"};
    for (const std::string& sql : steps) ASSERT_TRUE(RawSql(old, sql)) << sql;
    backend.reset();

    store = OpenForCheck(old);
    ASSERT_TRUE(store);
    const ScoreRecord earlier = Record("alice", 800);
    EXPECT_EQ(store->Contains(earlier), Stored::Yes);
    EXPECT_FALSE(store->IsVerified(earlier));
    EXPECT_TRUE(Verified(0).empty());
    RankingList all;
    ASSERT_TRUE(store->Top(0, all));
    ASSERT_EQ(all.count, 1);
    EXPECT_FALSE(all.rows[0].verified);
}

TEST(VerifyPool, FullQueueRefusesAndEveryJobRuns) {
    CVerifyPool pool(1, 2);
    std::mutex gate;
    gate.lock();
    std::atomic<int> ran{0};
    int taken = 0;
    while (pool.Reserve()) {
        ++taken;
        pool.Submit([&] {
            std::lock_guard<std::mutex> wait(gate);
            ++ran;
        });
        ASSERT_LE(taken, 3);
    }
    EXPECT_EQ(taken, 3) << "one running and two waiting";
    EXPECT_EQ(pool.Workers(), 1u);
    gate.unlock();
    pool.Stop();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(pool.Completed(), 3u);
    EXPECT_EQ(pool.Running(), 0);
    EXPECT_FALSE(pool.Reserve()) << "stopped";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RankedStore, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, RankedStore, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
