// An unpacked game (the Windows zip) ships its settings as config.ja.txt and
// config.en.txt: the first start writes config.txt in the player's language,
// and never touches one that is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/first_start.h"

namespace {

const char kJapanese[] = "// KORVAMOSS の設定ファイル\nName : \"Player\";\n";
const char kEnglish[] = "// KORVAMOSS settings\nName : \"Player\";\n";
const char kOwn[] = "Name : \"Mine7\";\n";

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Spit(const std::filesystem::path& path, const char* text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FirstConfig, WrittenInThePlayersLanguageOnlyWhereThereIsNone) {
    struct Case {
        const char* label;
        bool japaneseShipped, englishShipped;
        const char* own;  // config.txt already there, or nullptr
        bool japanesePlayer;
        const char* want;  // config.txt afterwards, or nullptr for none
    } cases[] = {
        {"Japanese player", true, true, nullptr, true, kJapanese},
        {"any other player", true, true, nullptr, false, kEnglish},
        {"no English shipped", true, false, nullptr, false, kJapanese},
        {"no Japanese shipped", false, true, nullptr, true, kEnglish},
        {"the player's own file stays", true, true, kOwn, false, kOwn},
        {"a folder that ships config.txt", false, true, kJapanese, false, kJapanese},
        {"nothing shipped", false, false, nullptr, false, nullptr},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korva-first-config-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.japaneseShipped) Spit(folder / "config.ja.txt", kJapanese);
        if (c.englishShipped) Spit(folder / "config.en.txt", kEnglish);
        if (c.own) Spit(folder / "config.txt", c.own);
        EXPECT_TRUE(WriteFirstConfig(folder.string(), c.japanesePlayer));
        if (c.want) {
            EXPECT_EQ(Slurp(folder / "config.txt"), c.want);
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "config.txt"));
        }
        // The shipped files stay as they came.
        if (c.japaneseShipped) {
            EXPECT_EQ(Slurp(folder / "config.ja.txt"), kJapanese);
        }
        if (c.englishShipped) {
            EXPECT_EQ(Slurp(folder / "config.en.txt"), kEnglish);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
