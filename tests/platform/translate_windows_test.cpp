// Texts on Windows: the zip's catalogues (here the build's locale/) read by
// the game itself, in the language the player's settings name.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/translate.h"

namespace {

// The Japanese source text, used to tell a translated answer from the game's own words; a Japanese
// locale must get back this very pointer.
constexpr const char* kLongName = "設定ファイルに登録されているNameが長すぎます。";

class WindowsTranslations : public ::testing::Test {
protected:
    // Stops translations and removes all four variables, so no test's locale reaches the next one.
    void TearDown() override {
        StopTranslations();
        for (const wchar_t* name : {L"LANG", L"LANGUAGE", L"LC_ALL", L"LC_MESSAGES"})
            SetEnvironmentVariableW(name, nullptr);
    }
    static bool StartUnder(const wchar_t* lang) {
        // LANGUAGE, LC_ALL and LC_MESSAGES are deleted first, so only LANG decides what
        // StartTranslationsIn chooses.
        for (const wchar_t* name : {L"LANGUAGE", L"LC_ALL", L"LC_MESSAGES"}) SetEnvironmentVariableW(name, nullptr);
        SetEnvironmentVariableW(L"LANG", lang);
        return StartTranslationsIn(KORVA_BINARY_DIR "/locale");
    }
};

TEST_F(WindowsTranslations, EnglishForEveryLanguageButJapanese) {
    // A locale with no encoding, plain C and French, which has no catalogue, must all get English;
    // a text with no entry still comes back unchanged.
    for (const wchar_t* lang : {L"en_US.UTF-8", L"C", L"fr_FR"}) {
        ASSERT_TRUE(StartUnder(lang));
        EXPECT_FALSE(JapaneseTexts());
        EXPECT_STREQ(Tr(kLongName), "The Name in the settings file is too long.");
        EXPECT_STREQ(Tr("エラー"), "Error");
        EXPECT_STREQ(Tr("not in any catalogue"), "not in any catalogue");
    }
    ASSERT_TRUE(StartUnder(L"ja_JP"));
    EXPECT_TRUE(JapaneseTexts());
    EXPECT_EQ(Tr(kLongName), kLongName);
}

TEST_F(WindowsTranslations, WithoutTheCataloguesTheGameKeepsItsOwnWords) {
    SetEnvironmentVariableW(L"LANG", L"en_US");
    // The folder does not exist, so starting fails and the game keeps its Japanese words even
    // though LANG names English.
    EXPECT_FALSE(StartTranslationsIn("C:/nonexistent/locale"));
    EXPECT_TRUE(JapaneseTexts());
    EXPECT_STREQ(Tr("エラー"), "エラー");
}

}  // namespace
