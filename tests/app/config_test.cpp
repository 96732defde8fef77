// Reading config.txt at set-up: name rules, volumes, optional settings and the
// fatal errors, each observed through the message-box and exit seams.
#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/config.h"
#include "core/globals.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/seams.h"
#include "tests/support/harness.h"

namespace {

struct Outcome {
    std::optional<int> exitCode;  // set when the run must end
    std::vector<test::MessageBoxRecord> boxes;
};

// Each test starts from fresh globals and settings and a running script engine, and every message
// box the configuration code shows is recorded into boxes instead of being displayed; TearDown
// releases the configuration, removes the seam and only then stops the engine.
class Configuration : public ::testing::Test {
protected:
    test::ScratchFolder folder;  // the working folder, where config.txt is looked for

    void SetUp() override {
        globals = GameGlobals{};
        settings = Settings{};
        StartScriptEngine();
        // The recorder captures this, so TearDown must clear the seam before the fixture is
        // destroyed; otherwise a later box would be pushed into a dead vector.
        SetMessageBoxSeam([this](const std::string& caption, const std::string& text) {
            boxes.push_back({caption, text});
        });
    }

    void TearDown() override {
        ReleaseConfiguration();
        SetMessageBoxSeam(nullptr);
        StopScriptEngine();
    }

    // Writes config.txt and reads it as the set-up does.
    Outcome Read(const std::string& script) {
        folder.Write("config.txt", script);
        return ReadWritten();
    }

    // Reads whatever config.txt is already in the scratch folder without writing one, which is how
    // MissingFileCannotBeOpened reads with no file at all.
    Outcome ReadWritten() {
        // Cleared first so an Outcome holds only the boxes of this one read, not those of an
        // earlier case in the same test.
        boxes.clear();
        Outcome outcome;
        // ReadConfiguration returns false where the game would end, so -1 marks a fatal read
        // without the test process exiting.
        if (!ReadConfiguration()) outcome.exitCode = -1;
        outcome.boxes = boxes;
        return outcome;
    }

