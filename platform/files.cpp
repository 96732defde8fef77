// Asset files and atomic writes. Assets are plain files below the working
// folder; the game's tables spell paths with '\', which is read as '/'.
#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

std::vector<FILE*> openFiles;  // handle = index + 1

std::string Normalise(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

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

}  // namespace

int64_t AssetSize(const char* path) {
    struct stat st;
    std::string p = Normalise(path);
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

int OpenAsset(const char* path) {
    std::string p = Normalise(path);
    struct stat st;
    if (p.empty() || stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return 0;
    for (size_t i = 0; i < openFiles.size(); ++i) {
        if (!openFiles[i]) {
            openFiles[i] = f;
            return int(i) + 1;
        }
    }
    openFiles.push_back(f);
    return int(openFiles.size());
}

int64_t ReadAsset(void* buffer, int64_t size, int handle) {
    if (handle <= 0 || handle > int(openFiles.size()) || !openFiles[handle - 1] || size < 0 || !buffer)
        return -1;
    FILE* f = openFiles[handle - 1];
    size_t n = std::fread(buffer, 1, size_t(size), f);
    if (n < size_t(size) && std::ferror(f)) return -1;
    return int64_t(n);
}

void CloseAsset(int handle) {
    if (handle <= 0 || handle > int(openFiles.size()) || !openFiles[handle - 1]) return;
    std::fclose(openFiles[handle - 1]);
    openFiles[handle - 1] = nullptr;
}

void PlatformFilesEnd() {
    for (FILE*& f : openFiles) {
        if (f) std::fclose(f);
        f = nullptr;
    }
    openFiles.clear();
}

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
    std::string target = Normalise(path);
    if (target.empty()) return false;
    std::string folder = FolderOf(target);
    size_t slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (folder == "." && slash == std::string::npos ? std::string() : folder + "/") +
                       "." + name + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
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
