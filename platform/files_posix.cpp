// Files on POSIX systems: regular files, the atomic write and the sweep of
// temporary files that dead writers left behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

// Removes the temporary at `entry` when no writer holds its lock. Every
// writer locks its temporary for as long as it lives; the kernel (or the NFS
// server) drops the lock when the writer dies, wherever it ran. A PID alone
// cannot say that: a writer in another PID namespace, a container or on
// another machine sharing the home folder looks dead from here.
void RemoveIfUnlocked(int dirFd, const char* entry) {
    struct stat named;
    if (fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISLNK(named.st_mode)) {
        // Nobody writes through a link at our name (the writer refuses to).
        unlinkat(dirFd, entry, 0);
        return;
    }
    if (!S_ISREG(named.st_mode)) return;
    // Read and write: a lock over NFS needs a file open for writing.
    const int fd = openat(dirFd, entry, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat held;
    // Still the same file under the name once the lock is ours: the writer
    // may have renamed it and made a new one in between.
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dirFd, entry, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
        unlinkat(dirFd, entry, 0);
    }
    close(fd);
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind; once that writer is gone nobody will finish it. Only our
// own pattern for this one name, never folders, never a temporary whose
// writer still holds it.
void RemoveDeadWritersTemps(const std::string& folder, const std::string& name) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        const pid_t owner = TempOwner(e->d_name, name);
        if (owner == 0 || owner == getpid()) continue;
        RemoveIfUnlocked(dirfd(dir), e->d_name);
    }
    closedir(dir);
}

// Creates the temporary and locks it for this writer's lifetime. A sweeper
// may take the file between the two; then the name is free again: once more.
int CreateLockedTemp(const std::string& temp, unsigned mode) {
    // A fresh file of our own or nothing: never through a link someone
    // planted at the temporary name, never an existing file's permissions.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(temp.c_str(), flags, mode & 07777);
        if (fd < 0 && errno == EEXIST) {
            // Our PID's name: left by a process that had this PID before and
            // died mid-write, unless a writer elsewhere with the same PID
            // still holds it (this process writes from one thread only).
            const std::string folder = FolderOf(temp);
            const size_t slash = temp.find_last_of('/');
            const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                RemoveIfUnlocked(dir, slash == std::string::npos ? temp.c_str() : temp.c_str() + slash + 1);
                close(dir);
            }
            fd = open(temp.c_str(), flags, mode & 07777);
        }
        if (fd < 0) return -1;
        struct stat st;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    return -1;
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
    const int fd = CreateLockedTemp(temp, mode);
    if (fd < 0) return false;
    // The umask may have taken bits away; the caller's mode is the one meant.
    bool ok = fchmod(fd, mode & 07777) == 0;
    ok = ok && WriteAll(fd, data, size) && fsync(fd) == 0;
    // Renamed while still locked, so no sweeper ever takes a finished file.
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    close(fd);  // fsync has already said whether the bytes are on disk
    if (!ok) return false;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}
