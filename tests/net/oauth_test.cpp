#include "net/oauth.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/settings.h"
#include "net/twitter_link.h"
#include "platform/seams.h"
#include "tests/net/reference.h"

namespace {

using namespace net_test;

const char kServer[] = "https://api.twitter.com";
const char kConsumerKey[] = "cChZNFj6T5R0TigYB9yd1w";
const char kConsumerSecret[] = "L8qq9PZyRg6ieKGEKhZolGC0vJWLw8iEJ88DRdyOg";
const char kRequestToken[] = "NPcudxy0yU5T3tBzho7iCotZ3cnetKwcTIRlX0iwRl0";
const char kRequestSecret[] = "veNRnAWe6inFuo8o2u8SLLZLjolYDmDP7SzL0YfYI";
const char kVerifier[] = "uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY";
const int64_t kTime = 1318467427;

TEST(AccessTokenRequest, FixedRequestHasTheExactBaseStringKeyAndUrl) {
    const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                           kRequestSecret, kVerifier, kTime);
    EXPECT_EQ(r.signingKey, std::string(kConsumerSecret) + "&" + kRequestSecret);
    EXPECT_EQ(r.baseString,
              "GET&https%3A%2F%2Fapi.twitter.com%2Foauth%2Faccess_token&"
              "oauth_consumer_key%3DcChZNFj6T5R0TigYB9yd1w%26oauth_nonce%3D1318467426"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318467427"
              "%26oauth_token%3DNPcudxy0yU5T3tBzho7iCotZ3cnetKwcTIRlX0iwRl0"
              "%26oauth_verifier%3Duw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY%26oauth_version%3D1.0");
    EXPECT_EQ(r.url,
              "https://api.twitter.com/oauth/access_token?oauth_consumer_key=cChZNFj6T5R0TigYB9yd1w"
              "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1318467427&oauth_nonce=1318467426"
              "&oauth_version=1.0&oauth_signature=" + r.signature +
              "&oauth_token=NPcudxy0yU5T3tBzho7iCotZ3cnetKwcTIRlX0iwRl0"
              "&oauth_verifier=uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY");
}

// python3-oauthlib parses the URL on its own, derives the base string and
// checks the signature with the two secrets.
void ExpectOauthlibAccepts(const AccessTokenRequest& r, const std::string& consumerSecret,
                           const std::string& tokenSecret) {
    int status = 0;
    const auto lines = RunLines(std::string(kDebianPython) + " " + ShellQuote(ScriptPath("oauth_reference.py")) +
                                    " " + ShellQuote(r.url) + " " + ShellQuote(consumerSecret) + " " +
                                    ShellQuote(tokenSecret),
                                &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], r.baseString);
    EXPECT_EQ(lines[1], "valid") << r.url;
}

TEST(AccessTokenRequest, OauthlibAcceptsTheSignature) {
    if (!PythonHas("oauthlib")) GTEST_SKIP() << "python3-oauthlib is not installed for " << kDebianPython;
    ExpectOauthlibAccepts(BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                                  kRequestSecret, kVerifier, kTime),
                          kConsumerSecret, kRequestSecret);
    // A plain-http test server on a port: the port is part of the signed address.
    ExpectOauthlibAccepts(BuildAccessTokenRequest("http://127.0.0.1:8417", kConsumerKey, kRequestToken,
                                                  kConsumerSecret, kRequestSecret, "1234567", kTime),
                          kConsumerSecret, kRequestSecret);
}

TEST(AccessTokenRequest, OauthlibAcceptsRandomRequests) {
    if (!PythonHas("oauthlib")) GTEST_SKIP() << "python3-oauthlib is not installed for " << kDebianPython;
    std::mt19937 rng(7);
    const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    auto word = [&](int minLength, int maxLength) {
        std::string w(std::uniform_int_distribution<int>(minLength, maxLength)(rng), 'x');
        for (char& c : w) c = kChars[std::uniform_int_distribution<int>(0, 63)(rng)];
        return w;
    };
    for (int i = 0; i < 6; ++i) {
        const std::string secret = word(40, 40), tokenSecret = word(0, 45);
        const int64_t t = std::uniform_int_distribution<int64_t>(1, 4000000000LL)(rng);
        SCOPED_TRACE(i);
        ExpectOauthlibAccepts(BuildAccessTokenRequest(kServer, word(22, 22), word(1, 60), secret,
                                                      tokenSecret, word(1, 16), t),
                              secret, tokenSecret);
    }
}

