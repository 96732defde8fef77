// Request counts and latencies by route and status, replay outcomes by
// reason, and the figures of the store and the process, in Prometheus text
// form. Fixed-size tables of atomics: recording is lock-free and the label
// sets are bounded, whatever paths or statuses clients provoke.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/service.h"
#include "server/sql_backend.h"

const char* ReplayOutcomeLabel(ReplayOutcome outcome);

// Read at scrape time.
struct ScrapeFigures {
    int openConnections = 0;
    uint64_t droppedLogLines = 0;
    bool databaseUp = false;
    PoolFigures pool;
    // The verification pool: re-plays running, waiting, its workers, and the
    // re-plays it has run.
    int verificationsRunning = 0;
    int verificationQueue = 0;
    int verificationWorkers = 0;
    uint64_t verifications = 0;
};

class CMetrics {
public:
    void Record(RouteId route, int status, double seconds);
    void CountReplay(ReplayOutcome outcome) {
        replays[size_t(outcome)].fetch_add(1, std::memory_order_relaxed);
    }
    // A verified game bound its name to the player's key.
    void CountBinding() { nameBindings.fetch_add(1, std::memory_order_relaxed); }
    // CPU time one re-play took on its worker.
    void AddVerificationCpu(double seconds) {
        verificationCpuMicros.fetch_add(uint64_t(seconds * 1e6), std::memory_order_relaxed);
    }
    // Connections refused for their address, and cut at the request deadline.
    void CountRefusedConnection() { refusedConnections.fetch_add(1, std::memory_order_relaxed); }
    void CountTimedOut() { timedOut.fetch_add(1, std::memory_order_relaxed); }
    // The daily deal: tickets dealt, games verified and listed; and kept
    // replays handed out by watch.cgi.
    void CountDailyTicket() { dailyTickets.fetch_add(1, std::memory_order_relaxed); }
    void CountDailyGame() { dailyGames.fetch_add(1, std::memory_order_relaxed); }
    void CountReplayServed() { replaysServed.fetch_add(1, std::memory_order_relaxed); }
    std::string Render(const ScrapeFigures& figures) const;

    static constexpr std::array<int, 15> kStatuses = {200, 301, 304, 400, 403, 404, 405, 409,
                                                      410, 413, 414, 429, 431, 500, 503};
    static constexpr int kStatusSlots = int(kStatuses.size()) + 1;  // the last slot counts every other status
    static constexpr std::array<double, 13> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                         0.1,    0.25,  0.5,    1.0,   2.5,   5.0};

private:
    struct Series {
        std::atomic<uint64_t> count{0};
        std::atomic<uint64_t> microseconds{0};
        std::array<std::atomic<uint64_t>, kBuckets.size()> buckets{};
    };
    static int StatusSlot(int status);

    std::array<std::array<Series, kStatusSlots>, kRouteCount> series;
    std::array<std::atomic<uint64_t>, kReplayOutcomeCount> replays{};
    std::atomic<uint64_t> verificationCpuMicros{0};
    std::atomic<uint64_t> nameBindings{0};
    std::atomic<uint64_t> refusedConnections{0};
    std::atomic<uint64_t> timedOut{0};
    std::atomic<uint64_t> dailyTickets{0};
    std::atomic<uint64_t> dailyGames{0};
    std::atomic<uint64_t> replaysServed{0};
};

// The standard process_* figures of this process (CPU, memory,
// descriptors, start time).
std::string RenderProcessMetrics();
