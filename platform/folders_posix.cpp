// Folders on POSIX systems.
#include "platform/folders.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// stat follows links, so a link to a folder counts as a folder; any failure of stat, missing or
// unreadable, gives false.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a dangling link is Present; only ENOENT means Absent, and any
// other error, such as a parent that cannot be searched, is Unknown.
Presence LookUpPath(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return Presence::Present;
    return errno == ENOENT ? Presence::Absent : Presence::Unknown;
}

bool MakeFolder(const std::string& path, unsigned mode) {
    // The mode given is further narrowed by the process's umask.
    return mkdir(path.c_str(), mode_t(mode)) == 0 || errno == EEXIST;
}

bool EnterFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    // Entries come in the order readdir gives them, unsorted.
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(dir);
    return names;
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink writes no terminator, so the string takes its length from n; where /proc/self/exe
    // does not exist the call fails and the result is "".
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return n > 0 ? std::string(buffer.data(), size_t(n)) : std::string();
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // HOME is trusted only when absolute; otherwise the password database is asked, and only if
    // that fails is a relative HOME returned as it stands.
    if (home && home[0] == '/') return home;
    struct passwd entry;
    struct passwd* found = nullptr;
    // The password entry's strings live in this buffer; if 16384 bytes are too few, getpwuid_r
    // fails and the fallback below applies.
    std::vector<char> text(16384);
    if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return home ? home : "";
}

bool GameLivesBesideProgram() { return false; }

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
