// The ledger on both stores: a name's key is the first one bound, a ticket
// is spent once, and the verified list is each name's best verified score.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "server/tests/backend.h"
#include "server/tests/temp_dir.h"
#include "server/trust_ledger.h"
#include "server/verify_pool.h"

namespace {

// The frame count is derived from the score as 1000 + score, so a score of 500 gives 1500, and
// strncpy copies at most kPlayerNameMax bytes of the name.
ScoreRecord Record(const char* name, int score, int mode = 0) {
    ScoreRecord r;
    std::strncpy(r.name, name, kPlayerNameMax);
    r.score = score;
    r.frameCount = uint32_t(1000 + score);
    r.mode = uint8_t(mode);
    return r;
}

// Opens the score store and the trust ledger on the same fresh database, so records registered
// through one can be checked through the other.
class LedgerSuite : public ::testing::TestWithParam<Backend> {
protected:
    TempDir dir;
    std::string database;
    std::unique_ptr<CScoreStore> store;
    std::unique_ptr<CTrustLedger> ledger;
    void SetUp() override {
        database = FreshDatabase(GetParam(), dir);
        ASSERT_FALSE(database.empty());
        store = OpenForCheck(database);
        ASSERT_TRUE(store);
        std::string error;
        ledger = OpenTrustLedger(database, error);
        ASSERT_TRUE(ledger) << error;
    }
};

TEST_P(LedgerSuite, FirstKeyKeepsTheNameUntilFreed) {
    uint8_t a[kPlayerKeyBytes], b[kPlayerKeyBytes];
    std::memset(a, 1, sizeof a);
    std::memset(b, 2, sizeof b);
    // Keys filled with 1s and with 2s. NameKey only looks and reports Free; BindNameKey takes the
    // free name and answers Same, then refuses the other key with Other.
    EXPECT_EQ(ledger->NameKey("alice", a), KeyMatch::Free);
    EXPECT_EQ(ledger->BindNameKey("alice", a), KeyMatch::Same);
    EXPECT_EQ(ledger->BindNameKey("alice", b), KeyMatch::Other);
    EXPECT_EQ(ledger->NameKey("alice", b), KeyMatch::Other);
    EXPECT_EQ(ledger->NameKey("alice", a), KeyMatch::Same);
    EXPECT_EQ(ledger->NameKey("Alice", b), KeyMatch::Free) << "names are kept as typed";
    // Once the name is freed, the second key can take it.
    ASSERT_TRUE(ledger->FreeName("alice"));
    EXPECT_EQ(ledger->BindNameKey("alice", b), KeyMatch::Same);
}

TEST_P(LedgerSuite, TicketIsSpentOnceEvenFromManyThreads) {
    uint8_t id[kTicketIdBytes];
    std::memset(id, 7, sizeof id);
    // Atomic because all four threads bump these counters.
    std::atomic<int> fresh{0}, used{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // A second handle on the same database, as a second instance has.
            std::string error;
            // Each thread opens its own ledger, so the four calls meet in the database rather than
            // inside one handle; exactly one of them must see Fresh.
            auto mine = OpenTrustLedger(database, error);
            ASSERT_TRUE(mine) << error;
            const TicketUse use = mine->UseTicket(id, 1000, 0);
            (use == TicketUse::Fresh ? fresh : used)++;
            EXPECT_NE(use, TicketUse::Failed) << mine->LastError();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(fresh.load(), 1);
    EXPECT_EQ(used.load(), 3);
    // Old tickets are forgotten (they are refused by age before this).
    EXPECT_EQ(ledger->UseTicket(id, 1000, 2000), TicketUse::Fresh);
}

TEST_P(LedgerSuite, VerifiedListIsEachNamesBestVerifiedScore) {
    struct Game {
        const char* name;
        int score;
        int mode;
    };
    const Game games[] = {{"alice", 500, 0}, {"alice", 900, 0}, {"alice", 700, 0}, {"bob", 900, 0},
                          {"carol", 100, 0}, {"dave", 5000, 1}};
    int n = 0;
    for (const Game& g : games) {
        const ScoreRecord r = Record(g.name, g.score, g.mode);
        ASSERT_EQ(store->Register(r), StoreResult::Stored);
        uint8_t id[kTicketIdBytes] = {};
        // Each game gets its own ticket id, with first byte 1 to 6 and the rest zero, and facts
        // {10 + n, n}.
        id[0] = uint8_t(++n);
        ASSERT_TRUE(ledger->RecordVerified(r, id, PressFacts{10 + n, n})) << ledger->LastError();
        // Recording the same ticket again changes nothing.
        ASSERT_TRUE(ledger->RecordVerified(Record(g.name, g.score + 10000, g.mode), id, PressFacts{}));
    }
    RankingList list;
    ASSERT_TRUE(ledger->TopVerified(0, list));
    // Mode 0 lists three names: alice's best of 900, bob's equal 900 placed after it, and carol's
    // 100; dave's game is in mode 1.
    ASSERT_EQ(list.count, 3);
    // Equal scores rank by registration: alice's 900 came before bob's.
    EXPECT_EQ(list.rows[0].name, "alice");
    EXPECT_EQ(list.rows[0].score, 900);
    EXPECT_EQ(list.rows[1].name, "bob");
    EXPECT_EQ(list.rows[2].name, "carol");
    EXPECT_TRUE(list.rows[2].verified);
    ASSERT_TRUE(ledger->TopVerified(1, list));
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.rows[0].score, 5000);
    // The second game's id (first byte 2) was recorded with facts 12 and 2; the later call with
    // empty facts did not replace them.
    uint8_t second[kTicketIdBytes] = {2};
    PressFacts facts;
    ASSERT_TRUE(ledger->FactsOf(second, facts));
    EXPECT_EQ(facts.presses, 12);
    EXPECT_EQ(facts.shortestInterval, 2);
}

TEST(VerifyPool, FullQueueRefusesAndEveryJobRuns) {
    // One worker and two queue places: the gate holds the first job on the worker, so Reserve
    // succeeds three times and then refuses.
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
        // Stops the loop if Reserve never refuses.
        ASSERT_LE(taken, 3);
    }
    EXPECT_EQ(taken, 3) << "one running and two waiting";
    // Opening the gate lets all three jobs run; Stop returns only once they have, and afterwards
    // Reserve refuses.
    gate.unlock();
    pool.Stop();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(pool.Completed(), 3u);
    EXPECT_FALSE(pool.Reserve()) << "stopped";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, LedgerSuite, ::testing::Values(Backend::Sqlite),
                         [](const auto& info) { return BackendName(info.param); });
INSTANTIATE_TEST_SUITE_P(Postgres, LedgerSuite, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
