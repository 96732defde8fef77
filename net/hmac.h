// HMAC over SHA-1 (RFC 2104, 64-byte block): the signature of the
// access-token request.
#pragma once

#include <cstddef>

#include "net/sha1.h"

// Returns a finished hash object whose digest holds the 20-byte HMAC value.
clx::sha1 HmacSha1(const void* key, size_t keySize, const void* message, size_t messageSize);
