// Any answer from the token endpoint, terminated or not: the scan stays inside
// the answer, and what it returns is a whole name=value pair of the answer's
// text before its first zero byte, read by name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "net/credential_file.h"

namespace {

// True when "name=value" stands in the text as one whole pair: at the start or
// after an "&", and followed by an "&", a line end or the end of the text.
bool HoldsPair(std::string_view text, std::string_view name, std::string_view value) {
    const std::string pair = std::string(name) + "=" + std::string(value);
    for (size_t at = text.find(pair); at != std::string_view::npos; at = text.find(pair, at + 1)) {
        const bool startsPair = at == 0 || text[at - 1] == '&';
        const size_t after = at + pair.size();
        const bool endsPair =
            after == text.size() || text[after] == '&' || text[after] == '\r' || text[after] == '\n';
        if (startsPair && endsPair) return true;
    }
    return false;
}

bool Unreserved(std::string_view value) {
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, with no terminator after it.
    std::vector<char> answer(data, data + size);
    const TokenAnswer t = ScanTokenAnswer(answer.data(), answer.size());

    const size_t text = size == 0 ? 0 : strnlen(answer.data(), answer.size());
    const std::string_view whole(answer.data(), text);
    // Both or neither: half a credential is no credential.
    if (t.accessToken.empty() != t.accessTokenSecret.empty()) std::abort();
    if (t.accessToken.empty()) return 0;
    if (t.accessToken.size() > kCredentialFieldMax || t.accessTokenSecret.size() > kCredentialFieldMax) std::abort();
    if (!Unreserved(t.accessToken) || !Unreserved(t.accessTokenSecret)) std::abort();
    if (!HoldsPair(whole, "oauth_token", t.accessToken)) std::abort();
    if (!HoldsPair(whole, "oauth_token_secret", t.accessTokenSecret)) std::abort();
    return 0;
}
