/*
 * Turns peer addresses into the keys that per-client limits are counted under, and counts against
 * those keys. An IPv4 address, or an IPv4-mapped IPv6 one, is its own key, while other IPv6
 * addresses are collapsed to their /64. BindingBlock widens a key to /24 or /48, and AddressText
 * keeps the exact address. CRateLimiter is a token bucket per key that evicts the least recently
 * used key once full. CConnectionCounter tracks open connections per key.
 */
#include "server/limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace {

// Zeroes the low 8 bytes so every address in one /64 shares a key, e.g. 2001:db8:1:2:3:4:5:6
// becomes "2001:db8:1:2::/64".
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

// The memcpy into a typed struct reads the family-specific fields without aliasing a sockaddr
// pointer. Families other than IPv4 and IPv6 yield an empty string.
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

// Accepts a key with or without its "/64" suffix, since find returning npos keeps the whole
// string.
std::string BindingBlock(std::string_view clientKey) {
    std::string address(clientKey.substr(0, clientKey.find('/')));
    if (address.empty() || address.size() >= INET6_ADDRSTRLEN) return "";
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&v4.s_addr);
        bytes[3] = 0;
        char text[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? std::string(text) + "/24" : "";
    }
    in6_addr v6;
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return "";
    // Keeps the first 6 bytes, a /48.
    std::memset(v6.s6_addr + 6, 0, 10);
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(AF_INET6, &v6, text, sizeof text) != nullptr ? std::string(text) + "/48" : "";
}

// Unlike ClientKey, an IPv6 address keeps all 128 bits.
std::string AddressText(const sockaddr* address) {
    if (address == nullptr) return "";
    char text[INET6_ADDRSTRLEN];
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        return inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr ? text : "";
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            in_addr v4;
            std::memcpy(&v4, v6.sin6_addr.s6_addr + 12, 4);
            return inet_ntop(AF_INET, &v4, text, sizeof text) != nullptr ? text : "";
        }
        return inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr ? text : "";
    }
    return "";
}

std::string AddressFromText(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return "";
    std::string copy(text);
    char out[INET6_ADDRSTRLEN];
    in_addr v4;
    if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out) != nullptr ? out : "";
    in6_addr v6;
    if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return inet_ntop(AF_INET6, &v6, out, sizeof out) != nullptr ? out : "";
    return "";
}

CRateLimiter::CRateLimiter(double rate, double burst, size_t maxKeys) : rate(rate), burst(burst), maxKeys(maxKeys) {}

// Each key starts with a full burst. With rate 1 and burst 10, ten calls at one instant pass and
// the eleventh fails, and three seconds later three more pass.
bool CRateLimiter::Allow(const std::string& key, double now) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = buckets.find(key);
    Order::iterator bucket;
    if (it == buckets.end()) {
        if (buckets.size() >= maxKeys && !order.empty()) {
            // The address heard from longest ago makes room; it starts afresh
            // (with a full burst) if it comes back.
            buckets.erase(order.front().key);
            order.pop_front();
        }
        order.push_back(Bucket{key, burst, now});
        bucket = std::prev(order.end());
        buckets.emplace(key, bucket);
    } else {
        bucket = it->second;
        // Moving the bucket to the back keeps the front as the key heard from longest ago.
        order.splice(order.end(), order, bucket);
    }
    // A clock reading earlier than the last one adds nothing but does not subtract either.
    if (now > bucket->last) {
        bucket->tokens = std::min(burst, bucket->tokens + (now - bucket->last) * rate);
        bucket->last = now;
    }
    if (bucket->tokens < 1.0) return false;
    bucket->tokens -= 1.0;
    return true;
}

void CRateLimiter::Sweep(double now) {
    std::lock_guard<std::mutex> guard(lock);
    // A bucket that has refilled completely says nothing a new one would not.
    for (auto it = order.begin(); it != order.end();) {
        // Uses the refill Allow would compute, without storing it.
        if (it->tokens + (now - it->last) * rate >= burst) {
            buckets.erase(it->key);
            it = order.erase(it);
        } else {
            ++it;
        }
    }
}

size_t CRateLimiter::Remembered() {
    std::lock_guard<std::mutex> guard(lock);
    return buckets.size();
}

bool CConnectionCounter::Enter(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    // The count rises even when this returns false, so every Enter needs a matching Leave.
    return ++open[key] <= limit;
}

void CConnectionCounter::Leave(const std::string& key) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = open.find(key);
    if (it == open.end()) return;
    if (--it->second <= 0) open.erase(it);
}
