// Blocking HTTP GET over libcurl. Every request of the game (ranking lists,
// score registration, the Twitter token exchange) goes through HttpFetch, so
// each one is bounded in time and in size and can be stood in for by tests.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct HttpOptions {
    const char* agent = "";           // User-Agent
    const char* extraHeader = nullptr; // one extra header line, e.g. "Authorization: OAuth ..."
    long connectTimeoutMs = 2000;
    // The game may stand still for 4 s at most in one frame; the frame's own
    // update and drawing get the last 100 ms of it.
    long totalTimeoutMs = 3900;
    // A PEM file of the certificate authorities to trust for https instead
    // of the system's; null or empty: the system's.
    const char* caFile = nullptr;
};

// Fetches url and copies the body (whatever the status) into out, keeping at
// most capacity - 1 bytes; out[result] is always 0, so the buffer reads as a
// terminated text. Returns the number of bytes kept (0 when nothing could be
// fetched). No proxy, never served from a cache, no redirect followed (and
// a redirect answer keeps nothing). capacity must be >= 1.
int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity);
// The same, also giving the answer's HTTP status in *status: 0 when no answer
// came at all (no server, refused, timed out, broken off). A test seam's
// answer counts as status 200.
int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity, long* status);

// Several GETs at once, under one deadline: all of them end within the
// options' total timeout of the call. Each request is kept exactly as
// HttpFetch keeps its one. At most kMaxParallelRequests are sent (the rest
// are left at 0 bytes).
struct HttpRequest {
    const char* url;
    char* out;
    int capacity;     // >= 1
    int kept;         // set by the call: bytes kept
    long status = 0;  // set by the call: HTTP status, 0 when no whole answer came
};
constexpr int kMaxParallelRequests = 4;
void HttpFetchAll(HttpRequest* requests, int count, const HttpOptions& options);

// Test seam: when set, HttpFetch calls this instead of the network. The hook
// receives the url and options and returns the body it wants delivered (which
// HttpFetch then cuts and terminates exactly as for a real answer).
void SetHttpSeam(std::function<std::string(const std::string& url, const HttpOptions&)> hook);

// Blocking HTTP POST of body (sent as application/octet-stream) under the same
// bounds as HttpFetch: the options' timeouts, no proxy, no cache, the answer
// cut to capacity - 1 bytes and terminated. Redirects are not followed, so a
// body never goes anywhere but url. Returns the HTTP status (0 when no answer
// came); *answerBytes, when given, gets the number of answer bytes kept.
// *retryAfterSeconds, when given, gets the answer's Retry-After in seconds
// (0 when it has none, or where the build cannot read it).
int HttpPost(const char* url, const HttpOptions& options, const void* body, size_t size, char* out,
             int capacity, int* answerBytes = nullptr, int* retryAfterSeconds = nullptr);

// Test seam for HttpPost: the hook gets the url and the body and returns the
// status and the answer it wants delivered.
struct HttpPostAnswer {
    int status = 0;
    std::string body;
    int retryAfter = 0;  // seconds
};
void SetHttpPostSeam(std::function<HttpPostAnswer(const std::string& url, const std::string& body)> hook);
