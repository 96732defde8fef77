#include "core/remembered.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "core/assets.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// Bigger than any file this game writes; a larger one is not ours.
constexpr int64_t kMaxFileSize = 4096;
// Window coordinates beyond this are nonsense (and could overflow sums).
constexpr long kMaxCoordinate = 1 << 20;
// No window manager draws a frame this wide.
constexpr long kMaxFrame = 1024;

bool ParseInt(const std::string& word, long low, long high, int* out) {
    if (word.empty()) return false;
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (*end != 0 || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

}  // namespace

std::string EncodeRemembered(const Remembered& r) {
    std::string text;
    char line[96];
    if (r.hasWindow) {
        std::snprintf(line, sizeof line, "window %d %d %d %d\n", r.windowX, r.windowY, r.windowWidth,
                      r.windowHeight);
        text += line;
        std::snprintf(line, sizeof line, "frame %d %d %d %d\n", r.frameLeft, r.frameTop, r.frameRight,
                      r.frameBottom);
        text += line;
    }
    std::snprintf(line, sizeof line, "character %d\nmode %d\n", r.character, r.mode);
    text += line;
    return text;
}

Remembered DecodeRemembered(const std::string& text) {
    Remembered r;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string key, a, b, c, d, extra;
        words >> key >> a >> b >> c >> d >> extra;
        if (key == "window" && extra.empty()) {
            Remembered w = r;
            if (ParseInt(a, -kMaxCoordinate, kMaxCoordinate, &w.windowX) &&
                ParseInt(b, -kMaxCoordinate, kMaxCoordinate, &w.windowY) &&
                ParseInt(c, 1, kMaxCoordinate, &w.windowWidth) && ParseInt(d, 1, kMaxCoordinate, &w.windowHeight)) {
                w.hasWindow = true;
                r = w;
            }
        } else if (key == "frame" && extra.empty()) {
            Remembered f = r;
            if (ParseInt(a, 0, kMaxFrame, &f.frameLeft) && ParseInt(b, 0, kMaxFrame, &f.frameTop) &&
                ParseInt(c, 0, kMaxFrame, &f.frameRight) && ParseInt(d, 0, kMaxFrame, &f.frameBottom))
                r = f;
        } else if (key == "character" && b.empty()) {
            ParseInt(a, 0, 1, &r.character);
        } else if (key == "mode" && b.empty()) {
            ParseInt(a, 0, 1, &r.mode);
        }
    }
    return r;
}

Remembered ReadRemembered() {
    const std::string path = PlayerDataFile(REMEMBERED_PATH);
    const int64_t size = path.empty() ? -1 : AssetSize(path.c_str());
    if (size <= 0 || size > kMaxFileSize) return {};
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!ReadAssetInto(path.c_str(), bytes.data(), size)) return {};
    return DecodeRemembered(bytes);
}

bool WriteRemembered(const Remembered& remembered) {
    const std::string path = PlayerDataFile(REMEMBERED_PATH);
    if (path.empty() || !EnsurePlayerDataFolder()) return false;
    const std::string text = EncodeRemembered(remembered);
    return WriteFileAtomic(path.c_str(), text.data(), text.size());
}
