// Where files live: the rules that pick the folders, and an installed game
// in a made-up prefix with a fresh HOME, read and written by the real code.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/config.h"
#include "core/globals.h"
#include "core/paths.h"
#include "net/launcher_file.h"
#include "net/launcher_settings.h"
#include "platform/translate.h"
#include "play/player.h"
#include "front/replay_files.h"
#include "core/savedata.h"
#include "script/engine.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

// Positional PathEnvironment fields: the first flag alone makes the working folder win over every
// variable. XDG folders must be absolute to count, and their trailing slash is dropped
// ("/var/tmp/d/" gives "/var/tmp/d/korvamoss"). A relative HOME gives empty folders, meaning
// nowhere to write. The last two flags pick between working folder and installed game when the
// first is false.
TEST(PathRules, FoldersFromEnvironment) {
    struct Case {
        const char* what;
        PathEnvironment env;
        bool installed;
        std::string config, data;
    };
    const Case cases[] = {
        {"a folder holding data/ is the working folder, whatever the variables say",
         {true, "/usr/games/korvamoss", "/home/ann", "/x/conf", "/x/data"}, false, ".", "."},
        {"installed, XDG variables unset: defaults below HOME",
         {false, "/usr/games/korvamoss", "/home/ann", "", ""}, true, "/home/ann/.config/korvamoss",
         "/home/ann/.local/share/korvamoss"},
        {"absolute XDG variables win",
         {false, "/usr/games/korvamoss", "/home/ann", "/cfg", "/var/tmp/d/"}, true, "/cfg/korvamoss",
         "/var/tmp/d/korvamoss"},
        {"relative XDG variables are invalid and ignored",
         {false, "/usr/games/korvamoss", "/home/ann", "cfg", "./data"}, true, "/home/ann/.config/korvamoss",
         "/home/ann/.local/share/korvamoss"},
        {"trailing slashes and dots in HOME are tidied",
         {false, "/usr/games/korvamoss", "/home/ann/./", "", ""}, true, "/home/ann/.config/korvamoss",
         "/home/ann/.local/share/korvamoss"},
        {"no usable HOME but absolute XDG variables", {false, "/usr/games/korvamoss", "", "/c", "/d"}, true,
         "/c/korvamoss", "/d/korvamoss"},
        {"a relative HOME is no home: nowhere to write", {false, "/usr/games/korvamoss", "ann", "", ""}, true, "",
         ""},
        // Started from the desktop menu in a HOME that has a data/ folder of
        // the player's own: still the installed game.
        {"a data/ folder without the game's pictures leaves the installed game installed",
         {false, "/usr/games/korvamoss", "/home/ann", "", "", true, true}, true, "/home/ann/.config/korvamoss",
         "/home/ann/.local/share/korvamoss"},
        {"a program that is not installed takes any data/ folder as its working folder",
         {false, "/work/build/korvamoss", "/home/ann", "", "", true, false}, false, ".", "."},
        {"a program that is not installed and no data/ here: looked for as installed",
         {false, "/work/build/korvamoss", "/home/ann", "", "", false, false}, true, "/home/ann/.config/korvamoss",
         "/home/ann/.local/share/korvamoss"},
    };
    for (const Case& c : cases) {
        const GamePaths paths = ResolveGamePaths(c.env);
        EXPECT_EQ(paths.installed, c.installed) << c.what;
        EXPECT_EQ(paths.configFolder, c.config) << c.what;
        EXPECT_EQ(paths.dataFolder, c.data) << c.what;
    }
}

