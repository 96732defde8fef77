// The signed OAuth 1.0 access-token request (HMAC-SHA1, every parameter in
// the query string of a GET).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct AccessTokenRequest {
    std::string signingKey;   // consumer secret & token secret, lower-case escapes
    std::string baseString;   // what the signature covers
    std::string signature;    // Base64 digest, percent-encoded with upper-case escapes
    std::string url;          // the address to fetch
};

// Builds the request for the given clock reading (seconds since 1970) and
// nonce. The API server is a base address with its scheme, e.g.
// "https://api.twitter.com". Every value is percent-encoded in both the
// signature base and the address.
AccessTokenRequest BuildAccessTokenRequest(std::string_view apiServer, std::string_view consumerKey,
                                           std::string_view requestToken,
                                           std::string_view consumerSecret,
                                           std::string_view requestTokenSecret,
                                           std::string_view verifier, int64_t timestamp,
                                           std::string_view nonce);

// A fresh nonce: 16 random bytes in hex, so two attempts never share one.
// Empty when the system gave no random bytes.
std::string MakeNonce();

// The request as the link sends it: server from the TwitterApiServer setting,
// verifier from the link state, time from the calendar clock, a fresh nonce. Fills url
// (capacity bytes, terminated). False, with url empty, when the address would
// not fit: a cut address would only be refused by the server.
bool SignAccessTokenRequest(const char* consumerKey, const char* requestToken,
                            const char* consumerSecret, const char* requestTokenSecret, char* url,
                            size_t capacity);
