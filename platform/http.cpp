// The game's HTTP GET over libcurl. Bounded in time (connect and total
// timeouts) and in size (what does not fit the caller's buffer is dropped),
// so a dead, slow or hostile server can neither freeze nor overrun the game.
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <ctime>

namespace {

std::function<std::string(const std::string&, const HttpOptions&)> httpSeam;
std::function<HttpPostAnswer(const std::string&, const std::string&)> httpPostSeam;

struct Sink {
    char* out;
    int capacity;  // bytes that may hold answer bytes (terminator excluded)
    int used;
};

size_t Collect(char* data, size_t size, size_t count, void* user) {
    Sink* sink = static_cast<Sink*>(user);
    size_t bytes = size * count;
    size_t room = size_t(sink->capacity - sink->used);
    size_t take = std::min(bytes, room);
    if (take > 0) {
        std::memcpy(sink->out + sink->used, data, take);
        sink->used += int(take);
    }
    // Once the buffer is full the rest of the answer is not worth waiting for.
    return take == bytes ? bytes : (room == 0 ? 0 : take);
}

// curl's global set-up is not safe to race; a request may now come from the
// background thread as well as from the frame.
std::once_flag curlReady;

}  // namespace

void SetHttpSeam(std::function<std::string(const std::string&, const HttpOptions&)> hook) {
    httpSeam = std::move(hook);
}

namespace {

int64_t NowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Every request of the game, GET or POST, is bounded and goes only where it
// was sent: these options are the one place that says so.
CURL* MakeHandle(const char* url, const HttpOptions& options, curl_slist* headers, Sink* sink) {
    CURL* curl = curl_easy_init();
    if (!curl) return nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent ? options.agent : "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // No redirects: the game's addresses are all known, and following one
    // would let a ranking server send the game's requests to other hosts.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (options.caFile && *options.caFile) curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    return curl;
}

// Answers every request from the tests' seam instead of the network.
void AnswerFromSeam(HttpRequest* requests, int count, const Sink* sinks, const HttpOptions& options) {
    for (int i = 0; i < count; ++i) {
        HttpRequest& r = requests[i];
        if (!r.out || r.capacity < 1) continue;
        std::string body = httpSeam(r.url ? r.url : "", options);
        r.kept = int(std::min(body.size(), size_t(sinks[i].capacity)));
        std::memcpy(r.out, body.data(), size_t(r.kept));
        r.out[r.kept] = 0;
        r.status = 200;
    }
}

// Every request runs at once under one deadline, so the wait is the slowest
// request's, never the sum. curl's own timeouts say the same; the loop keeps
// to the deadline even should one of them not fire.
void RunTransfers(CURLM* multi, int64_t timeoutMs) {
    const int64_t deadline = NowMs() + timeoutMs;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        if (running == 0) break;
        const int64_t left = deadline - NowMs();
        if (left <= 0) break;
        curl_multi_poll(multi, nullptr, 0, int(std::min<int64_t>(left, 100)), nullptr);
    }
}

// The status of each finished transfer, and its handle put away. Only a
// finished transfer has an answer's status; one cut short by our own size
// limit still came from the server.
void CollectStatuses(CURLM* multi, CURL* const* handles, HttpRequest* requests, Sink* sinks, int count) {
    bool answered[kMaxParallelRequests] = {};
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        for (int i = 0; i < count; ++i) {
            if (handles[i] == message->easy_handle)
                answered[i] = message->data.result == CURLE_OK || message->data.result == CURLE_WRITE_ERROR;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (!handles[i]) continue;
        // A redirect is not the answer, and the place it names is not ours
        // to visit: its body is dropped too.
        long status = 0;
        curl_easy_getinfo(handles[i], CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) sinks[i].used = 0;
        if (answered[i]) requests[i].status = status;
        curl_multi_remove_handle(multi, handles[i]);
        curl_easy_cleanup(handles[i]);
    }
}

