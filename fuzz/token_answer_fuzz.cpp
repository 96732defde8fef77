// Any answer from the token endpoint, terminated or not: the scan stays inside
// the answer and cuts out texts that lie in it, before its first zero byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "net/credential_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly size bytes, with no terminator after it.
    std::vector<char> answer(data, data + size);
    const TokenAnswer t = ScanTokenAnswer(answer.data(), answer.size());

    const size_t text = size == 0 ? 0 : strnlen(answer.data(), answer.size());
    const std::string_view whole(answer.data(), text);
    if (t.accessToken.size() > text || t.accessTokenSecret.size() > text) std::abort();
    if (!t.accessToken.empty()) {
        // The token ends at the first "&" and starts after the first "=" (or
        // at the start of the answer when there is none).
        const size_t equals = whole.find('='), amp = whole.find('&');
        const size_t start = equals == std::string_view::npos ? 0 : equals + 1;
        if (amp == std::string_view::npos || start >= amp) std::abort();
        if (whole.substr(start, amp - start) != t.accessToken) std::abort();
    }
    if (!t.accessTokenSecret.empty() && whole.find(t.accessTokenSecret) == std::string_view::npos) std::abort();
    return 0;
}
