// The game's own reader of compiled catalogues: what it answers from a
// catalogue, and that a damaged file gives nothing at all rather than a
// read outside it.
#include "platform/mo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A catalogue laid out as msgfmt lays it out: header, then the two tables,
// then the strings, each followed by a NUL.
std::string MakeMo(const std::vector<std::pair<std::string, std::string>>& entries, bool bigEndian = false,
                   uint32_t revision = 0) {
    std::string out;
    const auto word = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(char(bigEndian ? v >> (24 - 8 * k) : v >> (8 * k)));
    };
    const uint32_t n = uint32_t(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * n;
    uint32_t at = translations + 8 * n;
    word(0x950412de);
    word(revision);
    word(n);
    word(originals);
    word(translations);
    word(0);  // no hash table
    word(0);
    std::string strings;
    std::vector<std::pair<uint32_t, uint32_t>> ids, texts;
    for (const auto& [id, text] : entries) {
        ids.push_back({uint32_t(id.size()), at + uint32_t(strings.size())});
        strings += id;
        strings.push_back('\0');
    }
    for (const auto& [id, text] : entries) {
        texts.push_back({uint32_t(text.size()), at + uint32_t(strings.size())});
        strings += text;
        strings.push_back('\0');
    }
    for (const auto& [length, offset] : ids) word(length), word(offset);
    for (const auto& [length, offset] : texts) word(length), word(offset);
    return out + strings;
}

void Poke(std::string* bytes, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) (*bytes)[at + k] = char(value >> (8 * k));
}

const std::vector<std::pair<std::string, std::string>> kEntries = {
    {"", "Content-Type: text/plain; charset=UTF-8\n"},
    {"名前", "Name"},
    {"ゲーム終了", "Game over"},
    {std::string("1個\0%d個", 11), std::string("one\0many", 8)},  // plural: singular id, first form
    {"menu\4開始", "Start"},                                     // with a context: not ours
    {"未訳", ""},                                                // untranslated
};

// Its entries point into its own buffer: a copy would dangle.
static_assert(!std::is_copy_constructible_v<MoCatalogue> && !std::is_copy_assignable_v<MoCatalogue>);

TEST(MoCatalogue, AnswersSingularTextsInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        MoCatalogue catalogue;
        ASSERT_TRUE(catalogue.Load(MakeMo(kEntries, bigEndian)));
        EXPECT_STREQ(catalogue.Find("名前"), "Name");
        EXPECT_STREQ(catalogue.Find("ゲーム終了"), "Game over");
        EXPECT_STREQ(catalogue.Find("1個"), "one");
        EXPECT_EQ(catalogue.Find(""), nullptr);  // the header is no text
        EXPECT_EQ(catalogue.Find("開始"), nullptr);
        EXPECT_EQ(catalogue.Find("menu\4開始"), nullptr);
        EXPECT_EQ(catalogue.Find("未訳"), nullptr);
        EXPECT_EQ(catalogue.Find("名"), nullptr);  // a prefix is not the id
        EXPECT_EQ(catalogue.size(), 3u);
    }
}

TEST(MoCatalogue, RefusesDamagedFilesWhole) {
    const std::string good = MakeMo(kEntries);
    // Offsets into the layout MakeMo writes: header words, then 6 entries of
    // (length, offset) in each table.
    const size_t originals = 28, translations = originals + 8 * kEntries.size();
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 19)},
        {"cut inside the strings", good.substr(0, good.size() - 3)},
        {"revision 2", MakeMo(kEntries, false, 2u << 16)},
    };
    const auto poked = [&](const char* what, size_t at, uint32_t value) {
        std::string bytes = good;
        Poke(&bytes, at, value);
        cases.push_back({what, bytes});
    };
    poked("wrong magic", 0, 0x12345678);
    poked("count past the file", 8, 0x10000000);
    poked("count that overflows 32 bits when doubled", 8, 0xffffffff);
    poked("originals table past the end", 12, uint32_t(good.size()));
    poked("translations table past the end", 16, uint32_t(good.size() - 4));
    poked("string offset past the end", originals + 8 + 4, uint32_t(good.size() + 10));
    poked("string length past the end", translations + 8, 0xfffffff0);
    poked("string without its NUL", originals + 8, 2);  // "名前" is 6 bytes; 2 ends mid-text
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoCatalogue catalogue;
        ASSERT_TRUE(catalogue.Load(good));
        EXPECT_FALSE(catalogue.Load(c.bytes));
        EXPECT_EQ(catalogue.size(), 0u);  // what was loaded before is gone too
        EXPECT_EQ(catalogue.Find("名前"), nullptr);
    }
}

// The catalogue the build made from po/en.po with msgfmt reads whole.
TEST(MoCatalogue, ReadsTheBuildsEnglishCatalogue) {
    std::ifstream file(KORVA_BINARY_DIR "/locale/en/LC_MESSAGES/korvamoss.mo", std::ios::binary);
    ASSERT_TRUE(file) << "no English catalogue in the build";
    std::stringstream bytes;
    bytes << file.rdbuf();
    MoCatalogue catalogue;
    ASSERT_TRUE(catalogue.Load(bytes.str()));
    EXPECT_GT(catalogue.size(), 20u);
    for (size_t k = 0; k < catalogue.size(); ++k) {
        EXPECT_STREQ(catalogue.Find(catalogue.IdAt(k)), catalogue.TextAt(k));
        EXPECT_NE(std::string(catalogue.TextAt(k)), std::string(catalogue.IdAt(k)));
    }
}

}  // namespace
