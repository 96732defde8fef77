// Files on POSIX systems: regular files, the atomic write and the sweep of
// temporary files that dead writers left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// ".NAME.tmpPID" with PID all digits: a temporary file of WriteFileAtomic.
pid_t TempOwner(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".tmp";
    if (entry.size() <= prefix.size() || entry.size() > prefix.size() + 10 || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    long long pid = 0;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9') return 0;
        pid = pid * 10 + (entry[i] - '0');
    }
    return pid > 0 && pid <= 0x7FFFFFFF ? pid_t(pid) : 0;
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind; once that writer is gone nobody will finish it. Only our
// own pattern for this one name, only when its PID is dead, and only files
// or links, never folders.
void RemoveDeadWritersTemps(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        const pid_t owner = TempOwner(e->d_name, name);
        if (owner == 0 || owner == getpid()) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask: leave it
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
}

}  // namespace

int64_t RegularFileSize(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

std::FILE* OpenRegularFile(const std::string& path) {
    if (RegularFileSize(path) < 0) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

bool CanReadFile(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

int ProcessId() { return int(getpid()); }

bool SyncAndRename(const char* temp, const char* target) {
    int fd = open(temp, O_RDONLY);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    if (!ok || std::rename(temp, target) != 0) return false;
    int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool WriteFileAtomic(const char* path, const void* data, size_t size, unsigned mode) {
    std::string target = NormalisePath(path);
    if (target.empty()) return false;
    std::string folder = FolderOf(target);
    size_t slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (folder == "." && slash == std::string::npos ? std::string() : folder + "/") +
                       "." + name + ".tmp" + std::to_string(getpid());
    RemoveDeadWritersTemps(folder, name);
    // A fresh file of our own or nothing: never through a link someone
    // planted at the temporary name, never an existing file's permissions.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = open(temp.c_str(), flags, mode & 07777);
    if (fd < 0 && errno == EEXIST) {
        // Our PID's name, so left by an earlier process that had this PID and
        // died mid-write (this process writes from one thread only).
        unlink(temp.c_str());
        fd = open(temp.c_str(), flags, mode & 07777);
    }
    if (fd < 0) return false;
    // The umask may have taken bits away; the caller's mode is the one meant.
    bool ok = fchmod(fd, mode & 07777) == 0;
    ok = ok && WriteAll(fd, data, size) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
