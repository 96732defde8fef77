// Where the game finds its own files and keeps the player's.
//
// Two ways to run:
// - Working folder: started in a folder whose data/ holds the game's own
//   pictures (scripts/play, an unpacked copy), or a program that is not an
//   installed one started where a data/ folder is (the tests). Everything is
//   read and written there, by the bare names the game has always used. A
//   player's own ~/data folder does not count: the installed game started
//   from the desktop menu (working folder $HOME) stays installed.
// - Installed: started anywhere else. The shipped files are read from the
//   install's share/korvamoss, found from the executable's own location, and
//   nothing is ever written there. The player's config.txt lives in
//   $XDG_CONFIG_HOME/korvamoss/; save.dat, oauth.cfg, vkp17.cfg, replays/ and
//   the screenshots in ss/ live in $XDG_DATA_HOME/korvamoss/.
#pragma once

#include <string>

// What the rules look at, gathered from the running process (or made up by
// a test). Environment values are as found: empty when unset.
struct PathEnvironment {
    bool workingFolderHasGameFiles = false;  // ./data holds the game's own pictures
    std::string executable;                  // absolute path of the running program
    std::string home;                        // $HOME, or the password entry's home
    std::string xdgConfigHome;
    std::string xdgDataHome;
    bool workingFolderHasData = false;       // ./data is a folder, whatever it holds
    bool executableInstalled = true;         // the program has an install's shipped files beside it
};

// The pictures whose presence in ./data marks a folder as the game's own.
extern const char* const kGameFileMarks[3];

struct GamePaths {
    bool installed = false;
    // The shipped files (data/, bgm_main.mp3, the default config.txt).
    std::string gameFolder = ".";
    // Where config.txt is read; "." in working-folder mode.
    std::string configFolder = ".";
    // The player's own files; "." in working-folder mode. Empty when an
    // installed game finds no home folder at all: then nothing is written.
    std::string dataFolder = ".";
};

// The rules alone, without touching the file system.
GamePaths ResolveGamePaths(const PathEnvironment& env);
// The environment of this process. Where a game lives beside its program
// (Windows) and the working folder holds no data/, the program's folder
// becomes the working folder when it holds one.
PathEnvironment ReadPathEnvironment();

// Makes paths the ones every later call uses. In installed mode it also
// checks that the shipped files are there, creates the player's folders
// (0700: they hold credentials), copies the shipped config.txt to the
// player's config folder when there is none yet (and says where, once, on
// standard error), and makes the shipped folder the working folder so that
// assets keep their relative names. False, with the reason on standard error,
// when the shipped files cannot be found.
bool UseGamePaths(const GamePaths& paths);
const GamePaths& CurrentGamePaths();

// The player's data folder: "." in working-folder mode, else
// $XDG_DATA_HOME/korvamoss. Other features (replays/) put their folders here.
const std::string& PlayerDataFolder();
// A file of the player's: name inside PlayerDataFolder(), or "" when there
// is no data folder (reads then find nothing and writes fail).
std::string PlayerDataFile(const char* name);
// config.txt as this run reads it.
std::string ConfigFilePath();
// The screenshot folder, ss/ inside the data folder.
std::string ScreenshotFolder();

// Creates folder and any missing parents with mode 0700 (existing folders
// keep their mode). True when folder exists afterwards.
bool MakePrivateFolder(const std::string& folder);
// MakePrivateFolder(PlayerDataFolder()) in installed mode; true in working-
// folder mode, where the folder is the working folder itself.
bool EnsurePlayerDataFolder();
