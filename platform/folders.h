// Folders and where this program is: the system's part of finding the game's
// files and keeping the player's. Paths are UTF-8 with '/' between names.
#pragma once

#include <string>
#include <vector>

bool IsFolder(const std::string& path);

// Whether something (of any kind, links not followed) has this name.
enum class Presence { Present, Absent, Unknown };
Presence LookUpPath(const std::string& path);

// Creates one folder with the given permission bits (where the system has
// them). True when it was made or already existed.
bool MakeFolder(const std::string& path, unsigned mode);

// Makes path the working folder.
bool EnterFolder(const std::string& path);

// The names in a folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// Absolute path of the running program, "" when the system does not say.
std::string ExecutablePath();

// The user's home folder as the system knows it, "" when there is none.
std::string HomeFolder();

// True where a game is one folder a player unpacks anywhere and starts from
// there (Windows), so its program's folder is the game's folder; false where
// games are installed apart from the player's files.
bool GameLivesBesideProgram();

// A regular file (links followed) by this name.
bool IsFile(const std::string& path);

// Anything at all by this name, a dangling link included (links not
// followed): where a file must never be replaced, even a broken one.
bool PathExists(const std::string& path);