// The game folder is derived from the program's location: "/usr/games/korvamoss" gives a
// share/korvamoss folder under /usr/, and "/opt/k/games/korvamoss" stays under /opt/k/. An empty
// program path gives "", and the working-folder case gives ".".
TEST(PathRules, GameFilesBesideTheProgram) {
    const GamePaths a = ResolveGamePaths({false, "/usr/games/korvamoss", "/h", "", ""});
    const GamePaths b = ResolveGamePaths({false, "/opt/k/games/korvamoss", "/h", "", ""});
    EXPECT_EQ(a.gameFolder.substr(0, 5), "/usr/");
    EXPECT_NE(a.gameFolder.find("/share/korvamoss"), std::string::npos) << a.gameFolder;
    EXPECT_EQ(b.gameFolder.substr(0, 7), "/opt/k/") << b.gameFolder;
    EXPECT_EQ(ResolveGamePaths({false, "", "/h", "", ""}).gameFolder, "") << "unknown program, unknown files";
    EXPECT_EQ(ResolveGamePaths({true, "/usr/games/korvamoss", "/h", "", ""}).gameFolder, ".");
}

// Returns the permission bits, special bits included, or -1 when stat fails, so a missing path
// never matches 0700.
int ModeOf(const fs::path& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is flushed and closed at the end of its statement, so the file is complete
// when Spit returns.
void Spit(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every file below root with its contents, to prove nothing changed there.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> files;
    // Folders are recorded as "<folder>", so even a new empty folder changes the snapshot.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        files[entry.path().string()] = entry.is_regular_file() ? Slurp(entry.path()) : "<folder>";
    }
    return files;
}

const char kShippedConfig[] = "Name : \"Player\";\nBGMVolume : 40;\nSEVolume : 30;\n";

// A made-up install (prefix/usr/games/korvamoss and its share folder) and a
// fresh home, both inside the scratch folder.
class InstalledGame : public ::testing::Test {
protected:
    // The fake program and home both lie inside the scratch folder. The assertion stops the test
    // before it writes anything if the derived game folder ends up outside it. Creating data/ and
    // config.txt there makes the game folder complete enough to be accepted.
    void SetUp() override {
        root = folder.path();
        env.executable = (root / "usr/games/korvamoss").string();
        env.home = (root / "home/ann").string();
        fs::create_directories(env.home);
        shipped = ResolveGamePaths(env).gameFolder;
        ASSERT_EQ(shipped.string().rfind(root.string(), 0), 0u) << shipped;
        fs::create_directories(shipped / "data");
        Spit(shipped / "config.txt", kShippedConfig);
    }
    void TearDown() override {
        // Resets the process-wide paths so later tests do not inherit this install's folders.
        UseGamePaths(GamePaths{});
    }
    fs::path Home() const { return env.home; }

    test::ScratchFolder folder;
    fs::path root;
    fs::path shipped;
    PathEnvironment env;
    CPlayer player;
};

// On first use, the config and data folders are created with mode 0700, along with any missing
// parents. The shipped config is copied byte for byte with mode 0600. Every path getter points
// into the new folders, and the current directory becomes the shipped folder. Nothing under the
// prefix changes.
TEST_F(InstalledGame, FirstStartMakesPrivateFoldersAndCopiesTheConfig) {
    const auto prefixBefore = Snapshot(root / "usr");
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));

    const fs::path config = Home() / ".config/korvamoss";
    const fs::path data = Home() / ".local/share/korvamoss";
    EXPECT_EQ(ModeOf(config), 0700);
    EXPECT_EQ(ModeOf(data), 0700);
    EXPECT_EQ(ModeOf(Home() / ".config"), 0700) << "missing parents are private too";
    EXPECT_EQ(Slurp(config / "config.txt"), kShippedConfig);
    EXPECT_EQ(ModeOf(config / "config.txt"), 0600) << "it may come to hold the consumer secret";
    EXPECT_EQ(ConfigFilePath(), (config / "config.txt").string());
    EXPECT_EQ(PlayerDataFolder(), data.string());
    EXPECT_EQ(PlayerDataFile("save.dat"), (data / "save.dat").string());
    EXPECT_EQ(ScreenshotFolder(), (data / "ss").string());
    EXPECT_EQ(fs::current_path(), fs::canonical(shipped)) << "assets keep their relative names";
    EXPECT_EQ(Snapshot(root / "usr"), prefixBefore);
}

