// The access log: request threads hand lines to a writer thread and never
// wait on standard output themselves. A reader that stops reading (a full
// pipe, a stalled journal) costs log lines, counted, never a stalled server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class CAccessLog {
public:
    explicit CAccessLog(FILE* out, size_t maxPending = 8192);
    CAccessLog(const CAccessLog&) = delete;
    CAccessLog& operator=(const CAccessLog&) = delete;
    virtual ~CAccessLog();

    // line without its line feed. Copied into one shared buffer: no
    // allocation per line once the buffer has grown.
    void Write(std::string_view line);
    // Writes what is pending and stops the writer.
    void Close();
    uint64_t Dropped() const { return dropped.load(std::memory_order_relaxed); }

private:
    void Run();

    FILE* out;
    size_t maxPending;
    std::mutex lock;
    std::condition_variable wake;
    std::string pending;  // whole lines, each with its line feed
    size_t pendingLines = 0;
    bool closing = false;
    std::atomic<uint64_t> dropped{0};
    std::thread writer;
};
