// The re-plays run here, on a few workers of their own, never on the
// request threads: a flood of replays then waits in a short queue (or is
// turned away with 503) while ranking.cgi keeps being answered.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CVerifyPool {
public:
    // workers 0 means one per core.
    CVerifyPool(unsigned workers, size_t queueMax);
    CVerifyPool(const CVerifyPool&) = delete;
    CVerifyPool& operator=(const CVerifyPool&) = delete;
    ~CVerifyPool();

    // Holds a place for one job; false when every worker is busy and the
    // queue is full. A place held must be given back by Submit or Cancel.
    bool Reserve();
    void Cancel();
    void Submit(std::function<void()> job);
    // Runs what is queued, then stops the workers (idempotent).
    void Stop();

    unsigned Workers() const { return workerCount; }
    // Jobs waiting for a worker (not those being run).
    size_t Depth();
    // Jobs being run now.
    int Running() const { return running.load(); }
    uint64_t Completed() const { return completed.load(); }

private:
    void Work();

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    size_t places;       // workers + queue length
    size_t held = 0;     // reserved, queued or running
    bool stopping = false;
    std::vector<std::thread> threads;
    unsigned workerCount = 0;
    std::atomic<int> running{0};
    std::atomic<uint64_t> completed{0};
};
