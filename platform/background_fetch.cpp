#include "platform/background_fetch.h"

namespace {

// Enough for any answer the game asks for in the background (a ticket is
// 151 characters); longer answers are cut like HttpFetch cuts them.
constexpr int kAnswerCapacity = 1024;

}  // namespace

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

bool CBackgroundFetch::Start(const std::string& target, const HttpOptions& given) {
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
    options.extraHeader = nullptr;
    status = 0;
    body.clear();
    done = false;
    running = true;
    retryAfter = 0;
    const bool posting = post;
    post = false;
    if (!posting) postBody.clear();
    worker = std::thread([this, posting] {
        char answer[kAnswerCapacity];
        long got = 0;
        int kept = 0;
        if (posting) {
            int wait = 0;
            got = HttpPost(url.c_str(), options, postBody.data(), postBody.size(), answer, kAnswerCapacity, &kept,
                           &wait);
            retryAfter = wait;
        } else {
            kept = HttpFetch(url.c_str(), options, answer, kAnswerCapacity, &got);
        }
        status = got;
        body.assign(answer, size_t(kept > 0 ? kept : 0));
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
    if (worker.joinable()) worker.join();
    done = false;
    statusOut = status;
    bodyOut = body;
    return true;
}
