// The game's HTTP GET over libcurl. Bounded in time (connect and total
// timeouts) and in size (what does not fit the caller's buffer is dropped),
// so a dead, slow or hostile server can neither freeze nor overrun the game.
#include "platform/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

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

bool curlReady = false;

}  // namespace

void SetHttpSeam(std::function<std::string(const std::string&, const HttpOptions&)> hook) {
    httpSeam = std::move(hook);
}

int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity) {
    return HttpFetch(url, options, out, capacity, nullptr);
}

int HttpFetch(const char* url, const HttpOptions& options, char* out, int capacity, long* status) {
    if (status) *status = 0;
    if (!out || capacity < 1) return 0;
    out[0] = 0;
    Sink sink{out, capacity - 1, 0};
    if (httpSeam) {
        std::string body = httpSeam(url ? url : "", options);
        sink.used = int(std::min(body.size(), size_t(sink.capacity)));
        std::memcpy(out, body.data(), size_t(sink.used));
        out[sink.used] = 0;
        if (status) *status = 200;
        return sink.used;
    }
    if (!url) return 0;
    if (!curlReady) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curlReady = true;
    }
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    curl_slist* headers = nullptr;
    // Always from the server, never from a cache on the way.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    if (options.extraHeader && *options.extraHeader) headers = curl_slist_append(headers, options.extraHeader);
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent ? options.agent : "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect may never take an encrypted request back to plain http.
    bool secure = std::strncmp(url, "https:", 6) == 0;
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode done = curl_easy_perform(curl);
    // An answer cut short by our own size limit still came from the server.
    if (status && (done == CURLE_OK || done == CURLE_WRITE_ERROR)) {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        *status = code;
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    out[sink.used] = 0;
    return sink.used;
}

void SetHttpPostSeam(std::function<HttpPostAnswer(const std::string&, const std::string&)> hook) {
    httpPostSeam = std::move(hook);
}

int HttpPost(const char* url, const HttpOptions& options, const void* body, size_t size, char* out,
             int capacity, int* answerBytes) {
    if (answerBytes) *answerBytes = 0;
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
        return answer.status;
    }
    if (!url) return 0;
    if (!curlReady) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        curlReady = true;
    }
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // Sent at once: no waiting for a 100 Continue the server may never send.
    headers = curl_slist_append(headers, "Expect:");
    if (options.extraHeader && *options.extraHeader) headers = curl_slist_append(headers, options.extraHeader);
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, options.agent ? options.agent : "");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK || sink.used > 0) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    out[sink.used] = 0;
    if (answerBytes) *answerBytes = sink.used;
    return int(status);
}
