/*
 * Player text files are read with a size limit and written atomically, and number words are
 * checked against a range.
 */
#include "core/line_file.h"

#include <cerrno>
#include <cstdlib>

#include "core/assets.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/platform.h"

std::string ReadPlayerTextFile(const char* name, int64_t largest) {
    const std::string path = PlayerDataFile(name);
    const int64_t size = path.empty() ? -1 : AssetSize(path.c_str());
    // A missing file or an empty path both give size -1, so the size <= 0 test covers them along
    // with an empty file.
    if (size <= 0 || size > largest) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    // The string was sized to the file, so capping the read at size fills it exactly.
    if (!ReadAssetInto(path.c_str(), bytes.data(), size)) return {};
    return bytes;
}

bool WritePlayerTextFile(const char* name, const std::string& text) {
    const std::string path = PlayerDataFile(name);
    if (path.empty() || !EnsurePlayerDataFolder()) return false;
    return WriteFileAtomic(path.c_str(), text.data(), text.size());
}

bool ReadWholeNumber(const std::string& word, long long low, long long high, long long& out) {
    if (word.empty()) return false;
    char* end = nullptr;
    // errno is cleared first so that an ERANGE seen afterwards comes from this strtoll call. The
    // *end test rejects trailing characters, so "12x" fails.
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (*end != 0 || errno == ERANGE || value < low || value > high) return false;
    out = value;
    return true;
}
