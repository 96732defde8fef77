#include "core/paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/translate.h"

// Where the shipped files sit, seen from the folder of the installed program;
// the build sets it from the install layout.
#ifndef KORVA_GAME_DATA_FROM_BIN
#define KORVA_GAME_DATA_FROM_BIN "../share/korvamoss"
#endif

namespace {

constexpr const char kAppFolder[] = "korvamoss";
constexpr const char kConfigName[] = "config.txt";
constexpr const char kEnglishConfigName[] = "config.en.txt";

GamePaths current;
std::string configFile = kConfigName;

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Normal form without a trailing slash, so names join with one '/'.
std::string Clean(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are invalid and ignored), else the default below home.
std::string BaseFolder(const std::string& variable, const std::string& home, const char* fallback) {
    if (IsAbsolute(variable)) return Clean(variable);
    if (home.empty()) return {};
    return Clean(std::filesystem::path(home) / fallback);
}

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The player's config.txt, copied from the shipped one the first time. When
// the copy cannot be made the shipped file is read as it is, so the game
// still starts with its defaults.
std::string PrepareConfigFile(const GamePaths& paths) {
    // The first copy speaks the player's language: its comments are the only
    // help a player has when editing it.
    const std::string shipped =
        paths.gameFolder + "/" + (JapaneseTexts() || !IsFile(paths.gameFolder + "/" + kEnglishConfigName)
                                      ? kConfigName
                                      : kEnglishConfigName);
    if (paths.configFolder.empty()) return shipped;
    const std::string own = paths.configFolder + "/" + kConfigName;
    const Presence found = LookUpPath(own);
    if (found == Presence::Present) return own;
    std::string bytes;
    // 0600: the file may come to hold the Twitter consumer secret.
    if (found != Presence::Absent || !MakePrivateFolder(paths.configFolder) || !ReadFile(shipped, &bytes) ||
        !WriteFileAtomic(own.c_str(), bytes.data(), bytes.size(), 0600)) {
        std::fprintf(stderr, "korvamoss: could not create %s; using the default settings\n", own.c_str());
        return shipped;
    }
    std::fprintf(stderr, "korvamoss: your settings (player name, volumes) are in %s\n", own.c_str());
    return own;
}

}  // namespace

const char* const kGameFileMarks[3] = {"data/ascii.png", "data/title.png", "data/gameover.png"};

namespace {

std::string ShippedFolderOf(const std::string& executable) {
    return IsAbsolute(executable)
               ? Clean(std::filesystem::path(executable).parent_path() / KORVA_GAME_DATA_FROM_BIN)
               : std::string();
}

}  // namespace

GamePaths ResolveGamePaths(const PathEnvironment& env) {
    GamePaths paths;
    if (env.workingFolderHasGameFiles || (env.workingFolderHasData && !env.executableInstalled)) return paths;
    paths.installed = true;
    paths.gameFolder = ShippedFolderOf(env.executable);
    const std::string home = IsAbsolute(env.home) ? Clean(env.home) : std::string();
    const std::string config = BaseFolder(env.xdgConfigHome, home, ".config");
    const std::string data = BaseFolder(env.xdgDataHome, home, ".local/share");
    paths.configFolder = config.empty() ? config : config + "/" + kAppFolder;
    paths.dataFolder = data.empty() ? data : data + "/" + kAppFolder;
    return paths;
}

PathEnvironment ReadPathEnvironment() {
    PathEnvironment env;
    env.workingFolderHasData = IsFolder("data");
    env.workingFolderHasGameFiles = env.workingFolderHasData;
    for (const char* mark : kGameFileMarks) env.workingFolderHasGameFiles = env.workingFolderHasGameFiles && IsFile(mark);
    env.executable = ExecutablePath();
    // Started from a shortcut or a console elsewhere, an unpacked game still
    // plays from its own folder.
    if (!env.workingFolderHasGameFiles && GameLivesBesideProgram()) {
        const size_t slash = env.executable.find_last_of('/');
        const std::string folder = slash == std::string::npos ? std::string() : env.executable.substr(0, slash);
        if (!folder.empty() && IsFolder(folder + "/data") && EnterFolder(folder)) {
            env.workingFolderHasData = env.workingFolderHasGameFiles = true;
            for (const char* mark : kGameFileMarks) env.workingFolderHasGameFiles = env.workingFolderHasGameFiles && IsFile(mark);
        }
    }
    const std::string shipped = ShippedFolderOf(env.executable);
    env.executableInstalled = !shipped.empty() && IsFolder(shipped + "/data");
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    env.home = HomeFolder();
    env.xdgConfigHome = variable("XDG_CONFIG_HOME");
    env.xdgDataHome = variable("XDG_DATA_HOME");
    return env;
}

bool UseGamePaths(const GamePaths& paths) {
    if (!paths.installed) {
        current = paths;
        configFile = kConfigName;
        return true;
    }
    if (paths.gameFolder.empty() || !IsFolder(paths.gameFolder + "/data")) {
        std::fprintf(stderr,
                     "korvamoss: the game's files are not in %s. Start the game in its own folder (the one "
                     "holding data/), or install it.\n",
                     paths.gameFolder.empty() ? "(unknown)" : paths.gameFolder.c_str());
        return false;
    }
    if (!paths.dataFolder.empty() && !MakePrivateFolder(paths.dataFolder)) {
        std::fprintf(stderr, "korvamoss: could not create %s; scores and screenshots will not be kept\n",
                     paths.dataFolder.c_str());
    }
    const std::string config = PrepareConfigFile(paths);
    if (!EnterFolder(paths.gameFolder)) {
        std::fprintf(stderr, "korvamoss: cannot enter %s\n", paths.gameFolder.c_str());
        return false;
    }
    current = paths;
    configFile = config;
    return true;
}

const GamePaths& CurrentGamePaths() { return current; }

const std::string& PlayerDataFolder() { return current.dataFolder; }

std::string PlayerDataFile(const char* name) {
    if (current.dataFolder.empty()) return {};
    if (!current.installed) return name;
    return current.dataFolder + "/" + name;
}

std::string ConfigFilePath() { return configFile; }

std::string ScreenshotFolder() {
    if (current.dataFolder.empty()) return {};
    if (!current.installed) return "ss";
    return current.dataFolder + "/ss";
}

bool MakePrivateFolder(const std::string& folder) {
    if (folder.empty()) return false;
    std::string partial;
    size_t at = 0;
    while (at != std::string::npos) {
        const size_t slash = folder.find('/', at + 1);
        partial = folder.substr(0, slash);
        if (!partial.empty() && partial != "/" && !MakeFolder(partial, 0700))
            return false;
        at = slash;
    }
    return IsFolder(folder);
}

bool EnsurePlayerDataFolder() {
    if (!current.installed) return true;
    return MakePrivateFolder(current.dataFolder);
}
