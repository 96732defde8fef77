// Request counts and latencies by route and status, in Prometheus text form.
// Fixed-size tables of atomics: recording is lock-free and the label sets
// are bounded, whatever paths or statuses clients provoke.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "server/service.h"

class CMetrics {
public:
    void Record(RouteId route, int status, double seconds);
    // Connections refused for their address, and cut at the request deadline.
    void CountRefusedConnection() { refusedConnections.fetch_add(1, std::memory_order_relaxed); }
    void CountTimedOut() { timedOut.fetch_add(1, std::memory_order_relaxed); }
    std::string Render(int openConnections, uint64_t droppedLogLines) const;

    static constexpr std::array<int, 12> kStatuses = {200, 400, 404, 405, 413, 414, 429, 431, 500, 503, 0, 0};
    static constexpr int kStatusSlots = 11;  // the last slot counts every other status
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
    std::atomic<uint64_t> refusedConnections{0};
    std::atomic<uint64_t> timedOut{0};
};
