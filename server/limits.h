// Per-address limits: a token bucket for registrations and a count of open
// connections. Both forget addresses that have gone quiet, so an attacker
// with many addresses costs bounded memory.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

struct sockaddr;

// The key an address is limited under: IPv4 as is, IPv6 by its /64 (one
// subscriber usually holds a whole /64). Empty for other families.
std::string ClientKey(const sockaddr* address);
// The same for an address in text form (from a trusted proxy's header);
// empty when it is not an IP address.
std::string ClientKeyFromText(std::string_view text);

// The block a client key belongs to, as name bindings are budgeted: IPv4 by
// its /24 ("203.0.113.0/24"), IPv6 by its /48 ("2001:db8:7::/48"). Empty when
// the key is not an address.
std::string BindingBlock(std::string_view clientKey);

// The whole address, for the log: IPv4 dotted, IPv6 compressed (a mapped
// IPv4 address as IPv4). Empty when it is not an IP address.
std::string AddressText(const sockaddr* address);
std::string AddressFromText(std::string_view text);

class CRateLimiter {
public:
    // rate tokens per second, at most burst saved up; at most maxKeys
    // addresses are remembered: a new one beyond that takes the place of the
    // address heard from longest ago (at constant cost), so no address ever
    // goes unchecked.
    CRateLimiter(double rate, double burst, size_t maxKeys = 100000);

    // Takes one token for key at time now (seconds, monotonic).
    bool Allow(const std::string& key, double now);
    size_t Remembered();
    // Forgets the addresses whose bucket has filled up again.
    void Sweep(double now);

private:
    struct Bucket {
        std::string key;
        double tokens;
        double last;
    };
    using Order = std::list<Bucket>;  // least recently heard from first

    std::mutex lock;
    double rate;
    double burst;
    size_t maxKeys;
    Order order;
    std::unordered_map<std::string, Order::iterator> buckets;
};

class CConnectionCounter {
public:
    explicit CConnectionCounter(int limit) : limit(limit) {}
    // Counts one more connection for key; false when that is over the limit
    // (it is counted all the same and must be Left like any other).
    bool Enter(const std::string& key);
    void Leave(const std::string& key);

private:
    std::mutex lock;
    int limit;
    std::unordered_map<std::string, int> open;
};
