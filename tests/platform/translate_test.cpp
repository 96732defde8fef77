// The player's language: which texts a locale gets, and that the English
// catalogue built from po/en.po really answers through gettext.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>
#include <map>
#include <string>

#include "platform/mo_catalogue.h"
#include "platform/catalogue_lookup.h"
#include "platform/translate.h"

namespace {

struct Env {
    std::map<std::string, std::string> values;
    std::string operator()(const char* name) const {
        const auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

TEST(ChooseLanguage, JapaneseOnlyForJapaneseLocalesEnglishForTheRest) {
    struct Case {
        Env env;
        bool japanese;
        const char* language;
    } cases[] = {
        {{{{"LANG", "ja_JP.UTF-8"}}}, true, ""},
        {{{{"LANG", "ja_JP.eucJP"}}}, true, ""},
        {{{{"LANG", "ja"}}}, true, ""},
        {{{{"LANG", "C.UTF-8"}}}, false, "en"},
        {{{{"LANG", "C"}}}, false, "en"},
        {{{{"LANG", "POSIX"}}}, false, "en"},
        {{{}}, false, "en"},  // nothing set at all
        {{{{"LANG", "en_US.UTF-8"}}}, false, "en"},
        {{{{"LANG", "fr_FR.UTF-8"}}}, false, "en"},    // no French catalogue: English
        {{{{"LANG", "de_DE.UTF-8"}}}, false, "de_DE.UTF-8"},  // a contributed one
        {{{{"LANG", "jam_JM.UTF-8"}}}, false, "en"},  // Jamaican, not Japanese
        // LC_ALL over LC_MESSAGES over LANG, as gettext reads them.
        {{{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}}, true, ""},
        {{{{"LANG", "ja_JP.UTF-8"}, {"LC_MESSAGES", "C.UTF-8"}}}, false, "en"},
        {{{{"LC_ALL", "en_GB.UTF-8"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}}, false, "en"},
        // LANGUAGE's list comes first, and the first language we can show wins...
        {{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "ja:en"}}}, true, ""},
        {{{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:ja"}}}, true, ""},
        {{{{"LANG", "ja_JP.UTF-8"}, {"LANGUAGE", "de:ja"}}}, false, "de"},
        // ...but, as in gettext, not when the locale is plain C.
        {{{{"LANG", "C"}, {"LANGUAGE", "ja"}}}, false, "en"},
        {{{{"LANG", "C.UTF-8"}, {"LANGUAGE", "ja"}}}, true, ""},
    };
    const auto hasCatalogue = [](const std::string& name) { return name.rfind("de", 0) == 0; };
    for (const Case& c : cases) {
        std::string described;
        for (const auto& [k, v] : c.env.values) described += k + "=" + v + " ";
        const LanguageChoice choice = ChooseLanguage(c.env, hasCatalogue);
        EXPECT_EQ(choice.japanese, c.japanese) << described;
        EXPECT_EQ(choice.language, c.language) << described;
    }
}

// Runs the real lookup under a locale, with the catalogues the build made.
class Translations : public ::testing::Test {
protected:
    void TearDown() override {
        StopTranslations();
        for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
    }
    static bool StartUnder(const char* lang) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", lang, 1);
        return StartTranslationsIn(KORVA_BINARY_DIR "/locale");
    }
};

constexpr const char* kLongName = "設定ファイルに登録されているNameが長すぎます。";

TEST_F(Translations, EnglishEvenWhereGettextLooksNothingUp) {
    for (const char* lang : {"C.UTF-8", "C", "en_US.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(lang);
        ASSERT_TRUE(StartUnder(lang));
        EXPECT_FALSE(JapaneseTexts());
        EXPECT_STREQ(Tr(kLongName), "The Name in the settings file is too long.");
        EXPECT_STREQ(Tr("エラー"), "Error");
        StopTranslations();
    }
}

TEST_F(Translations, JapaneseExactlyAsWrittenEvenWithoutTheLocaleInstalled) {
    // ja_JP.UTF-8 is not generated on the build machines: the choice must not
    // depend on it.
    ASSERT_TRUE(StartUnder("ja_JP.UTF-8"));
    EXPECT_TRUE(JapaneseTexts());
    EXPECT_EQ(Tr(kLongName), kLongName) << "the very same text, not a copy";
    EXPECT_STREQ(Tr("エラー"), "エラー");
}

TEST_F(Translations, WithoutCataloguesTheGameKeepsItsOwnWords) {
    setenv("LANG", "C.UTF-8", 1);
    EXPECT_FALSE(StartTranslationsIn("/nonexistent/locale"));
    EXPECT_STREQ(Tr("エラー"), "エラー");
    EXPECT_EQ(Tr(nullptr), nullptr);
    EXPECT_STREQ(Tr(""), "");
}

TEST_F(Translations, TextsWithoutAnEntryStayAsTheyAre) {
    ASSERT_TRUE(StartUnder("C.UTF-8"));
    EXPECT_STREQ(Tr("not in any catalogue"), "not in any catalogue");
}

// Windows and the browser look texts up with the game's own reader
// (catalogue_lookup.cpp); here, where the C library's gettext is at hand,
// both must give every text the same answer, a contributed language with
// English behind it included.
TEST_F(Translations, TheGamesOwnLookupAnswersAsGettextDoes) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("korva-locale-" + std::to_string(getpid()));
    fs::create_directories(folder / "de" / "LC_MESSAGES");
    fs::create_directories(folder / "en" / "LC_MESSAGES");
    fs::copy_file(KORVA_BINARY_DIR "/locale/en/LC_MESSAGES/korvamoss.mo", folder / "en/LC_MESSAGES/korvamoss.mo");
    {
        std::ofstream po(folder / "de.po");
        po << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
              "msgid \"エラー\"\nmsgstr \"Fehler\"\n";
    }
    const std::string msgfmt = "msgfmt -o '" + (folder / "de/LC_MESSAGES/korvamoss.mo").string() + "' '" +
                               (folder / "de.po").string() + "'";
    ASSERT_EQ(std::system(msgfmt.c_str()), 0);

    std::ifstream file(folder / "en/LC_MESSAGES/korvamoss.mo", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    MoCatalogue english;
    ASSERT_TRUE(english.Load(bytes.str()));
    std::vector<std::string> ids{"エラー", "not in any catalogue"};
    for (size_t k = 0; k < english.size(); ++k) ids.emplace_back(english.IdAt(k));

    for (const char* lang : {"en_US.UTF-8", "C", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(lang);
        // gettext's start sets LANGUAGE: the last language's must not stay.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", lang, 1);
        ASSERT_TRUE(StartTranslationsIn(folder.string()));  // the C library's gettext
        const Env env{{{"LANG", lang}}};
        ASSERT_TRUE(StartCatalogueLookup(folder.string(), env));
        EXPECT_EQ(CatalogueLookupOn(), !JapaneseTexts());
        for (const std::string& id : ids) EXPECT_STREQ(CatalogueText(id.c_str()), Tr(id.c_str())) << id;
        StopCatalogueLookup();
        StopTranslations();
    }
    ASSERT_TRUE(StartCatalogueLookup(folder.string(), Env{{{"LANG", "de_DE.UTF-8"}}}));
    EXPECT_STREQ(CatalogueText("エラー"), "Fehler");
    EXPECT_STREQ(CatalogueText(kLongName), "The Name in the settings file is too long.");
    StopCatalogueLookup();
    fs::remove_all(folder);
}

TEST(CatalogueLookup, WithoutAnEnglishCatalogueTheGameKeepsItsOwnWords) {
    const auto english = [](const char* name) { return std::string(name) == std::string("LANG") ? "en_US" : ""; };
    EXPECT_FALSE(StartCatalogueLookup("/nonexistent/locale", english));
    EXPECT_FALSE(CatalogueLookupOn());
    EXPECT_STREQ(CatalogueText("エラー"), "エラー");
    EXPECT_EQ(CatalogueText(nullptr), nullptr);
}

}  // namespace
