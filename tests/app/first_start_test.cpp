// The Name asked for at the first start where config.txt cannot be edited:
// the same rules and messages as the file, and a config.txt the game then
// reads like any other.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/first_start.h"
#include "platform/translate.h"
#include "script/xtal.h"
#include "tests/support/harness.h"

namespace {

// WithPlayerName works on the text alone. It rewrites the first line whose word before the colon
// is exactly Name into the form Name : "…"; and keeps that line's own ending, so CRLF stays CRLF.
// Comment lines are left as they are. When no such line exists, it appends one ending in "\n",
// first adding a newline if the text lacks a final one: "SEVolume : 1;" becomes "SEVolume :
// 1;\nName : \"Ab3\";\n", while "" becomes just the new line.
TEST(FirstStart, NameLineIsReplacedOrAdded) {
    struct Case {
        const char* label;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"the shipped form", "// c\nName : \"Player\";\nBGMVolume : 100;\n", "// c\nName : \"Ab3\";\nBGMVolume : 100;\n"},
        {"blanks and CRLF", "  Name\t:\"x\" ;\r\nSEVolume : 1;\r\n", "Name : \"Ab3\";\r\nSEVolume : 1;\r\n"},
        {"a comment naming Name stays", "// Name : \"no\";\nName : \"P\";\n", "// Name : \"no\";\nName : \"Ab3\";\n"},
        {"only the first definition", "Name : \"a\";\nName : \"b\";\n", "Name : \"Ab3\";\nName : \"b\";\n"},
        {"a longer word is not Name", "Names : 1;\n", "Names : 1;\nName : \"Ab3\";\n"},
        {"none, no final newline", "SEVolume : 1;", "SEVolume : 1;\nName : \"Ab3\";\n"},
        {"empty file", "", "Name : \"Ab3\";\n"},
    };
    // The label is streamed so that a failure names its case; every case is still checked after
    // one fails.
    for (const Case& c : cases) EXPECT_EQ(WithPlayerName(c.text, "Ab3"), c.want) << c.label;
}

// Each test gets its own folder under the temporary directory, keyed by process id and test name,
// so runs and tests never share files. The shipped config is copied in as the game folder's file.
// The config and data folders are only named here, so the call under test must create them.
class FirstStartFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("korva-first-start-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id and test name left behind if it
        // never reached TearDown.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "share");
        // The real shipped config is used, so the written file can be checked to keep its other
        // settings (BGMVolume 100).
        std::filesystem::copy_file(std::filesystem::path(KORVA_SOURCE_DIR) / "game/config.txt",
                                   root / "share/config.txt");
        // Only an installed layout asks for a name; a default GamePaths is never asked (see the
        // last test).
        paths.installed = true;
        paths.gameFolder = (root / "share").string();
        paths.configFolder = (root / "config/korvamoss").string();
        paths.dataFolder = (root / "data/korvamoss").string();
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    // The path of the player's own config.txt that the first start writes.
    std::string Own() const { return paths.configFolder + "/config.txt"; }

    std::filesystem::path root;
    GamePaths paths;
};

