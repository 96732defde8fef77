// No signing library in this build (its dependencies have none yet): the
// game makes no key and plays every game unranked.
#include "platform/signing.h"

bool SigningAvailable() { return false; }

bool SigningKeyFromSeed(const uint8_t*, uint8_t*, uint8_t*) { return false; }

void SignDetached(const uint8_t*, const uint8_t*, size_t, uint8_t signature[kSignatureBytes]) {
    for (size_t k = 0; k < kSignatureBytes; ++k) signature[k] = 0;
}

void WipeSecret(void* bytes, size_t size) {
    volatile unsigned char* at = static_cast<volatile unsigned char*>(bytes);
    while (size-- > 0) *at++ = 0;
}
