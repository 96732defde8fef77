/*
 * Tests the building and signing of the OAuth access-token request. BuildAccessTokenRequest takes
 * the server, consumer and request credentials, a verifier, a clock reading and a nonce. It
 * returns the signing key, base string, signature and final URL. SignAccessTokenRequest takes the
 * server from settings, the time from the calendar clock and the verifier from twitterLink, and
 * writes the URL into a caller's buffer. Fixed inputs pin exact strings. When python3-oauthlib is
 * installed, it rebuilds the base string from the URL alone and verifies the signature as an
 * independent check.
 */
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
const char kConsumerSecret[] = "L8zk9LMpTi1stCGSHbIqzPZ1vUAPo3kJQ47MWnvSt";
const char kRequestToken[] = "NPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1";
const char kRequestSecret[] = "veEUpWEa1etFdz5c6g2SGVHHhjcVIsUJ6TnG0TyOV";
const char kVerifier[] = "uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY";
// A fixed clock and nonce make the base string and signature reproducible.
const int64_t kTime = 1318467427;
const char kNonce[] = "1318467426";

TEST(AccessTokenRequest, FixedRequestHasTheExactBaseStringKeyAndUrl) {
    const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                           kRequestSecret, kVerifier, kTime, kNonce);
    // The signing key is the consumer secret, "&", then the request secret; these plain values
    // need no escaping.
    EXPECT_EQ(r.signingKey, std::string(kConsumerSecret) + "&" + kRequestSecret);
    // The base string is the method, the encoded address, and the parameters sorted by name joined
    // by "&", each part escaped again. oauth_signature is not part of it.
    EXPECT_EQ(r.baseString,
              "GET&https%3A%2F%2Fapi.twitter.com%2Foauth%2Faccess_token&"
              "oauth_consumer_key%3DcChZNFj6T5R0TigYB9yd1w%26oauth_nonce%3D1318467426"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1318467427"
              "%26oauth_token%3DNPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1"
              "%26oauth_verifier%3Duw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY%26oauth_version%3D1.0");
    // The URL carries the same sorted parameters, escaped once, with the signature appended last.
    EXPECT_EQ(r.url,
              "https://api.twitter.com/oauth/access_token?oauth_consumer_key=cChZNFj6T5R0TigYB9yd1w"
              "&oauth_nonce=1318467426&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1318467427"
              "&oauth_token=NPjffvd4dR0X8lFaep8xWxpW3ipqsOozKDDbR3ljUd1"
              "&oauth_verifier=uw7NjWHT6OJ1MpJOXsHfNxoAhPKpgI8BlYDhxEjIBY&oauth_version=1.0"
              "&oauth_signature=" + r.signature);
}

// python3-oauthlib parses the URL on its own, derives the base string and
// checks the signature with the two secrets.
void ExpectOauthlibAccepts(const AccessTokenRequest& r, const std::string& consumerSecret,
                           const std::string& tokenSecret) {
    // Within this helper, an ASSERT failure returns from the helper only; the calling test goes
    // on. The script must print exactly two lines: its base string and "valid".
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
                                                  kRequestSecret, kVerifier, kTime, kNonce),
                          kConsumerSecret, kRequestSecret);
    // A plain-http test server on a port: the port is part of the signed address.
    ExpectOauthlibAccepts(BuildAccessTokenRequest("http://127.0.0.1:8417", kConsumerKey, kRequestToken,
                                                  kConsumerSecret, kRequestSecret, "1234567", kTime, kNonce),
                          kConsumerSecret, kRequestSecret);
}

