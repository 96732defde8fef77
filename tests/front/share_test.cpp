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
    EXPECT_EQ(ShareAddress(0, 0, 1234, "http://127.0.0.1:8417"),
              std::string("http://twitter.com/home?status=") + FIRST_EXAMPLE_STATUS +
                  "http%3A%2F%2F127%2E0%2E0%2E1%3A8417%2Fproduct%2Fqz41%2F%20%23qz41");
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
