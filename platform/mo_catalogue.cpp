#include "platform/mo_catalogue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr size_t kHeaderBytes = 20;  // magic, revision, count, two table offsets

struct Reader {
    const std::string& bytes;
    bool swapped = false;

    bool Word(size_t at, uint32_t* value) const {
        if (at > bytes.size() || bytes.size() - at < 4) return false;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        *value = swapped ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
                         : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        return true;
    }

    // Entry index of a string table: its length and offset, and the string
    // must end with a NUL inside the file.
    bool String(size_t table, size_t index, std::string_view* text) const {
        uint32_t length = 0, offset = 0;
        if (!Word(table + 8 * index, &length) || !Word(table + 8 * index + 4, &offset)) return false;
        if (offset > bytes.size() || bytes.size() - offset <= length) return false;
        if (bytes[size_t(offset) + length] != '\0') return false;
        *text = std::string_view(bytes.data() + offset, length);
        return true;
    }
};

// The first of the NUL-separated parts (a plural entry's singular).
std::string_view FirstPart(std::string_view text) { return text.substr(0, text.find('\0')); }

}  // namespace

void MoCatalogue::Clear() {
    entries_.clear();
    bytes_.clear();
}

bool MoCatalogue::Load(std::string bytes) {
    Clear();
    bytes_ = std::move(bytes);
    Reader reader{bytes_};
    uint32_t magic = 0;
    if (bytes_.size() < kHeaderBytes || !reader.Word(0, &magic)) return Clear(), false;
    if (magic != kMagic) {
        reader.swapped = true;
        reader.Word(0, &magic);
        if (magic != kMagic) return Clear(), false;
    }
    uint32_t revision = 0, count = 0, originals = 0, translations = 0;
    reader.Word(4, &revision);
    reader.Word(8, &count);
    reader.Word(12, &originals);
    reader.Word(16, &translations);
    // Major revisions 0 and 1 share this layout; a later one may not.
    if ((revision >> 16) > 1) return Clear(), false;
    // Both tables inside the file before anything is reserved for them, so a
    // huge count in a small file costs nothing.
    const uint64_t tableBytes = uint64_t(count) * 8;
    if (tableBytes > bytes_.size() || originals > bytes_.size() - tableBytes ||
        translations > bytes_.size() - tableBytes)
        return Clear(), false;

    std::vector<Entry> entries;
    entries.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        std::string_view id, text;
        if (!reader.String(originals, k, &id) || !reader.String(translations, k, &text)) return Clear(), false;
        // The header (empty id), entries with a context (id "ctxt\4id") and
        // untranslated entries answer nothing.
        if (id.empty() || id.find('\4') != std::string_view::npos || FirstPart(text).empty()) continue;
        entries.push_back({FirstPart(id), text.data()});
    }
    // msgfmt writes the ids sorted, but nothing here depends on it.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.id < b.id; });
    entries_ = std::move(entries);
    return true;
}

const char* MoCatalogue::Find(std::string_view id) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const Entry& entry, std::string_view key) { return entry.id < key; });
    return it != entries_.end() && it->id == id ? it->text : nullptr;
}