    std::vector<test::MessageBoxRecord> boxes;
};

// The exact first line of each refusal box; the lines after it are checked separately through each
// case's detail.
const char kBadName[] = "設定ファイルに登録されているNameがおかしいです。";
const char kLongName[] = "設定ファイルに登録されているNameが長すぎます。";
const char kBadCharacter[] = "設定ファイルに登録されているNameに使用できない文字が含まれています。";
const char kNoName[] = "設定ファイルにNameが書かれていません。";

TEST_F(Configuration, PlayerNameRules) {
    struct Case {
        std::string nameDefinition;  // the Name line of config.txt ("" = none)
        std::string acceptedName;    // the name kept when accepted
        const char* refusal;         // the message when refused
        std::string detail = "";     // and a line of the box saying what exactly is wrong
    };
    // Accepted cases have a null refusal and check the kept name; refused ones check the first
    // line and, when detail is given, one later line of the box text.
    const Case cases[] = {
        {"Name : \"Abcdefg8\";", "Abcdefg8", nullptr},
        {"Name : \"a\";", "a", nullptr},
        {"Name : \"09azAZ\";", "09azAZ", nullptr},
        {"Name : 123;", "123", nullptr},
        {"Name : 12345678;", "12345678", nullptr},
        {"Name : \"Pl\" ~ 4 * 2;", "Pl8", nullptr},
        {"Name : \"\";", "", kBadName, "Name が空です。"},
        {"Name : \"Abcdefgh9\";", "", kLongName, "Name は9文字あります。"},
        {"Name : 123456789;", "", kLongName, "Name は9文字あります。"},
        // No Name at all is said so, not taken for the nine letters of "undefined".
        {"", "", kNoName},
        {"Name : undefined;", "", kNoName},
        {"Name : \"a b\";", "", kBadCharacter, "使えない文字: 空白"},
        {"Name : \"a_b\";", "", kBadCharacter, "使えない文字: 「_」"},
        {"Name : \"a-b\";", "", kBadCharacter, "使えない文字: 「-」"},
        {"Name : \"名前\";", "", kBadCharacter, "使えない文字: 「名」、「前」"},
        // Counted in characters: three kana are not too long (nine bytes).
        {"Name : \"たろう\";", "", kBadCharacter, "使えない文字: 「た」、「ろ」、「う」"},
        {"Name : \"ａｂｃｄｅｆｇｈ\";", "", kBadCharacter, "使えない文字: 「ａ」、「ｂ」"},
        {"Name : \"abc\tdef\";", "", kBadCharacter, "使えない文字: 0x09"},
        {"Name : -1;", "", kBadCharacter, "使えない文字: 「-」"},
        {"Name : 1.5;", "", kBadCharacter, "使えない文字: 「.」"},
        {"Name : null;", "null", nullptr},
        {"Name : true;", "true", nullptr},
        // Empty is checked before length, length before characters; the
        // box still names every fault.
        {"Name : \"\\0abc\";", "", kBadName},
        {"Name : \"a b c d e f\";", "", kLongName, "Name は11文字あります。\n使えない文字: 空白\n"},
        {"Name : \"たろうたろうたろう\";", "", kLongName, "Name は9文字あります。\n使えない文字: 「た」、「ろ」、「う」\n"},
    };
    for (const Case& c : cases) {
        // Both volume lines are appended to every case, so only the Name line decides whether the
        // read succeeds.
        const Outcome outcome = Read(c.nameDefinition + "\nBGMVolume : 80;\nSEVolume : 70;\n");
        if (c.refusal) {
            EXPECT_EQ(outcome.exitCode, -1) << c.nameDefinition;
            ASSERT_EQ(outcome.boxes.size(), 1u) << c.nameDefinition;
            EXPECT_EQ(outcome.boxes[0].caption, "エラー") << c.nameDefinition;
            // The game's own refusal, then the rule and the file to edit,
            // by a path that works from any folder.
            const std::string& text = outcome.boxes[0].text;
            EXPECT_EQ(text.substr(0, text.find('\n')), c.refusal) << c.nameDefinition;
            if (!c.detail.empty()) {
                EXPECT_NE(text.find("\n" + c.detail), std::string::npos) << c.nameDefinition << ": " << text;
            }
            // The words for too long appear only in a long-name refusal: "a b c d e f" mentions
            // length and then its spaces, while "a b" mentions only its character.
            EXPECT_EQ(text.find("長すぎ") != std::string::npos, c.refusal == kLongName) << text;
            // Every refusal, whatever its fault, restates the allowed form: one to eight ASCII
            // letters or digits.
            EXPECT_NE(text.find("英数字 (0-9, a-z, A-Z) で1~8文字"), std::string::npos) << text;
            // The path in the box is made absolute and normalised, so it still points at the file
            // when the player reads it from another working folder.
            EXPECT_NE(text.find("次のファイルを直してください: " + std::filesystem::absolute(ConfigFilePath()).lexically_normal().string()),
                      std::string::npos)
                << text;
        } else {
            EXPECT_FALSE(outcome.exitCode.has_value()) << c.nameDefinition;
            EXPECT_TRUE(outcome.boxes.empty()) << c.nameDefinition;
            EXPECT_EQ(globals.playerName, c.acceptedName) << c.nameDefinition;
        }
    }
}

TEST_F(Configuration, AppliesVolumesAsIntegers) {
    struct Case {
        const char* script;
        int bgm;
        int se;
    };
    // Traced: 50.9 and -3.7 are cut toward zero to 50 and -3, "40" is converted to 40, 1e10 is
    // clamped to 2147483647, and null becomes 0.
    const Case cases[] = {
        {"BGMVolume : 50.9; SEVolume : 0;", 50, 0},
        {"BGMVolume : 100; SEVolume : 25 * 2 + 1;", 100, 51},
        {"BGMVolume : -3.7; SEVolume : \"40\";", -3, 40},
        {"BGMVolume : 1e10; SEVolume : null;", 2147483647, 0},
        // Undefined volumes read as 0, like the engine's integer form of undefined.
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        // 12345 is a sentinel: ending at 0 for an empty script proves that an undefined volume is
        // written as 0 rather than left untouched.
        globals.bgmVolume = 12345;
        globals.seVolume = 12345;
        const Outcome outcome = Read(std::string("Name : \"vol\";\n") + c.script);
        EXPECT_FALSE(outcome.exitCode.has_value()) << c.script;
        EXPECT_EQ(globals.bgmVolume, c.bgm) << c.script;
        EXPECT_EQ(globals.seVolume, c.se) << c.script;
    }
}

TEST_F(Configuration, OptionalSettingsKeepTheirDefaultsUnlessDefined) {
    // Only the required lines are given, so every optional setting must still hold its default.
    ASSERT_FALSE(Read("Name : \"a\"; BGMVolume : 1; SEVolume : 1;").exitCode.has_value());
    EXPECT_EQ(settings.rankingServer, "") << "no ranking server unless one is set";
    EXPECT_EQ(settings.rankingServerCaFile, "");  // off: the system's authorities
    EXPECT_EQ(settings.twitterApiServer, "https://api.twitter.com");
    EXPECT_EQ(settings.twitterConsumerKey, "");
    EXPECT_EQ(settings.twitterConsumerSecret, "");
    EXPECT_EQ(settings.windowScale, 1);

    // TwitterConsumerSecret is given as "se" ~ "cret", which shows the values are evaluated
    // expressions and the result, "secret", is what gets stored.
    ASSERT_FALSE(Read("Name : \"a\"; BGMVolume : 1; SEVolume : 1;\n"
                      "RankingServer : \"http://scores.example:8000\";\n"
                      "RankingServerCaFile : \"/etc/korvamoss/ca.pem\";\n"
                      "TwitterApiServer : \"http://127.0.0.1:9\";\n"
                      "TwitterConsumerKey : \"key\";\n"
                      "TwitterConsumerSecret : \"se\" ~ \"cret\";\n"
                      "WindowScale : 3;\n")
                     .exitCode.has_value());
    EXPECT_EQ(settings.rankingServer, "http://scores.example:8000");
    EXPECT_EQ(settings.rankingServerCaFile, "/etc/korvamoss/ca.pem");
    EXPECT_EQ(settings.twitterApiServer, "http://127.0.0.1:9");
    EXPECT_EQ(settings.twitterConsumerKey, "key");
    EXPECT_EQ(settings.twitterConsumerSecret, "secret");
    EXPECT_EQ(settings.windowScale, 3);
}

TEST_F(Configuration, WindowScaleStaysBetweenOneAndFour) {
    // 0 and -2 are raised to 1, 9 is lowered to 4, and 2.9 is cut to 2 before the range is
    // applied.
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"-2", 1}, {"1", 1}, {"4", 4}, {"9", 4}, {"2.9", 2}};
    for (const auto& [value, expected] : cases) {
        // Reset on each case so a scale left by the previous case cannot pass for the expected
        // one.
        settings = Settings{};
        ASSERT_FALSE(Read(std::string("Name : \"a\"; WindowScale : ") + value + ";").exitCode.has_value());
        EXPECT_EQ(settings.windowScale, expected) << value;
    }
}

