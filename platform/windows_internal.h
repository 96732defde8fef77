// Glue shared by the Windows files of platform/ (only *_windows.cpp include it).
// Windows' own calls take UTF-16; the game speaks UTF-8 everywhere.
#pragma once

#include <string>

// Invalid UTF-8 becomes U+FFFD, so a damaged name still reaches the call.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
// A path for the wide calls: UTF-16 with '\' between names.
std::wstring WidePath(const std::string& path);
