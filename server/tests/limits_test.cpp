#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

#include "server/limits.h"

namespace {

TEST(RateLimiter, BurstThenOnePerSecondPerKey) {
    CRateLimiter limiter(1.0, 10.0);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Allow("a", 0.0)) << i;
    EXPECT_FALSE(limiter.Allow("a", 0.0));
    EXPECT_FALSE(limiter.Allow("a", 0.9));
    EXPECT_TRUE(limiter.Allow("b", 0.9));  // other keys have their own budget
    EXPECT_TRUE(limiter.Allow("a", 1.0));
    EXPECT_FALSE(limiter.Allow("a", 1.5));
    // A long pause refills only up to the burst.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Allow("a", 1000.0)) << i;
    EXPECT_FALSE(limiter.Allow("a", 1000.0));
    // A clock that goes backwards gives nothing back.
    EXPECT_FALSE(limiter.Allow("a", 10.0));
}

TEST(RateLimiter, ForgetsRefilledAddressesAndStaysBounded) {
    CRateLimiter limiter(1.0, 10.0, 100);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(limiter.Allow(std::to_string(i), 0.0));
    EXPECT_EQ(limiter.Remembered(), 100u);
    // "0" is heard from again, so "1" is now the one heard from longest ago.
    EXPECT_TRUE(limiter.Allow("0", 0.1));
    // The table is full and nothing has refilled: a new address is still
    // limited, taking the place of the quietest one.
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Allow("new", 0.5)) << i;
    EXPECT_FALSE(limiter.Allow("new", 0.5));
    EXPECT_EQ(limiter.Remembered(), 100u);
    // "1" was forgotten (a fresh burst); "0" and "2" were kept (spent).
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.Allow("1", 0.5)) << i;
    EXPECT_EQ(limiter.Remembered(), 100u);
    for (const char* kept : {"0", "new", "1"}) {
        int allowed = 0;
        while (limiter.Allow(kept, 0.5)) ++allowed;
        EXPECT_LE(allowed, 9) << kept;
    }
    limiter.Sweep(0.5);
    EXPECT_EQ(limiter.Remembered(), 100u);
    // Long after, every bucket is full again and says nothing.
    limiter.Sweep(20.0);
    EXPECT_EQ(limiter.Remembered(), 0u);
}

TEST(ClientKey, AddressesAndPrefixes) {
    struct Case {
        const char* text;
        const char* key;
    };
    const Case cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2:ffff::1", "2001:db8:1:2::/64"},
        {"::ffff:198.51.100.4", "198.51.100.4"},
        {"", ""},
        {"nginx", ""},
        {"1.2.3.4, 5.6.7.8", ""},
        {"203.0.113.7\r\nX: y", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ClientKeyFromText(c.text), c.key) << c.text;

    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.9", &v4.sin_addr);
    EXPECT_EQ(ClientKey(reinterpret_cast<sockaddr*>(&v4)), "127.0.0.9");
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "2001:db8::abcd", &v6.sin6_addr);
    EXPECT_EQ(ClientKey(reinterpret_cast<sockaddr*>(&v6)), "2001:db8::/64");
}

TEST(ConnectionCounter, CountsPerKeyUpToTheLimit) {
    CConnectionCounter counter(2);
    EXPECT_TRUE(counter.Enter("a"));
    EXPECT_TRUE(counter.Enter("a"));
    EXPECT_FALSE(counter.Enter("a"));
    EXPECT_TRUE(counter.Enter("b"));
    counter.Leave("a");
    EXPECT_FALSE(counter.Enter("a"));  // the refused one still counts until it leaves
    counter.Leave("a");
    counter.Leave("a");
    EXPECT_TRUE(counter.Enter("a"));
}

}  // namespace
