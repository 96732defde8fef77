#include "server/limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

std::string V6Prefix(const in6_addr& address) {
    // A mapped IPv4 address is that IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&address)) {
        in_addr v4;
        std::memcpy(&v4, address.s6_addr + 12, 4);
        char text[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? text : "";
    }
    in6_addr prefix = address;
    std::memset(prefix.s6_addr + 8, 0, 8);
    char text[INET6_ADDRSTRLEN];
    if (inet_ntop(AF_INET6, &prefix, text, sizeof text) == nullptr) return "";
    return std::string(text) + "/64";
}

}  // namespace

std::string ClientKey(const sockaddr* address) {
    if (address == nullptr) return "";
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        char text[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr ? text : "";
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        return V6Prefix(v6.sin6_addr);
    }
    return "";
}

std::string ClientKeyFromText(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return "";
    std::string copy(text);
    in_addr v4;
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) {
        char out[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4, out, sizeof out) != nullptr ? out : "";
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return V6Prefix(v6);
    return "";
}

CRateLimiter::CRateLimiter(double rate, double burst, size_t maxKeys) : rate(rate), burst(burst), maxKeys(maxKeys) {}

void CRateLimiter::Forget(double now) {
    // A bucket that has refilled completely says nothing a new one would not.
    for (auto it = buckets.begin(); it != buckets.end();) {
        if (it->second.tokens + (now - it->second.last) * rate >= burst) {
            it = buckets.erase(it);
        } else {
            ++it;
        }
    }
}

bool CRateLimiter::Allow(const std::string& key, double now) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = buckets.find(key);
    if (it == buckets.end()) {
        if (buckets.size() >= maxKeys) {
            Forget(now);
            if (buckets.size() >= maxKeys) return true;
        }
        it = buckets.emplace(key, Bucket{burst, now}).first;
    }
    Bucket& bucket = it->second;
    if (now > bucket.last) {
        bucket.tokens = std::min(burst, bucket.tokens + (now - bucket.last) * rate);
        bucket.last = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

void CRateLimiter::Sweep(double now) {
    std::lock_guard<std::mutex> guard(lock);
    Forget(now);
}

size_t CRateLimiter::Remembered() {
    std::lock_guard<std::mutex> guard(lock);
    return buckets.size();
}

bool CConnectionCounter::Enter(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    return ++open[key] <= limit;
}

void CConnectionCounter::Leave(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = open.find(key);
    if (it == open.end()) return;
    if (--it->second <= 0) open.erase(it);
}
