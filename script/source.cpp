/*
 * Decides a script's encoding from its bytes, measures character widths for the lexer, and reads
 * script files up to a size cap. DetectScriptSource drops a UTF-8 byte order mark. Without one, it
 * runs IsValidUtf8 over the whole text and falls back to Shift-JIS. The returned ScriptSource only
 * views the caller's bytes, so those bytes must outlive it. ScriptCharLength then checks that
 * encoding at each position, and ReadScriptFile supplies the bytes.
 */
#include "script/source.h"

#include <cstdint>
#include <cstdio>

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t c = static_cast<uint8_t>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint32_t cp;
        // 0xC0 and 0xC1 are excluded because they can only start overlong two-byte forms. cp
        // starts with the payload bits of the lead byte.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the input fails. Example: 0xE3 as the last byte.
        if (n - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const uint8_t t = static_cast<uint8_t>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits. Example: E3 81 82 builds 0x3, then 0xC1, then
            // 0x3042.
            cp = (cp << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

ScriptSource DetectScriptSource(std::string_view bytes) {
    ScriptSource source;
    if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[0]) == 0xEF &&
        static_cast<uint8_t>(bytes[1]) == 0xBB && static_cast<uint8_t>(bytes[2]) == 0xBF) {
        // With a mark, the rest is taken as UTF-8 without being validated.
        source.text = bytes.substr(3);
        source.encoding = ScriptEncoding::Utf8;
        return source;
    }
    source.text = bytes;
    // Without a mark, one invalid sequence anywhere makes the whole file Shift-JIS. Pure ASCII
    // counts as UTF-8.
    source.encoding = IsValidUtf8(bytes) ? ScriptEncoding::Utf8 : ScriptEncoding::ShiftJis;
    return source;
}

namespace {

bool IsShiftJisLead(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsShiftJisTrail(uint8_t c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

}  // namespace

size_t ScriptCharLength(const ScriptSource& source, size_t pos) {
    if (source.encoding != ScriptEncoding::ShiftJis) return 1;
    // A lead byte in the last position has no trail byte, so it counts as one byte.
    if (pos + 1 >= source.text.size()) return 1;
    const uint8_t lead = static_cast<uint8_t>(source.text[pos]);
    const uint8_t trail = static_cast<uint8_t>(source.text[pos + 1]);
    // Example: 0x82 followed by 0xA0 is two bytes. 0x82 followed by 0x20 is one byte, so the space
    // is still seen.
    return IsShiftJisLead(lead) && IsShiftJisTrail(trail) ? 2 : 1;
}

ScriptReadResult ReadScriptFile(const char* path, std::string* out) {
    out->clear();
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return ScriptReadResult::CannotOpen;
    // Read one byte more than the limit so an oversized file is told apart
    // from one of exactly the limit, without ever holding more than that.
    std::string data;
    // The limit plus one byte is allocated up front, whatever the file's actual size.
    data.resize(kScriptFileLimit + 1);
    // A single fread is used. A short count with no error is taken as the end of the file.
    const size_t got = std::fread(data.data(), 1, data.size(), file);
    // A folder opens but cannot be read: as far as the script is
    // concerned it cannot be opened.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return ScriptReadResult::CannotOpen;
    if (got > kScriptFileLimit) return ScriptReadResult::TooLarge;
    // The buffer shrinks to the bytes read. out was cleared first, so it is left empty on every
    // failure path.
    data.resize(got);
    *out = std::move(data);
    return ScriptReadResult::Ok;
}
