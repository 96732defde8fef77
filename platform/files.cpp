// Asset files. Assets are plain files below the working folder; the game's
// tables spell paths with '\', which is read as '/'. Opening them is the
// system's part (files_<system>.cpp); the handles are the same everywhere.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

std::vector<FILE*> openFiles;  // handle = index + 1

}  // namespace

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NormalisePath(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

int64_t AssetSize(const char* path) {
    return RegularFileSize(NormalisePath(path));
}

int OpenAsset(const char* path) {
    FILE* f = OpenRegularFile(NormalisePath(path));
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

