#include "server/access_log.h"

#include <chrono>

CAccessLog::CAccessLog(FILE* out, size_t maxPending) : out(out), maxPending(maxPending) {
    writer = std::thread([this] { Run(); });
}

CAccessLog::~CAccessLog() { Close(); }

void CAccessLog::Write(std::string_view line) {
    bool first;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (closing || pendingLines >= maxPending) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        first = pendingLines == 0;
        pending.append(line);
        pending += '\n';
        ++pendingLines;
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
    std::string batch;
    while (true) {
        {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [this] { return closing || pendingLines > 0; });
            if (pendingLines == 0 && closing) return;
            if (!closing) {
                // Lines arriving in the next moment join this write: one
                // system call for many requests under load.
                wake.wait_for(guard, std::chrono::milliseconds(20), [this] { return closing; });
            }
            // The buffers trade places, so both keep their capacity.
            batch.swap(pending);
            pending.clear();
            pendingLines = 0;
        }
        std::fwrite(batch.data(), 1, batch.size(), out);
        std::fflush(out);
        batch.clear();
    }
}
