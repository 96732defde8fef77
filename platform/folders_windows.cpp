// Folders on Windows, through the wide calls.
#include <windows.h>

#include <cwchar>
#include <cstdlib>

#include "platform/folders.h"
#include "platform/windows_internal.h"

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Only the two not-found errors give Absent; access denied or any other error gives Unknown, so a
// caller can tell a missing name from one it cannot see.
Presence LookUpPath(const std::string& path) {
    if (GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Presence::Present;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Presence::Absent : Presence::Unknown;
}

// The permission bits have no counterpart: a new folder takes its parent's
// access rules, which below the player's own folders are the player's.
bool MakeFolder(const std::string& path, unsigned) {
    return CreateDirectoryW(WidePath(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool EnterFolder(const std::string& path) { return SetCurrentDirectoryW(WidePath(path).c_str()); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The "*" pattern lists every entry of the folder; each name is turned from UTF-16 into UTF-8.
    HANDLE search = FindFirstFileW((WidePath(folder) + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        names.push_back(Utf8FromWide(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        // When the path does not fit, GetModuleFileNameW returns the full buffer size, so n ==
        // size means cut short.
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        // Sizes double from MAX_PATH: 260, 520, 1040, …, 16640, 33280; if 33280 is still too
        // short, the loop gives up with "".
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
    std::string path = Utf8FromWide(buffer);
    // Backslashes become '/', the separator the rest of the program expects.
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string HomeFolder() {
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    // An unset or empty USERPROFILE gives "", with no other source asked.
    if (!profile || !*profile) return {};
    std::string path = Utf8FromWide(profile);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool GameLivesBesideProgram() { return true; }

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    // Device names such as console handles are excluded along with folders.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool PathExists(const std::string& path) {
    // The attributes of a link are its own: a dangling one still counts.
    return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
