#include "server/access_log.h"

#include <chrono>

CAccessLog::CAccessLog(FILE* out, size_t maxPending) : out(out), maxPending(maxPending) {
    writer = std::thread([this] { Run(); });
}

CAccessLog::~CAccessLog() { Close(); }

void CAccessLog::Write(std::string line) {
    bool first;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (closing || pending.size() >= maxPending) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        first = pending.empty();
        pending.push_back(std::move(line));
    }
    // The writer is woken once per batch, not once per line.
    if (first) wake.notify_one();
}

void CAccessLog::Close() {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (closing) return;
        closing = true;
    }
    wake.notify_one();
    if (writer.joinable()) writer.join();
}

void CAccessLog::Run() {
    std::vector<std::string> batch;
    std::string text;
    while (true) {
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return closing || !pending.empty(); });
            if (pending.empty() && closing) return;
            if (!closing) {
                // Lines arriving in the next moment join this write: one
                // system call for many requests under load.
                wake.wait_for(guard, std::chrono::milliseconds(20), [this] { return closing; });
            }
            batch.swap(pending);
        }
        text.clear();
        for (const std::string& line : batch) {
            text += line;
            text += '\n';
        }
        batch.clear();
        std::fwrite(text.data(), 1, text.size(), out);
        std::fflush(out);
    }
}