TEST(AccessTokenRequest, OauthlibAcceptsRandomRequests) {
    if (!PythonHas("oauthlib")) GTEST_SKIP() << "python3-oauthlib is not installed for " << kDebianPython;
    // A fixed seed makes every run build the same six requests.
    std::mt19937 rng(7);
    // The string holds 64 characters, matching the 0 to 63 index range below.
    const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    auto word = [&](int minLength, int maxLength) {
        std::string w(std::uniform_int_distribution<int>(minLength, maxLength)(rng), 'x');
        for (char& c : w) c = kChars[std::uniform_int_distribution<int>(0, 63)(rng)];
        return w;
    };
    for (int i = 0; i < 6; ++i) {
        // The token secret may be empty, which checks a signing key whose second half is empty.
        const std::string secret = word(40, 40), tokenSecret = word(0, 45);
        // The range passes 2^31, so some timestamps hit the signed 32-bit wrap shown in the next
        // test.
        const int64_t t = std::uniform_int_distribution<int64_t>(1, 4000000000LL)(rng);
        SCOPED_TRACE(i);
        ExpectOauthlibAccepts(BuildAccessTokenRequest(kServer, word(22, 22), word(1, 60), secret,
                                                      tokenSecret, word(1, 16), t, word(1, 32)),
                              secret, tokenSecret);
    }
}

TEST(AccessTokenRequest, TimestampIsTheClockAndTheNonceIsGivenWhole) {
    struct Case {
        int64_t time;
        const char* stamp;
    };
    // Worked cases: 0x80000000 keeps low bits 0x80000000, which read as signed is -2147483648.
    // 0x100000005 keeps low bits 5.
    const Case cases[] = {
        {kTime, "1318467427"},
        {1, "1"},
        {0, "0"},
        // Past 2038 the low 32 bits are written as a signed number.
        {0x80000000LL, "-2147483648"},
        {0x100000005LL, "5"},
    };
    for (const auto& c : cases) {
        const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                               kRequestSecret, kVerifier, c.time, "0f1e2d3c");
        EXPECT_EQ(QueryValue(r.url, "oauth_timestamp"), c.stamp);
        EXPECT_EQ(QueryValue(r.url, "oauth_nonce"), "0f1e2d3c");
        // The "%26" after the stamp shows the value ends there and carries no extra digits.
        EXPECT_NE(r.baseString.find(std::string("oauth_timestamp%3D") + c.stamp + "%26"), std::string::npos);
        EXPECT_NE(r.baseString.find("oauth_nonce%3D0f1e2d3c%26"), std::string::npos);
    }
}

// Values holding "&", "=", "#" or spaces must stay one value: encoded in the
// address and (once more) in the signature base, as RFC 5849 says, so no
// second token can be slipped in and nothing cuts the address short.
TEST(AccessTokenRequest, EveryValueIsEncodedInTheBaseAndTheAddress) {
    // If left unescaped, the verifier "1&oauth_token=Z" would add a second oauth_token to the
    // query, and "#" would cut the address at a fragment.
    const auto r = BuildAccessTokenRequest(kServer, "key#1", "tok en", kConsumerSecret, kRequestSecret,
                                           "1&oauth_token=Z", kTime, kNonce);
    EXPECT_EQ(r.url.find('#'), std::string::npos) << r.url;
    EXPECT_EQ(r.url.find(' '), std::string::npos) << r.url;
    EXPECT_EQ(QueryValue(r.url, "oauth_token"), "tok%20en") << "one token only, the request's";
    EXPECT_EQ(QueryValue(r.url, "oauth_verifier"), "1%26oauth_token%3DZ");
    EXPECT_EQ(QueryValue(r.url, "oauth_consumer_key"), "key%231");
    // A space escapes once to %20 in the URL and again to %2520 in the base string.
    EXPECT_NE(r.baseString.find("oauth_token%3Dtok%2520en%26"), std::string::npos) << r.baseString;
    EXPECT_NE(r.baseString.find("oauth_verifier%3D1%2526oauth_token%253DZ%26"), std::string::npos)
        << r.baseString;
    // The external check runs only when the module is present; the string checks above run
    // regardless.
    if (PythonHas("oauthlib")) ExpectOauthlibAccepts(r, kConsumerSecret, kRequestSecret);
}

// The nonce must never repeat, even for two attempts in one second.
TEST(AccessTokenRequest, NoncesAreRandomAndFresh) {
    // Nonces are 32 lowercase hex characters and differ from call to call and from a clock-based
    // stamp.
    const std::string a = MakeNonce(), b = MakeNonce();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::to_string(kTime - 1));
}

