// The share address and where it goes.
#include <gtest/gtest.h>

#include <string>

#include "front/gameover.h"

namespace {

constexpr const char* FIRST_EXAMPLE_STATUS =
    "%E3%80%90KORVAMOSS%E3%80%91Standard%E3%83%A2%E3%83%BC%E3%83%89%EF%BC%9A"
    "Ivo%E3%81%A1%E3%82%83%E3%82%93%E3%81%A71234"
    "%E7%82%B9%E7%8D%B2%E5%BE%97%E3%81%97%E3%81%9F%EF%BC%81%20";

TEST(ShareAddress, FirstExampleByteForByte) {
    EXPECT_EQ(ShareAddress(0, 0, 1234, "http://203.0.113.9:8417"),
              std::string("http://twitter.com/home?status=") + FIRST_EXAMPLE_STATUS +
                  "http%3A%2F%2F203%2E0%2E113%2E9%3A8417%2Fproduct%2Fqz41%2F%20%23qz41");
}

// A link nobody else can open (no server, this computer, a home or office
// network) is left out: the post is the text and the hashtag.
TEST(ShareAddress, NoLinkToAServerOthersCannotReach) {
    const std::string bare = std::string("http://twitter.com/home?status=") + FIRST_EXAMPLE_STATUS + "%23qz41";
    for (const char* server : {"", "http://127.0.0.1:8417", "http://localhost:8417", "http://192.168.1.20"})
        EXPECT_EQ(ShareAddress(0, 0, 1234, server), bare) << server;
    EXPECT_EQ(ShareAddress(0, 0, 1234, "https://scores.example.org/base"),
              std::string("http://twitter.com/home?status=") + FIRST_EXAMPLE_STATUS +
                  "https%3A%2F%2Fscores%2Eexample%2Eorg%2Fproduct%2Fqz41%2F%20%23qz41")
        << "an https server's page is linked with https";
}

TEST(ShareableServer, OnlyServersOthersCanReach) {
    struct Case {
        const char* address;
        bool shareable;
    } cases[] = {
        {"", false},
        {"http://", false},
        {"http://127.0.0.1:8417", false},
        {"http://127.8.9.10", false},
        {"http://127.1", false},             // short forms a resolver still reads as loopback
        {"http://2130706433/", false},
        {"http://0x7f.0.0.1", false},
        {"http://0177.0.0.1", false},
        {"http://0.0.0.0:8417", false},
        {"http://10.1.2.3", false},
        {"http://172.16.0.1", false},
        {"http://172.31.255.255", false},
        {"http://172.32.0.1", true},
        {"http://172.15.255.255", true},
        {"http://192.168.0.7:80", false},
        {"http://169.254.1.1", false},
        {"http://100.64.0.1", false},
        {"http://100.128.0.1", true},
        {"http://224.0.0.1", false},
        {"http://203.0.113.9:8417", true},
        {"http://8.8.8.8", true},
        {"http://user:pw@10.0.0.1", false},
        {"http://10.0.0.1@example.com", true},  // the host is after the credentials
        {"http://[::1]:8417", false},
        {"http://[::]/", false},
        {"http://[0:0:0:0:0:0:0:1]", false},
        {"http://[::ffff:127.0.0.1]", false},
        {"http://[::ffff:192.168.0.1]:80", false},
        {"http://[::ffff:8.8.8.8]", true},
        {"http://[fd12:3456::1]", false},
        {"http://[fe80::1%25eth0]:8417", false},
        {"http://[ff02::1]", false},
        {"http://[2001:db8:1::7]:8417", true},
        {"http://[2001:db8::7::1]", false},  // not an address at all
        {"http://localhost:8417", false},
        {"http://LOCALHOST.", false},
        {"http://game.localhost", false},
        {"http://ranking", false},           // one label: looked up on the local network only
        {"http://nas.local:8417", false},
        {"http://box.home.arpa", false},
        {"http://srv.internal", false},
        {"http://pi.lan", false},
        {"https://scores.example.org", true},
        {"http://ranking.korvamoss.net:8080/base", true},
        {"http://127.0.0.1.example.net", true},  // a name, not an address
    };
    for (const Case& c : cases) EXPECT_EQ(ShareableServer(c.address), c.shareable) << c.address;
}

TEST(ShareAddress, RespectPellarAndZero) {
    EXPECT_EQ(ShareAddress(1, 1, 0, "http://ranking.example.com"),
              "http://twitter.com/home?status=%E3%80%90KORVAMOSS%E3%80%91"
              "Respect%E3%83%A2%E3%83%BC%E3%83%89%EF%BC%9A"
              "Pellar%E3%81%A1%E3%82%83%E3%82%93%E3%81%A70"
              "%E7%82%B9%E7%8D%B2%E5%BE%97%E3%81%97%E3%81%9F%EF%BC%81%20"
              "http%3A%2F%2Franking%2Eexample%2Ecom%2Fproduct%2Fqz41%2F%20%23qz41");
}

TEST(ShareAddress, IsPlainAsciiWithoutSpaces) {
    const std::string url = ShareAddress(1, 0, 9876543, "http://host-a_b.example:80/base");
    for (unsigned char c : url) {
        EXPECT_GT(c, ' ');
        EXPECT_LT(c, 0x7F);
    }
    EXPECT_NE(url.find("%E3%81%A79876543%E7"), std::string::npos);
    EXPECT_NE(url.find("http%3A%2F%2Fhost%2Da%5Fb%2Eexample%3A80%2Fproduct"), std::string::npos);
}

TEST(HostOfAddress, KeepsHostAndPortOnly) {
    struct Case {
        const char* address;
        const char* host;
    } cases[] = {
        {"http://127.0.0.1:8417", "127.0.0.1:8417"},
        {"http://example.com/", "example.com"},
        {"https://example.com/ranking/base", "example.com"},
        {"http://user:secret@example.com:8080/x", "example.com:8080"},
        {"http://a@b:pw@example.com", "example.com"},
        {"http://example.com?q=1", "example.com"},
        {"example.com", "example.com"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HostOfAddress(c.address), c.host) << c.address;
}

TEST(ShareAddress, NeverCarriesCredentialsOfTheServerAddress) {
    const std::string url = ShareAddress(0, 0, 1, "http://admin:hunter2@example.com");
    EXPECT_EQ(url.find("hunter2"), std::string::npos);
    EXPECT_EQ(url.find("admin"), std::string::npos);
    EXPECT_NE(url.find("http%3A%2F%2Fexample%2Ecom%2Fproduct"), std::string::npos);
}

}  // namespace