void FetchOverNetwork(HttpRequest* requests, int count, Sink* sinks, const HttpOptions& options) {
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURLM* multi = curl_multi_init();
    if (!multi) return;
    curl_slist* headers = nullptr;
    // Always from the server, never from a cache on the way.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    if (options.extraHeader && *options.extraHeader) headers = curl_slist_append(headers, options.extraHeader);
    CURL* handles[kMaxParallelRequests] = {};
    for (int i = 0; i < count; ++i) {
        const HttpRequest& r = requests[i];
        if (!r.url || !r.out || r.capacity < 1) continue;
        handles[i] = MakeHandle(r.url, options, headers, &sinks[i]);
        if (handles[i] && curl_multi_add_handle(multi, handles[i]) != CURLM_OK) {
            curl_easy_cleanup(handles[i]);
            handles[i] = nullptr;
        }
    }
    RunTransfers(multi, options.totalTimeoutMs);
    CollectStatuses(multi, handles, requests, sinks, count);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);
}

}  // namespace

void HttpFetchAll(HttpRequest* requests, int count, const HttpOptions& options) {
    if (!requests || count <= 0) return;
    count = std::min(count, kMaxParallelRequests);
    Sink sinks[kMaxParallelRequests] = {};
    for (int i = 0; i < count; ++i) {
        HttpRequest& r = requests[i];
        r.kept = 0;
        r.status = 0;
        sinks[i] = Sink{r.out, r.capacity - 1, 0};
        if (r.out && r.capacity >= 1) r.out[0] = 0;
    }
    if (httpSeam) {
        AnswerFromSeam(requests, count, sinks, options);
        return;
    }
    FetchOverNetwork(requests, count, sinks, options);
    // Otherwise the status is not looked at: the body counts.
    for (int i = 0; i < count; ++i) {
        HttpRequest& r = requests[i];
        if (!r.out || r.capacity < 1) continue;
        r.kept = sinks[i].used;
        r.out[r.kept] = 0;
    }
}

void SetHttpPostSeam(std::function<HttpPostAnswer(const std::string&, const std::string&)> hook) {
    httpPostSeam = std::move(hook);
}

int HttpPost(const char* url, const HttpOptions& options, const void* body, size_t size, char* out,
             int capacity, int* answerBytes, int* retryAfterSeconds) {
    if (answerBytes) *answerBytes = 0;
    if (retryAfterSeconds) *retryAfterSeconds = 0;
    if (!out || capacity < 1 || (!body && size > 0)) return 0;
    out[0] = 0;
    Sink sink{out, capacity - 1, 0};
    if (httpPostSeam) {
        HttpPostAnswer answer =
            httpPostSeam(url ? url : "", std::string(static_cast<const char*>(body), size));
        sink.used = int(std::min(answer.body.size(), size_t(sink.capacity)));
        std::memcpy(out, answer.body.data(), size_t(sink.used));
        out[sink.used] = 0;
        if (answerBytes) *answerBytes = sink.used;
        if (retryAfterSeconds) *retryAfterSeconds = std::max(answer.retryAfter, 0);
        return answer.status;
    }
    if (!url) return 0;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // Sent at once: no waiting for a 100 Continue the server may never send.
    headers = curl_slist_append(headers, "Expect:");
    if (options.extraHeader && *options.extraHeader) headers = curl_slist_append(headers, options.extraHeader);
    CURL* curl = MakeHandle(url, options, headers, &sink);
    if (!curl) {
        curl_slist_free_all(headers);
        return 0;
    }
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK || sink.used > 0) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        // Seconds, or an HTTP date turned into seconds from now; bounded, so
        // a server cannot put a retry off for ever.
        curl_off_t retryAfter = 0;
        if (retryAfterSeconds && curl_easy_getinfo(curl, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK) {
            *retryAfterSeconds = int(std::min<curl_off_t>(std::max<curl_off_t>(retryAfter, 0), 24 * 3600));
        }
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    out[sink.used] = 0;
    if (answerBytes) *answerBytes = sink.used;
    return int(status);
}