TEST(AccessTokenRequest, SignatureEscapesAreUpperCase) {
    // Look for clock readings whose digest in Base64 holds a "+" and a "/".
    bool sawPlus = false, sawSlash = false;
    // Scans up to 400 clock readings and stops once both "+" and "/" have shown up in some
    // signature.
    for (int64_t t = kTime; t < kTime + 400 && !(sawPlus && sawSlash); ++t) {
        const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                               kRequestSecret, kVerifier, t, kNonce);
        const std::string sig = QueryValue(r.url, "oauth_signature");
        ASSERT_EQ(sig, r.signature);
        ASSERT_GE(sig.size(), 3u);
        // A 20-byte HMAC-SHA1 digest is 28 Base64 characters ending in one "=", which must appear
        // as %3D.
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
                                           kVerifier, kTime, kNonce);
    // The signing key uses lowercase escapes, unlike the signature: "+" becomes %2b, "/" becomes
    // %2f and a space becomes %20.
    EXPECT_EQ(r.signingKey, "se%2bcr%2fet&to%20ken");
}

TEST(AccessTokenRequest, AddressInTheBaseStringIsEncodedUpperCase) {
    const auto r = BuildAccessTokenRequest("http://127.0.0.1:8417", kConsumerKey, kRequestToken,
                                           kConsumerSecret, kRequestSecret, kVerifier, kTime, kNonce);
    // rfind with position 0 equal to 0 means the string starts with the given prefix.
    EXPECT_EQ(r.baseString.rfind("GET&http%3A%2F%2F127.0.0.1%3A8417%2Foauth%2Faccess_token&", 0), 0u)
        << r.baseString;
    EXPECT_EQ(r.url.rfind("http://127.0.0.1:8417/oauth/access_token?", 0), 0u);
}

TEST(AccessTokenRequest, SixteenCharacterVerifierIsCarriedWhole) {
    const char verifier[] = "0123456789abcdef";
    const auto r = BuildAccessTokenRequest(kServer, kConsumerKey, kRequestToken, kConsumerSecret,
                                           kRequestSecret, verifier, kTime, kNonce);
    EXPECT_EQ(QueryValue(r.url, "oauth_verifier"), verifier);
    EXPECT_NE(r.baseString.find("%26oauth_verifier%3D0123456789abcdef%26oauth_version%3D1.0"),
              std::string::npos);
}

class SignAccessTokenRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedServer = settings.twitterApiServer;
        // A fixed clock lets the URL be rebuilt below with the same timestamp.
        SetCalendarClock([] { return kTime; });
        std::memset(&twitterLink, 0, sizeof twitterLink);
        // SignAccessTokenRequest reads its verifier from twitterLink.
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
    // The nonce is random, so the test reads it back from the URL and rebuilds the expected
    // request with it.
    const std::string nonce = QueryValue(url, "oauth_nonce");
    const auto expected = BuildAccessTokenRequest("http://127.0.0.1:9", kConsumerKey, kRequestToken,
                                                  kConsumerSecret, kRequestSecret, "1234567", kTime, nonce);
    EXPECT_EQ(std::string(url), expected.url);
    // A second attempt in the same second signs with another nonce.
    char again[1024];
    ASSERT_TRUE(SignAccessTokenRequest(kConsumerKey, kRequestToken, kConsumerSecret, kRequestSecret, again,
                                       sizeof again));
    EXPECT_NE(QueryValue(again, "oauth_nonce"), nonce);
}

TEST_F(SignAccessTokenRequestTest, RefusesAnAddressThatWouldNotFit) {
    // A 900-character token makes the URL longer than the 1024-byte buffer.
    const std::string longToken(900, 't');
    char url[1024];
    // Filling the buffer with 'x' shows which bytes the failed call wrote.
    std::memset(url, 'x', sizeof url);
    EXPECT_FALSE(SignAccessTokenRequest(kConsumerKey, longToken.c_str(), kConsumerSecret, kRequestSecret,
                                        url, sizeof url));
    EXPECT_EQ(url[0], '\0');
    EXPECT_EQ(url[1], 'x') << "nothing written past the terminator";
}

}  // namespace
