#include "net/oauth.h"

#include <cstring>

#include "core/settings.h"
#include "net/base64.h"
#include "net/hmac.h"
#include "net/percent.h"
#include "net/twitter_link.h"
#include "platform/seams.h"

namespace {

// Timestamp and nonce travel as signed decimals of their low 32 bits.
std::string Decimal32(int64_t value) {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
}

}  // namespace

AccessTokenRequest BuildAccessTokenRequest(std::string_view apiServer, std::string_view consumerKey,
                                           std::string_view requestToken,
                                           std::string_view consumerSecret,
                                           std::string_view requestTokenSecret,
                                           std::string_view verifier, int64_t timestamp) {
    AccessTokenRequest request;
    const std::string stamp = Decimal32(timestamp);
    const std::string nonce = Decimal32(timestamp - 1);

    request.signingKey = PercentEncode(consumerSecret);
    request.signingKey += '&';
    request.signingKey += PercentEncode(requestTokenSecret);

    std::string address(apiServer);
    address += "/oauth/access_token";
    const std::string encodedAddress = UpperCaseEscapes(PercentEncode(address));

    // The parameters in sorted order; the values go in as they are, only the
    // separators are escaped.
    std::string& base = request.baseString;
    base = "GET&";
    base += encodedAddress;
    base += "&oauth_consumer_key%3D";
    base += consumerKey;
    base += "%26oauth_nonce%3D";
    base += nonce;
    base += "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D";
    base += stamp;
    base += "%26oauth_token%3D";
    base += requestToken;
    base += "%26oauth_verifier%3D";
    base += verifier;
    base += "%26oauth_version%3D1.0";

    const clx::sha1 mac =
        HmacSha1(request.signingKey.data(), request.signingKey.size(), base.data(), base.size());
    request.signature = UpperCaseEscapes(PercentEncode(Base64Encode(mac.digest, 20)));

    std::string& url = request.url;
    url = address;
    url += "?oauth_consumer_key=";
    url += consumerKey;
    url += "&oauth_signature_method=HMAC-SHA1&oauth_timestamp=";
    url += stamp;
    url += "&oauth_nonce=";
    url += nonce;
    url += "&oauth_version=1.0&oauth_signature=";
    url += request.signature;
    url += "&oauth_token=";
    url += requestToken;
    url += "&oauth_verifier=";
    url += verifier;
    return request;
}

bool SignAccessTokenRequest(const char* consumerKey, const char* requestToken,
                            const char* consumerSecret, const char* requestTokenSecret, char* url,
                            size_t capacity) {
    if (capacity == 0) return false;
    url[0] = '\0';
    const AccessTokenRequest request =
        BuildAccessTokenRequest(settings.twitterApiServer, consumerKey, requestToken, consumerSecret,
                                requestTokenSecret,
                                std::string_view(twitterLink.verifier,
                                                 strnlen(twitterLink.verifier, sizeof twitterLink.verifier)),
                                CalendarTimeSeconds());
    if (request.url.size() + 1 > capacity) return false;
    std::memcpy(url, request.url.c_str(), request.url.size() + 1);
    return true;
}
