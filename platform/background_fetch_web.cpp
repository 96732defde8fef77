// One HTTP GET (or POST) in the browser that no frame waits for. The page has no
// threads, so the request is the page's own fetch, left running between
// frames: the frame starts it, and each frame asks the page whether the
// answer is in. The bounds are HttpFetch's in the browser (platform/
// http_web.cpp): one deadline, the answer cut to the buffer, no redirect
// followed, never from a cache.
#include <emscripten.h>

#include <cstdint>

#include "platform/background_fetch.h"

namespace {

// The request's answer waits in the page under the fetch object's address.
// A POST sends size bytes at sent (copied at once: the page keeps them).
EM_JS(void, PageFetchStart, (int id, const char* address, int room, int totalMs, const char* sent, int size, int post), {
    const url = UTF8ToString(address);
    const job = { done: false, status: 0, bytes: new Uint8Array(0) };
    Module.korvaFetches = Module.korvaFetches || {};
    Module.korvaFetches[id] = job;
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), Math.max(totalMs, 0));
    const init = post
        ? { method: "POST", headers: { "Cache-Control": "no-cache", "Content-Type": "application/octet-stream" },
            body: HEAPU8.slice(sent, sent + size), signal: controller.signal }
        : { method: "GET", headers: { "Cache-Control": "no-cache", "Pragma": "no-cache" }, signal: controller.signal };
    Module.korvaFetchInto(url, init, room).then(([got, used, status]) => {
        // Without a status nothing counts, not even what came before the end.
        job.status = status;
        job.bytes = status ? got.subarray(0, used) : new Uint8Array(0);
        clearTimeout(timer);
        job.done = true;
    });
});

// -1 while the answer is not in; else its length (copied to out, which has
// room for it) and its status in *status, and the page forgets it.
EM_JS(int, PageFetchTake, (int id, char* out, long* status), {
    const job = Module.korvaFetches && Module.korvaFetches[id];
    if (!job || !job.done) return -1;
    delete Module.korvaFetches[id];
    HEAPU8.set(job.bytes, out);
    HEAP32[status >> 2] = job.status;
    return job.bytes.length;
});

EM_JS(int, PageFetchDone, (int id), {
    const job = Module.korvaFetches && Module.korvaFetches[id];
    return job && job.done ? 1 : 0;
});

int Id(const CBackgroundFetch* fetch) { return int(reinterpret_cast<uintptr_t>(fetch)); }

}  // namespace

// A request still under way finishes in the page, unread.
CBackgroundFetch::~CBackgroundFetch() = default;

bool CBackgroundFetch::Start(const std::string& target, const HttpOptions& given, int room) {
    // An answer not yet taken is not thrown away by the next request.
    if (running.load()) return false;
    url = target;
    options = given;
    running = true;
    retryAfter = 0;
    capacity = room >= 1 ? room : kDefaultCapacity;
    PageFetchStart(Id(this), url.c_str(), capacity - 1, int(options.totalTimeoutMs), nullptr, 0, 0);
    return true;
}

bool CBackgroundFetch::StartPost(const std::string& target, const HttpOptions& given, const std::string& sent) {
    if (running.load()) return false;
    url = target;
    options = given;
    running = true;
    // The page's fetch does not hand its headers over: no Retry-After here.
    retryAfter = 0;
    capacity = kDefaultCapacity;
    PageFetchStart(Id(this), url.c_str(), capacity - 1, int(options.totalTimeoutMs), sent.data(),
                   int(sent.size()), 1);
    return true;
}

void CBackgroundFetch::Wait() {
    // The page's deadline ends the request; the game's stack waits here
    // while the page runs (ASYNCIFY).
    while (running.load() && !PageFetchDone(Id(this))) emscripten_sleep(10);
}

bool CBackgroundFetch::TakeAnswer(long& statusOut, std::string& bodyOut) {
    if (!running.load()) return false;
    if (!PageFetchDone(Id(this))) return false;
    std::string answer(size_t(capacity), '\0');
    const int kept = PageFetchTake(Id(this), answer.data(), &status);
    if (kept < 0) return false;
    running = false;
    statusOut = status;
    answer.resize(size_t(kept));
    bodyOut.swap(answer);
    return true;
}