TEST_F(Configuration, BrokenFilesEndTheProcessWithTheEngineText) {
    struct Case {
        std::string script;
        std::string message;
    };
    // Compile errors come as the file-level XRE1016 line followed by one XCE line with the line
    // number; the division by zero is a run-time error and gives a single XRE1001 line.
    const std::string compileFailed = "XRE1016:ファイル 'config.txt' のコンパイル中、コンパイルエラーが発生しました。";
    const Case cases[] = {
        {"Name : \"abc\";\nName : \"def\";", compileFailed + "\nXCE1012:2行目: 名前 'Name' はすでに定義されています。"},
        {"BGMVolume = 1;", compileFailed + "\nXCE1013:1行目: 名前 'BGMVolume' はまだ定義されていません。"},
        {"Name : \"abc\";\nBGMVolume : 100 / 0;", "XRE1001:ファイル 'config.txt' の2行目: ゼロで割ることはできません。"},
        {"Name : \"abc;\nBGMVolume : 1;", compileFailed + "\nXCE1002:1行目: 文字列を閉じる '\"' が必要です。"},
        {"/* Name\nBGMVolume : 1;", compileFailed + "\nXCE1003:1行目: コメントを閉じる '*/' が必要です。"},
        {"Name : \"abc\"\nBGMVolume : 1;", compileFailed + "\nXCE1007:1行目: ';' が必要です。"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Read(c.script);
        EXPECT_EQ(outcome.exitCode, -1) << c.script;
        ASSERT_EQ(outcome.boxes.size(), 1u) << c.script;
        // The engine's own errors have an empty caption, unlike the name refusals captioned エラー.
        EXPECT_EQ(outcome.boxes[0].caption, "") << c.script;
        EXPECT_EQ(outcome.boxes[0].text, c.message) << c.script;
    }
}

TEST_F(Configuration, MissingFileCannotBeOpened) {
    // No Read call, so no config.txt exists in the scratch folder.
    const Outcome outcome = ReadWritten();
    EXPECT_EQ(outcome.exitCode, -1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].caption, "");
    EXPECT_EQ(outcome.boxes[0].text, "XRE1032:ファイル'config.txt'が開けません。");
}

