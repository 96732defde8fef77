// The game's HTTP in the browser, over fetch. The same bounds as on the
// desktop: one deadline for every request of a call (the game stands still
// no longer than the options allow), answers cut to the caller's buffer, no
// redirect followed, never from a cache. The ranking server serves the page,
// so its requests are same-origin and need no CORS.
//
// With ASYNCIFY the game's stack waits inside the call while the page keeps
// running; the call looks as blocking to the game as libcurl's does.
#include "platform/http.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

namespace {

std::function<std::string(const std::string&, const HttpOptions&)> httpSeam;
std::function<HttpPostAnswer(const std::string&, const std::string&)> httpPostSeam;

// urls, outs: count pointers; capacities: bytes kept at most per answer
// (terminator excluded). kept and statuses are written for every request.
// A status stays 0 unless a whole answer (or as much as fits) came before
// the deadline. A redirect is not followed and keeps nothing: the browser
// does not even say where it pointed.
EM_ASYNC_JS(void, PageFetch,
            (int count, const char* const* urls, char* const* outs, const int* capacities, const char* extraHeader,
             const void* body, int bodySize, int post, int totalMs, int* kept, int* statuses),
            {
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), Math.max(totalMs, 0));
    const headers = { "Cache-Control": "no-cache", "Pragma": "no-cache" };
    const extra = extraHeader ? UTF8ToString(extraHeader) : "";
    const colon = extra.indexOf(":");
    if (colon > 0) headers[extra.slice(0, colon).trim()] = extra.slice(colon + 1).trim();
    let payload = null;
    if (post) {
        headers["Content-Type"] = "application/octet-stream";
        payload = HEAPU8.slice(body, body + bodySize);
    }
    const one = (url, room) => Module.korvaFetchInto(url, {
        method: post ? "POST" : "GET", headers: headers, body: payload, signal: controller.signal
    }, room);
    const jobs = [];
    for (let i = 0; i < count; ++i) {
        jobs.push(one(UTF8ToString(HEAP32[(urls >> 2) + i]), HEAP32[(capacities >> 2) + i]));
    }
    const results = await Promise.all(jobs);
    clearTimeout(timer);
    // Memory may have grown while we waited: look the views up again.
    for (let i = 0; i < count; ++i) {
        const [got, used, status] = results[i];
        const out = HEAP32[(outs >> 2) + i];
        HEAPU8.set(got.subarray(0, used), out);
        HEAPU8[out + used] = 0;
        HEAP32[(kept >> 2) + i] = used;
        HEAP32[(statuses >> 2) + i] = status;
    }
});

}  // namespace

void SetHttpSeam(std::function<std::string(const std::string&, const HttpOptions&)> hook) {
    httpSeam = std::move(hook);
}

void SetHttpPostSeam(std::function<HttpPostAnswer(const std::string&, const std::string&)> hook) {
    httpPostSeam = std::move(hook);
}

void HttpFetchAll(HttpRequest* requests, int count, const HttpOptions& options) {
    if (!requests || count <= 0) return;
    count = std::min(count, kMaxParallelRequests);
    const char* urls[kMaxParallelRequests] = {};
    char* outs[kMaxParallelRequests] = {};
    int capacities[kMaxParallelRequests] = {};
    int kept[kMaxParallelRequests] = {};
    int statuses[kMaxParallelRequests] = {};
    int sent = 0;
    int index[kMaxParallelRequests] = {};
    for (int i = 0; i < count; ++i) {
        HttpRequest& r = requests[i];
        r.kept = 0;
        r.status = 0;
        if (!r.out || r.capacity < 1) continue;
        r.out[0] = 0;
        if (httpSeam) {
            std::string body = httpSeam(r.url ? r.url : "", options);
            r.kept = int(std::min(body.size(), size_t(r.capacity - 1)));
            std::memcpy(r.out, body.data(), size_t(r.kept));
            r.out[r.kept] = 0;
            r.status = 200;
            continue;
        }
        if (!r.url) continue;
        urls[sent] = r.url;
        outs[sent] = r.out;
        capacities[sent] = r.capacity - 1;
        index[sent++] = i;
    }
    if (sent == 0) return;
    PageFetch(sent, urls, outs, capacities, options.extraHeader, nullptr, 0, 0, int(options.totalTimeoutMs), kept,
              statuses);
    for (int k = 0; k < sent; ++k) {
        requests[index[k]].kept = kept[k];
        requests[index[k]].status = statuses[k];
    }
}

int HttpPost(const char* url, const HttpOptions& options, const void* body, size_t size, char* out, int capacity,
             int* answerBytes, int* retryAfterSeconds) {
    if (answerBytes) *answerBytes = 0;
    // The page's fetch does not hand its headers over: the game's own
    // back-off stands in for Retry-After.
    if (retryAfterSeconds) *retryAfterSeconds = 0;
    if (!out || capacity < 1 || (!body && size > 0)) return 0;
    out[0] = 0;
    if (httpPostSeam) {
        HttpPostAnswer answer = httpPostSeam(url ? url : "", std::string(static_cast<const char*>(body), size));
        const int used = int(std::min(answer.body.size(), size_t(capacity - 1)));
        std::memcpy(out, answer.body.data(), size_t(used));
        out[used] = 0;
        if (answerBytes) *answerBytes = used;
        if (retryAfterSeconds) *retryAfterSeconds = answer.retryAfter > 0 ? answer.retryAfter : 0;
        return answer.status;
    }
    if (!url) return 0;
    const char* urls[1] = {url};
    char* outs[1] = {out};
    int capacities[1] = {capacity - 1};
    int kept[1] = {0};
    int statuses[1] = {0};
    PageFetch(1, urls, outs, capacities, options.extraHeader, body, int(size), 1, int(options.totalTimeoutMs), kept,
              statuses);
    if (answerBytes) *answerBytes = kept[0];
    return statuses[0];
}