TEST(AccessTokenRequest, TimestampAndNonceAreTheClockAndOneLess) {
    struct Case {
        int64_t time;
        const char* stamp;
        const char* nonce;
    };
    const Case cases[] = {
        {kTime, "1318467427", "1318467426"},
        {1, "1", "0"},
        {0, "0", "-1"},
        // Past 2038 the low 32 bits are written as a signed number.
        {0x80000000LL, "-2147483648", "2147483647"},
        {0x100000005LL, "5", "4"},
    };
    for (const auto& c : cases) {
        const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                               kRequestSecret, kVerifier, c.time);
        EXPECT_EQ(QueryValue(r.url, "oauth_timestamp"), c.stamp);
        EXPECT_EQ(QueryValue(r.url, "oauth_nonce"), c.nonce);
        EXPECT_NE(r.baseString.find(std::string("oauth_timestamp%3D") + c.stamp + "%26"), std::string::npos);
        EXPECT_NE(r.baseString.find(std::string("oauth_nonce%3D") + c.nonce + "%26"), std::string::npos);
    }
}

TEST(AccessTokenRequest, SignatureEscapesAreUpperCase) {
    // Look for clock readings whose digest in Base64 holds a "+" and a "/".
    bool sawPlus = false, sawSlash = false;
    for (int64_t t = kTime; t < kTime + 400 && !(sawPlus && sawSlash); ++t) {
        const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                               kRequestSecret, kVerifier, t);
        const std::string sig = QueryValue(r.url, "oauth_signature");
        ASSERT_EQ(sig, r.signature);
        ASSERT_GE(sig.size(), 3u);
        EXPECT_EQ(sig.substr(sig.size() - 3), "%3D");
        EXPECT_EQ(sig.find_first_of("+/="), std::string::npos) << sig;
        EXPECT_EQ(sig.find("%2b"), std::string::npos);
        EXPECT_EQ(sig.find("%2f"), std::string::npos);
        sawPlus = sawPlus || sig.find("%2B") != std::string::npos;
        sawSlash = sawSlash || sig.find("%2F") != std::string::npos;
    }
    EXPECT_TRUE(sawPlus);
    EXPECT_TRUE(sawSlash);
}

TEST(AccessTokenRequest, SigningKeyKeepsLowerCaseEscapes) {
    const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, "se+cr/et", "to ken",
                                           kVerifier, kTime);
    EXPECT_EQ(r.signingKey, "se%2bcr%2fet&to%20ken");
}

TEST(AccessTokenRequest, AddressInTheBaseStringIsEncodedUpperCase) {
    const auto r = BuildAccessTokenRequest("http://127.0.0.1:8417", kConsumerKey, kRequestToken,
                                           kConsumerSecret, kRequestSecret, kVerifier, kTime);
    EXPECT_EQ(r.baseString.rfind("GET&http%3A%2F%2F127.0.0.1%3A8417%2Foauth%2Faccess_token&", 0), 0u)
        << r.baseString;
    EXPECT_EQ(r.url.rfind("http://127.0.0.1:8417/oauth/access_token?", 0), 0u);
}

TEST(AccessTokenRequest, SixteenCharacterVerifierIsCarriedWhole) {
    const char verifier[] = "0123456789abcdef";
    const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                           kRequestSecret, verifier, kTime);
    EXPECT_EQ(QueryValue(r.url, "oauth_verifier"), verifier);
    EXPECT_NE(r.baseString.find("%26oauth_verifier%3D0123456789abcdef%26oauth_version%3D1.0"),
              std::string::npos);
}

class SignAccessTokenRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedServer = settings.twitterApiServer;
        SetCalendarClock([] { return kTime; });
        std::memset(&twitterLink, 0, sizeof twitterLink);
        std::strcpy(twitterLink.verifier, "1234567");
    }
    void TearDown() override {
        SetCalendarClock(nullptr);
        settings.twitterApiServer = savedServer;
        std::memset(&twitterLink, 0, sizeof twitterLink);
    }
    std::string savedServer;
};

TEST_F(SignAccessTokenRequestTest, UsesTheSettingTheClockAndTheLinkVerifier) {
    settings.twitterApiServer = "http://127.0.0.1:9";
    char url[1024];
    ASSERT_TRUE(SignAccessTokenRequest(kConsumerKey, kRequestToken, kConsumerSecret, kRequestSecret, url,
                                       sizeof url));
    const auto expected = BuildAccessTokenRequest("http://127.0.0.1:9", kConsumerKey, kRequestToken,
                                                  kConsumerSecret, kRequestSecret, "1234567", kTime);
    EXPECT_EQ(std::string(url), expected.url);
}

TEST_F(SignAccessTokenRequestTest, RefusesAnAddressThatWouldNotFit) {
    const std::string longToken(900, 't');
    char url[1024];
    std::memset(url, 'x', sizeof url);
    EXPECT_FALSE(SignAccessTokenRequest(kConsumerKey, longToken.c_str(), kConsumerSecret, kRequestSecret,
                                        url, sizeof url));
    EXPECT_EQ(url[0], '\0');
    EXPECT_EQ(url[1], 'x') << "nothing written past the terminator";
}

}  // namespace
