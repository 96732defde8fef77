// Base64 text of raw bytes: the standard alphabet with "=" padding and no line
// breaks. The access-token signature and the score record both travel this way.
#pragma once

#include <cstddef>
#include <string>

std::string Base64Encode(const void* data, size_t size);
