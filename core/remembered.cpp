/*
 * Turns a Remembered into "key value..." lines and back, and reads or writes it as a player file.
 * EncodeRemembered writes the window and frame lines only when hasWindow is set, then always the
 * character and mode lines. DecodeRemembered walks each line's words and fills a default
 * Remembered. ReadRemembered and WriteRemembered wrap the two with the file named by
 * REMEMBERED_PATH, read with a 4096-byte cap.
 */
#include "core/remembered.h"

#include <cstdio>
#include <vector>

#include "core/line_file.h"

namespace {

// Bigger than any file this game writes; a larger one is not ours.
constexpr int64_t kMaxFileSize = 4096;
// Window coordinates beyond this are nonsense (and could overflow sums).
constexpr long kMaxCoordinate = 1 << 20;
// No window manager draws a frame this wide.
constexpr long kMaxFrame = 1024;

// Writes out only when ReadWholeNumber accepts the word within low..high; on failure out keeps its
// old value, which is how a bad line leaves a default.
bool ParseInt(const std::string& word, long low, long high, int* out) {
    long long value = 0;
    if (!ReadWholeNumber(word, low, high, value)) return false;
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
    ForEachLineOfWords(text, [&r](const std::vector<std::string>& words) {
        if (words.empty()) return;
        const std::string& key = words[0];
        // Missing words read as empty ones, which no number parses from.
        const auto word = [&words](size_t k) { return k < words.size() ? words[k] : std::string(); };
        const std::string a = word(1), b = word(2), c = word(3), d = word(4);
        // The four values go into a copy that is kept only when all four parse, so a half-valid
        // line changes nothing; more than four values skip the line, and width and height must be
        // at least 1.
        if (key == "window" && words.size() <= 5) {
            Remembered w = r;
            if (ParseInt(a, -kMaxCoordinate, kMaxCoordinate, &w.windowX) &&
                ParseInt(b, -kMaxCoordinate, kMaxCoordinate, &w.windowY) &&
                ParseInt(c, 1, kMaxCoordinate, &w.windowWidth) && ParseInt(d, 1, kMaxCoordinate, &w.windowHeight)) {
                w.hasWindow = true;
                r = w;
            }
        } else if (key == "frame" && words.size() <= 5) {
            Remembered f = r;
            if (ParseInt(a, 0, kMaxFrame, &f.frameLeft) && ParseInt(b, 0, kMaxFrame, &f.frameTop) &&
                ParseInt(c, 0, kMaxFrame, &f.frameRight) && ParseInt(d, 0, kMaxFrame, &f.frameBottom))
                r = f;
        } else if (key == "character" && b.empty()) {
            // A second value (b not empty) skips the line, and a value outside 0..1 leaves the
            // previous choice.
            ParseInt(a, 0, 1, &r.character);
        } else if (key == "mode" && b.empty()) {
            ParseInt(a, 0, 1, &r.mode);
        }
    });
    return r;
}

Remembered ReadRemembered() {
    return DecodeRemembered(ReadPlayerTextFile(REMEMBERED_PATH, kMaxFileSize));
}

bool WriteRemembered(const Remembered& remembered) {
    return WritePlayerTextFile(REMEMBERED_PATH, EncodeRemembered(remembered));
}