TEST_F(InstalledGame, TheFirstConfigSpeaksThePlayersLanguage) {
    const char english[] = "// English comments\nName : \"Player\";\n";
    Spit(shipped / "config.en.txt", english);
    const fs::path own = Home() / ".config/korvamoss/config.txt";
    struct Case {
        const char* lang;
        const char* expected;
    } cases[] = {{"ja_JP.UTF-8", kShippedConfig}, {"C.UTF-8", english}, {"de_DE.UTF-8", english}};
    // The player's copy is removed before each language; otherwise the existing file would be kept
    // and no new copy made. Japanese gets the shipped file, while C and German get config.en.txt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        fs::remove(own);
        setenv("LANG", c.lang, 1);
        StartTranslationsIn(KORVA_BINARY_DIR "/locale");
        ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));
        EXPECT_EQ(Slurp(own), c.expected);
        StopTranslations();
    }
    unsetenv("LANG");
    unsetenv("LANGUAGE");
}

TEST_F(InstalledGame, PlayersFilesGoToTheDataFolderAndNeverUnderThePrefix) {
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));
    const auto prefixBefore = Snapshot(root / "usr");
    const fs::path data = Home() / ".local/share/korvamoss";

    // The player may remove the folder while playing: the save makes it again.
    fs::remove_all(data);
    player.bestScore[0] = 1234;
    player.bestScore[1] = -5;
    WriteSaveData(player.bestScore);
    EXPECT_EQ(Slurp(data / "save.dat"), std::string("\xD2\x04\0\0\xFB\xFF\xFF\xFF", 8));
    EXPECT_EQ(ModeOf(data), 0700);
    player.bestScore[0] = player.bestScore[1] = 0;
    EXPECT_TRUE(ReadSaveData(player.bestScore));
    EXPECT_EQ(player.bestScore[0], 1234);
    EXPECT_EQ(player.bestScore[1], -5);

    // Launcher settings are read from the data folder, not the working folder.
    const auto launcher = BuildLauncherSettingsFile(33, 44, 0, "");
    Spit(data / "vkp17.cfg", std::string(launcher.begin(), launcher.end()));
    // An empty vkp17.cfg in the shipped folder must not be read instead; the volumes 33 and 44
    // come from the data folder's file.
    Spit(shipped / "vkp17.cfg", "");  // a stray file in the shipped folder is not ours
    EXPECT_TRUE(ReadLauncherSettings());
    EXPECT_EQ(globals.bgmVolume, 33);
    EXPECT_EQ(globals.seVolume, 44);
    fs::remove(shipped / "vkp17.cfg");

    // Replays are kept beside save.dat.
    EXPECT_EQ(ReplayFolder(), (data / "replays").string());
    // The first kept replay is numbered 000001 inside the replays folder.
    EXPECT_TRUE(KeepReplay({1, 2, 3}, false, 0, 0));
    EXPECT_TRUE(fs::is_regular_file(data / "replays/game-000001.kvr"));

    EXPECT_EQ(Snapshot(root / "usr"), prefixBefore);
}

TEST_F(InstalledGame, ThePlayersConfigIsReadAndNeverOverwritten) {
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));
    const fs::path own = Home() / ".config/korvamoss/config.txt";
    const std::string edited = "Name : \"Ann\";\nBGMVolume : 7;\nSEVolume : 8;\n";
    Spit(own, edited);
    // A second start finds the player's file and leaves it unchanged.
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));  // the next start
    EXPECT_EQ(Slurp(own), edited);

    // ReadConfiguration runs between engine start and stop, and the configuration is released
    // before the engine stops.
    StartScriptEngine();
    ReadConfiguration();
    ReleaseConfiguration();
    StopScriptEngine();
    EXPECT_EQ(globals.playerName, "Ann");
    EXPECT_EQ(globals.bgmVolume, 7);
    EXPECT_EQ(globals.seVolume, 8);
}

