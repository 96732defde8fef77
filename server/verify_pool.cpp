#include "server/verify_pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

CVerifyPool::CVerifyPool(unsigned workers, size_t queueMax) {
    if (workers == 0) workers = std::thread::hardware_concurrency();
    if (workers == 0) workers = 2;
    places = workers + queueMax;
    workerCount = workers;
    for (unsigned k = 0; k < workers; ++k) threads.emplace_back([this] { Work(); });
}

CVerifyPool::~CVerifyPool() { Stop(); }

bool CVerifyPool::Reserve() {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping || held >= places) return false;
    ++held;
    return true;
}

void CVerifyPool::Cancel() {
    std::lock_guard<std::mutex> guard(lock);
    if (held > 0) --held;
}

void CVerifyPool::Submit(std::function<void()> job) {
    bool late = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        late = stopping;
        if (!late) queue.push_back(std::move(job));
    }
    if (!late) {
        wake.notify_one();
        return;
    }
    // Reserved just before the workers were told to stop: run it here, so
    // the request it belongs to is still answered.
    job();
    std::lock_guard<std::mutex> guard(lock);
    if (held > 0) --held;
}

void CVerifyPool::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping && threads.empty()) return;
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
    threads.clear();
}

size_t CVerifyPool::Depth() {
    std::lock_guard<std::mutex> guard(lock);
    return queue.size();
}

void CVerifyPool::Work() {
    // Re-plays take whole milliseconds of CPU; a lower priority lets the
    // request threads (ranking.cgi above all) go first whenever both want a
    // core. Best effort: a sandbox that refuses it changes nothing else.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return stopping || !queue.empty(); });
            // Queued jobs still run when stopping: each one holds a
            // suspended request that must be answered.
            if (queue.empty()) return;
            job = std::move(queue.front());
            queue.pop_front();
        }
        ++running;
        job();
        --running;
        ++completed;
        std::lock_guard<std::mutex> guard(lock);
        --held;
    }
}
