// A compiled gettext catalogue (a .mo file), read by the game itself where
// the system's C library has no gettext (Windows, the browser); Linux looks
// its texts up through the C library (platform/translate_posix.cpp).
//
// The reader is strict, as the file may be anything that sits under the
// catalogue's name: a wrong magic number, an unknown major revision, a table
// or a string outside the file, or a string without its terminating NUL,
// and nothing is taken from it at all. Only what the game needs is read:
// singular messages without a context. A plural entry answers its singular
// id with its first form; entries with a context and empty translations are
// left out, as gettext leaves them out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class MoCatalogue {
public:
    // Entries point into bytes_: a copy would point into the original's
    // buffer and dangle once it goes. Neither copied nor moved.
    MoCatalogue() = default;
    MoCatalogue(const MoCatalogue&) = delete;
    MoCatalogue& operator=(const MoCatalogue&) = delete;

    // Replaces what was loaded. False (and empty) when bytes are not a whole,
    // well-formed catalogue.
    bool Load(std::string bytes);
    void Clear();

    // The translation of id, or nullptr when the catalogue has none. The
    // text stays valid until the next Load or Clear.
    const char* Find(std::string_view id) const;

    size_t size() const { return entries_.size(); }
    std::string_view IdAt(size_t index) const { return entries_[index].id; }
    const char* TextAt(size_t index) const { return entries_[index].text; }

private:
    struct Entry {
        std::string_view id;
        const char* text;
    };
    std::string bytes_;
    std::vector<Entry> entries_;  // sorted by id
};