TEST_F(InstalledGame, AnUnwritableConfigFolderFallsBackToTheShippedFile) {
    // A regular file named .config makes the config folder impossible to create; the shipped file
    // is then read instead, and the data folder is still made.
    Spit(Home() / ".config", "a file where the folder should be");
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));
    EXPECT_EQ(ConfigFilePath(), (shipped / "config.txt").string());
    EXPECT_TRUE(fs::is_directory(Home() / ".local/share/korvamoss")) << "the data folder does not depend on it";
}

TEST_F(InstalledGame, MissingGameFilesAreRefusedBeforeAnythingIsCreated) {
    fs::remove_all(shipped / "data");
    const fs::path before = fs::current_path();
    // Without the shipped data/ folder the paths are refused. No folder is created, the current
    // directory stays, and the current paths are not marked installed.
    EXPECT_FALSE(UseGamePaths(ResolveGamePaths(env)));
    EXPECT_FALSE(fs::exists(Home() / ".config"));
    EXPECT_FALSE(fs::exists(Home() / ".local"));
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(CurrentGamePaths().installed);
}

// With an empty HOME and no XDG variables there are no player folders. The save and replays write
// nothing and reading finds nothing, while config still comes from the shipped folder; the prefix
// must stay untouched throughout.
TEST_F(InstalledGame, NoHomeMeansNothingIsWritten) {
    env.home = "";
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths(env)));
    EXPECT_EQ(PlayerDataFile("save.dat"), "");
    EXPECT_EQ(ScreenshotFolder(), "");
    EXPECT_EQ(ConfigFilePath(), (shipped / "config.txt").string());
    const auto prefixBefore = Snapshot(root / "usr");
    WriteSaveData(player.bestScore);
    EXPECT_FALSE(ReadSaveData(player.bestScore));
    EXPECT_FALSE(KeepReplay({1, 2, 3}, false, 0, 0));
    EXPECT_EQ(Snapshot(root / "usr"), prefixBefore);
}

// What this process sees: a data/ folder alone is not the game's, the
// pictures make it so; the test program is not an installed one.
TEST(WorkingFolder, OnlyTheGamesOwnPicturesMarkTheFolder) {
    test::ScratchFolder folder;
    EXPECT_FALSE(ReadPathEnvironment().workingFolderHasData);
    folder.Write("data/notes.txt", "mine");
    PathEnvironment env = ReadPathEnvironment();
    EXPECT_TRUE(env.workingFolderHasData);
    EXPECT_FALSE(env.workingFolderHasGameFiles);
    EXPECT_FALSE(env.executableInstalled);
    // Each mark is written only after checking the flag is still false, so the flag becomes true
    // only once every mark in kGameFileMarks exists.
    for (const char* mark : kGameFileMarks) {
        EXPECT_FALSE(ReadPathEnvironment().workingFolderHasGameFiles) << "before " << mark;
        folder.Write(mark, "png");
    }
    EXPECT_TRUE(ReadPathEnvironment().workingFolderHasGameFiles);
}

TEST(WorkingFolder, BareNamesAsAlways) {
    test::ScratchFolder folder;
    // The first flag makes the working folder win over the absolute XDG folders, so every name
    // stays a bare relative one and the current directory is left alone.
    ASSERT_TRUE(UseGamePaths(ResolveGamePaths({true, "/usr/games/korvamoss", "/h", "/c", "/d"})));
    EXPECT_EQ(PlayerDataFolder(), ".");
    EXPECT_EQ(PlayerDataFile("save.dat"), "save.dat");
    EXPECT_EQ(ScreenshotFolder(), "ss");
    EXPECT_EQ(ConfigFilePath(), "config.txt");
    EXPECT_EQ(fs::current_path(), folder.path());
}

}  // namespace
