// Unpredictable bytes from the kernel, for values an observer must not guess
// or see repeated (the OAuth nonce).
#include <sys/random.h>

#include <cerrno>
#include <cstddef>

#include "platform/seams.h"

bool SystemRandomBytes(void* out, size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    size_t filled = 0;
    while (filled < size) {
        const ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<size_t>(got);
    }
    return true;
}