TEST_F(Configuration, OversizedFileIsRefused) {
    // 2 << 20 adds 2 MiB of spaces after a valid name, so the only possible failure is the file's
    // size.
    const Outcome outcome = Read("Name : \"a\";" + std::string(2 << 20, ' '));
    EXPECT_EQ(outcome.exitCode, -1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    EXPECT_EQ(outcome.boxes[0].caption, "");
    EXPECT_EQ(outcome.boxes[0].text, "XRE1006:ファイル'config.txt'が大きすぎます。");
}

TEST_F(Configuration, ReadsShiftJisUtf8AndByteOrderMarkFiles) {
    // A Shift-JIS comment and text with the 0x5C trail byte; the text is
    // not the name, so the file is fine.
    Outcome outcome = Read("// \x96\xBC\x91\x4F\n"
                           "Title : \"\x95\x5C\";\nName : \"sjis\";\nBGMVolume : 10;\nSEVolume : 20;\n");
    EXPECT_FALSE(outcome.exitCode.has_value());
    EXPECT_EQ(globals.playerName, "sjis");
    EXPECT_EQ(globals.bgmVolume, 10);
    EXPECT_EQ(globals.seVolume, 20);

    // UTF-8 with a byte order mark and Japanese comments, including one after a statement on the
    // same line.
    outcome = Read("\xEF\xBB\xBF// プレイヤーの名前\nName : \"utf8\"; // 英数字8文字まで\nBGMVolume : 30;\n");
    EXPECT_FALSE(outcome.exitCode.has_value());
    EXPECT_EQ(globals.playerName, "utf8");
    EXPECT_EQ(globals.bgmVolume, 30);

    // The Shift-JIS name itself is refused for its characters, not cut short.
    outcome = Read("Name : \"\x95\x5C\";");
    EXPECT_EQ(outcome.exitCode, -1);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    // The bytes 0x95 0x5C form one Shift-JIS character; the refusal is kBadCharacter, so the 0x5C
    // trail byte is not treated as a backslash escape that shortens the string.
    EXPECT_EQ(outcome.boxes[0].text.substr(0, outcome.boxes[0].text.find('\n')), kBadCharacter);
}

TEST_F(Configuration, CommandLineRankingServerWinsOverTheFile) {
    const std::string withServer = "Name : \"a\";\nRankingServer : \"http://scores.example:8000\";\n";
    // The empty override also wins: it removes the file's server rather than falling back to it.
    for (const char* given : {"http://127.0.0.1:8417", ""}) {
        OverrideRankingServer(std::string(given));
        ASSERT_FALSE(Read(withServer).exitCode.has_value());
        EXPECT_EQ(settings.rankingServer, given);
        settings = Settings{};
        // Settings are reset so the check cannot pass on the value left by the read before.
        ASSERT_FALSE(Read("Name : \"a\";").exitCode.has_value());
        EXPECT_EQ(settings.rankingServer, given) << "also where the file names none";
    }
    // Clearing the override lets the file's value through again and leaves no override behind for
    // later tests.
    OverrideRankingServer(std::nullopt);
    ASSERT_FALSE(Read(withServer).exitCode.has_value());
    EXPECT_EQ(settings.rankingServer, "http://scores.example:8000");
}

TEST_F(Configuration, ShippedConfigurationsAreValid) {
    // The Japanese one and the English one beside it say the same.
    for (const char* file : {"config.txt", "config.en.txt"}) {
        SCOPED_TRACE(file);
        // Opened in binary mode so line endings and non-ASCII bytes reach the reader exactly as
        // shipped.
        std::ifstream shipped(std::string(KORVA_SOURCE_DIR) + "/game/" + file, std::ios::binary);
        ASSERT_TRUE(shipped.is_open());
        std::ostringstream bytes;
        bytes << shipped.rdbuf();
        std::string script = bytes.str();
        settings = Settings{};
        Outcome outcome = Read(script);
        EXPECT_FALSE(outcome.exitCode.has_value());
        EXPECT_TRUE(outcome.boxes.empty());
        EXPECT_EQ(settings.rankingServer, "") << "the shipped settings name no ranking server";
        EXPECT_EQ(globals.playerName, "Player");
        EXPECT_EQ(globals.bgmVolume, 100);
        EXPECT_EQ(globals.seVolume, 100);

        // The optional settings shown commented out are valid once switched on,
        // and show the defaults.
        for (const char* name : {"RankingServer", "TwitterApiServer", "TwitterConsumerKey",
                                 "TwitterConsumerSecret", "WindowScale"}) {
            const std::string commented = std::string("// ") + name + " :";
            const size_t at = script.find(commented);
            ASSERT_NE(at, std::string::npos) << name;
            // Erasing three characters removes the leading "// " and switches that setting on for
            // the second read.
            script.erase(at, 3);
        }
        // Non-default values are set before the read, so matching the defaults afterwards proves
        // the file itself set them.
        settings.rankingServer = settings.twitterApiServer = "changed";
        settings.windowScale = 2;
        outcome = Read(script);
        EXPECT_FALSE(outcome.exitCode.has_value());
        // A default-constructed Settings supplies the expected default API server, so the test
        // does not repeat its value.
        const Settings defaults;
        // The example server is one a player's friends could reach, not
        // this computer.
        EXPECT_EQ(settings.rankingServer, "https://ranking.example.org");
        EXPECT_EQ(settings.twitterApiServer, defaults.twitterApiServer);
        EXPECT_EQ(settings.twitterConsumerKey, "");
        EXPECT_EQ(settings.twitterConsumerSecret, "");
        EXPECT_EQ(settings.windowScale, 1);
    }
}

}  // namespace
