// Ranked games in the store, on both databases: a name belongs to the first
// key that verifies a game under it until the operator frees it, a ticket is
// spent once across instances, and the verified list is each name's best
// verified score, kept as games are verified.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "server/pg_backend.h"
#include "server/sqlite_backend.h"
#include "server/tests/backend.h"
#include "server/tests/temp_dir.h"
#include "server/verify_pool.h"

namespace {

ScoreRecord Record(const char* name, int score, int mode = 0) {
    ScoreRecord r;
    std::strncpy(r.name, name, PLAYER_NAME_MAX);
    r.score = score;
    r.frameCount = uint32_t(1000 + score);
    r.mode = uint8_t(mode);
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

    ASSERT_EQ(store->RecordVerified(first, a.bytes, TicketId(1).bytes, PressFacts{40, 9}), VerifyResult::Verified)
        << store->LastError();
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Same);
    EXPECT_EQ(store->NameKey("alice", b.bytes), KeyMatch::Other);
    EXPECT_EQ(store->NameKey("Alice", b.bytes), KeyMatch::Free) << "names are kept as typed";

    // Another key's game under the name changes nothing at all.
    EXPECT_EQ(store->RecordVerified(second, b.bytes, TicketId(2).bytes, PressFacts{}), VerifyResult::OtherKey);
    EXPECT_FALSE(store->IsVerified(second));
    PressFacts facts;
    EXPECT_FALSE(store->FactsOf(TicketId(2).bytes, facts));
    // A record nobody registered binds no name.
    EXPECT_EQ(store->RecordVerified(Record("bob", 70), b.bytes, TicketId(3).bytes, PressFacts{}),
              VerifyResult::Unknown);
    EXPECT_EQ(store->NameKey("bob", b.bytes), KeyMatch::Free);

    // Freed by the operator, the name goes to the next key that verifies.
    EXPECT_EQ(store->FreeName("alice", "ops"), 1);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Free);
    EXPECT_EQ(store->RecordVerified(second, b.bytes, TicketId(4).bytes, PressFacts{}), VerifyResult::Verified);
    EXPECT_EQ(store->NameKey("alice", b.bytes), KeyMatch::Same);
    EXPECT_EQ(store->NameKey("alice", a.bytes), KeyMatch::Other);
}

TEST_P(RankedStore, TicketIsSpentOnceAcrossInstances) {
    const TicketId id(7);
    std::atomic<int> fresh{0}, used{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // A handle of its own on the same database, as a second instance has.
            auto mine = OpenForCheck(database);
            ASSERT_TRUE(mine);
            const TicketUse use = mine->UseTicket(id.bytes, 1000, 0);
            EXPECT_NE(use, TicketUse::Failed) << mine->LastError();
            (use == TicketUse::Fresh ? fresh : used)++;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(fresh.load(), 1);
    EXPECT_EQ(used.load(), 3);
    EXPECT_EQ(store->UseTicket(TicketId(8).bytes, 1000, 0), TicketUse::Fresh) << "another ticket";
    // Tickets past their lifetime are forgotten (their age refuses them
    // before they get here).
    EXPECT_EQ(store->UseTicket(id.bytes, 1000, 2000), TicketUse::Fresh);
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
        ASSERT_EQ(store->RecordVerified(r, key.bytes, TicketId(n).bytes, PressFacts{10 + n, n}),
                  VerifyResult::Verified)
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