// The callback receives the problem with the previous answer, "" on the first call, and returns
// the next answer. "" is refused, "NineChars" (9 characters) is too long, "bad!" holds '!', and
// "Kaze7" passes. That makes exactly four calls, so problems ends up holding four entries.
TEST_F(FirstStartFiles, AsksUntilANamePassesAndWritesAConfigTheGameReads) {
    const std::vector<std::string> answers = {"", "NineChars", "bad!", "Kaze7"};
    std::vector<std::string> problems;
    size_t next = 0;
    ASSERT_TRUE(ChooseNameAtFirstStart(paths, [&](const std::string& problem, std::string* answer) {
        problems.push_back(problem);
        *answer = answers.at(next++);
        return true;
    }));
    const std::vector<std::string> want = {"", NameProblemText("", NameSource::PageQuestion),
                                           NameProblemText("NineChars", NameSource::PageQuestion),
                                           NameProblemText("bad!", NameSource::PageQuestion)};
    EXPECT_EQ(problems, want);
    struct stat st;
    ASSERT_EQ(stat(Own().c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, so the check is on permissions only: owner read
    // and write, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is parsed by the script engine. The braces end config's life before
    // StopScriptEngine runs.
    StartScriptEngine();
    {
        CXtal config(Own().c_str(), true);
        EXPECT_EQ(config.GetMember("Name").ToString(), "Kaze7");
        EXPECT_EQ(config.GetMember("BGMVolume").ToInt(), 100) << "the rest of the shipped file is kept";
    }
    StopScriptEngine();

    // The next start finds the file and asks nothing.
    bool asked = false;
    // The assignment returns true, so the callback would both answer and set asked; the file now
    // exists, so it must not be called.
    EXPECT_TRUE(ChooseNameAtFirstStart(paths, [&](const std::string&, std::string*) { return asked = true; }));
    EXPECT_FALSE(asked);
}

// Typed on the page, a name is refused in the page's words (there is no
// settings file in sight), counted in characters, saying what is wrong.
TEST(FirstStart, RefusalsSpeakOfTheAnswerNotOfAFile) {
    // The same checks run once per locale; each run expects whichever text set JapaneseTexts
    // reports, not the one the locale name suggests.
    for (const char* lang : {"ja_JP.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(lang);
        // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG in message lookup, so they
        // are cleared to let LANG alone decide.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        setenv("LANG", lang, 1);
        StartTranslationsIn(KORVA_BINARY_DIR "/locale");
        const bool japanese = JapaneseTexts();
        struct Case {
            const char* name;
            const char* japanese;
            const char* english;
        } cases[] = {
            {"", "名前を入力してください。", "Please type a name."},
            {"Bob Smith", "名前が長すぎます (9文字)。 名前に使えない文字があります: 空白",
             "That name is too long (9 characters). A name cannot hold: space"},
            {"たろう", "名前に使えない文字があります: 「た」、「ろ」、「う」", "A name cannot hold: “た”, “ろ”, “う”"},
            {"a!b!c", "名前に使えない文字があります: 「!」", "A name cannot hold: “!”"},
        };
        // rfind(x, 0) == 0 tests "starts with". Length counts characters, not bytes: "たろう" is 3
        // characters and draws no length complaint. "Bob Smith" is 9 and draws both complaints.
        // "a!b!c" names '!' once although it appears twice.
        for (const Case& c : cases) {
            const std::string text = NameProblemText(c.name, NameSource::PageQuestion);
            EXPECT_EQ(text.rfind(japanese ? c.japanese : c.english, 0), 0u) << text;
            EXPECT_EQ(text.find("settings file"), std::string::npos) << text;
            EXPECT_EQ(text.find("設定ファイル"), std::string::npos) << text;
            EXPECT_EQ(text.find('\n'), std::string::npos) << "one line on the page: " << text;
        }
        // A name that passes gives an empty string, the signal of no problem.
        EXPECT_EQ(NameProblemText("Kaze7", NameSource::PageQuestion), "");
        // Translations are stopped each time so the next locale loads afresh.
        StopTranslations();
    }
    unsetenv("LANGUAGE");
}

// A callback returning false means no answer: the call reports false and no config file is left
// behind.
TEST_F(FirstStartFiles, NoAnswerWritesNothingAndAWorkingFolderIsNeverAsked) {
    EXPECT_FALSE(ChooseNameAtFirstStart(paths, [](const std::string&, std::string*) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(Own()));
    bool asked = false;
    // A default GamePaths returns true without ever calling the callback.
    EXPECT_TRUE(ChooseNameAtFirstStart(GamePaths{}, [&](const std::string&, std::string*) { return asked = true; }));
    EXPECT_FALSE(asked);
}

}  // namespace
