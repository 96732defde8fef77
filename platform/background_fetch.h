// One HTTP GET (or POST) on a thread of its own, so a frame never waits for it: the
// frame starts it, then looks each frame whether the answer has come. The
// request has HttpFetch's bounds (time, size, no redirects, the test seam).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "platform/http.h"

class CBackgroundFetch {
public:
    CBackgroundFetch() = default;
    CBackgroundFetch(const CBackgroundFetch&) = delete;
    CBackgroundFetch& operator=(const CBackgroundFetch&) = delete;
    // Waits for a request still under way (bounded by its own timeout).
    ~CBackgroundFetch();

    // Room for the answer when none is given (a ticket is 151 characters).
    static constexpr int kDefaultCapacity = 1024;
    // False while a previous request is under way or its answer untaken. At
    // most capacity - 1 answer bytes are kept (cut like HttpFetch cuts).
    bool Start(const std::string& url, const HttpOptions& options, int capacity = kDefaultCapacity);
    // The same for a POST of body (HttpPost's bounds).
    bool StartPost(const std::string& url, const HttpOptions& options, const std::string& body);
    bool Busy() const { return running.load(); }
    // Until a request under way has its answer (bounded by its timeout).
    void Wait();
    // True once, when an answer (or the failure to get one) is in: status
    // (0 when nothing came) and body are then the request's.
    bool TakeAnswer(long& status, std::string& body);
    // The taken answer's Retry-After in seconds (0: none, or not readable).
    int RetryAfter() const { return retryAfter; }

private:
    std::thread worker;
    std::atomic<bool> running{false};
    std::atomic<bool> done{false};
    std::string url;
    std::string agent;
    std::string caFile;
    HttpOptions options;
    long status = 0;
    std::string body;
    std::string postBody;
    bool post = false;
    int retryAfter = 0;
    int capacity = kDefaultCapacity;
};
