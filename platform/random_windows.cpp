// Unpredictable bytes from Windows' own generator, for values an observer
// must not guess or see repeated (the OAuth nonce).
#include <windows.h>
#include <bcrypt.h>

#include <cstddef>

#include "platform/seams.h"

bool SystemRandomBytes(void* out, size_t size) {
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        const ULONG chunk = size > 0x10000000u ? 0x10000000u : ULONG(size);
        if (BCryptGenRandom(nullptr, bytes, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
        bytes += chunk;
        size -= chunk;
    }
    return true;
}
