#include "net/oauth.h"

#include <cstring>
#include <vector>

#include "core/settings.h"
#include "core/base64.h"
#include "net/hmac.h"
#include "net/percent.h"
#include "net/twitter_link.h"
#include "platform/seams.h"

namespace {

// Timestamps travel as signed decimals of their low 32 bits.
std::string Decimal32(int64_t value) {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
}

// A request parameter, name and value already percent-encoded (RFC 5849
// 3.6): whatever a value holds, it cannot add a parameter or end the query.
struct Parameter {
    std::string name;
    std::string value;
};

std::string Encoded(std::string_view text) { return PercentEncode(text, PercentKeep::Unreserved, PercentHex::Upper); }

// name=value pairs joined by "&": the query string, and (encoded once more)
// the last part of the signature base.
std::string Joined(const std::vector<Parameter>& parameters) {
    std::string out;
    for (const Parameter& p : parameters) {
        if (!out.empty()) out += '&';
        out += p.name;
        out += '=';
        out += p.value;
    }
    return out;
}

}  // namespace

AccessTokenRequest BuildAccessTokenRequest(std::string_view apiServer, std::string_view consumerKey,
                                           std::string_view requestToken,
                                           std::string_view consumerSecret,
                                           std::string_view requestTokenSecret,
                                           std::string_view verifier, int64_t timestamp,
                                           std::string_view nonce) {
    AccessTokenRequest request;

    request.signingKey = PercentEncode(consumerSecret);
    request.signingKey += '&';
    request.signingKey += PercentEncode(requestTokenSecret);

    std::string address(apiServer);
    address += "/oauth/access_token";

    // Built once, in the order the signature base wants (by name; the names
    // are unique); the query string is the same list.
    const std::vector<Parameter> parameters = {
        {"oauth_consumer_key", Encoded(consumerKey)},
        {"oauth_nonce", Encoded(nonce)},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", Decimal32(timestamp)},
        {"oauth_token", Encoded(requestToken)},
        {"oauth_verifier", Encoded(verifier)},
        {"oauth_version", "1.0"},
    };
    const std::string query = Joined(parameters);

    std::string& base = request.baseString;
    base = "GET&";
    base += Encoded(address);
    base += '&';
    base += Encoded(query);

    const clx::sha1 mac =
        HmacSha1(request.signingKey.data(), request.signingKey.size(), base.data(), base.size());
    request.signature = Encoded(Base64Encode(mac.digest, 20, BASE64_STANDARD));

    request.url = address + "?" + query + "&oauth_signature=" + request.signature;
    return request;
}

std::string MakeNonce() {
    unsigned char bytes[16];
    if (!SystemRandomBytes(bytes, sizeof bytes)) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string nonce;
    for (unsigned char b : bytes) {
        nonce += kHex[b >> 4];
        nonce += kHex[b & 15];
    }
    return nonce;
}

bool SignAccessTokenRequest(const char* consumerKey, const char* requestToken,
                            const char* consumerSecret, const char* requestTokenSecret, char* url,
                            size_t capacity) {
    if (capacity == 0) return false;
    url[0] = '\0';
    // Without a nonce nobody can be kept from replaying the request: refuse.
    const std::string nonce = MakeNonce();
    if (nonce.empty()) return false;
    const AccessTokenRequest request =
        BuildAccessTokenRequest(settings.twitterApiServer, consumerKey, requestToken, consumerSecret,
                                requestTokenSecret,
                                std::string_view(twitterLink.verifier,
                                                 strnlen(twitterLink.verifier, sizeof twitterLink.verifier)),
                                CalendarTimeSeconds(), nonce);
    if (request.url.size() + 1 > capacity) return false;
    std::memcpy(url, request.url.c_str(), request.url.size() + 1);
    return true;
}
