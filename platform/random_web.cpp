// Unpredictable bytes in the browser: getentropy is the page's
// crypto.getRandomValues, which takes at most 256 bytes a call.
#include <unistd.h>

#include <algorithm>
#include <cstddef>

#include "platform/seams.h"

bool SystemRandomBytes(void* out, size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    for (size_t filled = 0; filled < size;) {
        const size_t part = std::min<size_t>(size - filled, 256);
        if (getentropy(bytes + filled, part) != 0) return false;
        filled += part;
    }
    return true;
}
