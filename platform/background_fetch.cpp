/*
 * Runs one HTTP GET or POST at a time on a worker thread. Start copies everything the thread needs
 * into the object. The thread fills status and body, then sets done. TakeAnswer hands the answer
 * over once and clears done, so the next Start may begin. StartPost only sets the post flag and
 * body before calling Start.
 */
#include "platform/background_fetch.h"

CBackgroundFetch::~CBackgroundFetch() {
    if (worker.joinable()) worker.join();
}

bool CBackgroundFetch::StartPost(const std::string& target, const HttpOptions& given, const std::string& sent) {
    if (running.load() || done.load()) return false;
    postBody = sent;
    post = true;
    const bool started = Start(target, given);
    if (!started) post = false;
    return started;
}

bool CBackgroundFetch::Start(const std::string& target, const HttpOptions& given, int room) {
    // An answer not yet taken is not thrown away by the next request.
    if (running.load() || done.load()) {
        post = false;
        return false;
    }
    if (worker.joinable()) worker.join();
    url = target;
    // The thread outlives the caller's strings.
    agent = given.agent != nullptr ? given.agent : "";
    caFile = given.caFile != nullptr ? given.caFile : "";
    options = given;
    options.agent = agent.c_str();
    options.caFile = caFile.c_str();
    // No extra header reaches the thread, since its text is not copied into the object.
    options.extraHeader = nullptr;
    status = 0;
    body.clear();
    done = false;
    running = true;
    retryAfter = 0;
    capacity = room >= 1 ? room : kDefaultCapacity;
    // The flag is read and cleared here, so a later Start without StartPost runs a GET.
    const bool posting = post;
    post = false;
    if (!posting) postBody.clear();
    worker = std::thread([this, posting] {
        std::string answer(size_t(capacity), '\0');
        long got = 0;
        int kept = 0;
        if (posting) {
            int wait = 0;
            got = HttpPost(url.c_str(), options, postBody.data(), postBody.size(), answer.data(), capacity, &kept,
                           &wait);
            retryAfter = wait;
        } else {
            kept = HttpFetch(url.c_str(), options, answer.data(), capacity, &got);
        }
        status = got;
        // A zero or negative count leaves an empty body.
        answer.resize(size_t(kept > 0 ? kept : 0));
        body.swap(answer);
        done = true;
        running = false;
    });
    return true;
}

void CBackgroundFetch::Wait() {
    if (worker.joinable()) worker.join();
}

bool CBackgroundFetch::TakeAnswer(long& statusOut, std::string& bodyOut) {
    if (!done.load()) return false;
    // The thread sets done just before it ends, so this join is brief and makes body safe to read.
    if (worker.joinable()) worker.join();
    done = false;
    statusOut = status;
    bodyOut = body;
    return true;
}
