// Files on Windows, through the wide calls so that a game folder under any
// user name works. rename() does not replace an existing file here; the
// atomic write replaces with MoveFileExW instead.
#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/windows_internal.h"

namespace {

constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

bool WriteAll(HANDLE file, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : DWORD(size);
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

// ".NAME.tmpPID" with PID all digits: a temporary file of WriteFileAtomic.
DWORD TempOwner(const std::wstring& entry, const std::wstring& name) {
    const std::wstring prefix = L"." + name + L".tmp";
    if (entry.size() <= prefix.size() || entry.size() > prefix.size() + 10 || entry.compare(0, prefix.size(), prefix) != 0)
        return 0;
    unsigned long long pid = 0;
    for (size_t i = prefix.size(); i < entry.size(); ++i) {
        if (entry[i] < L'0' || entry[i] > L'9') return 0;
        pid = pid * 10 + unsigned(entry[i] - L'0');
    }
    return pid > 0 && pid <= 0xFFFFFFFFull ? DWORD(pid) : 0;
}

bool ProcessAlive(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // denied: someone's, leave it
    DWORD code = 0;
    const bool alive = !GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    CloseHandle(process);
    return alive;
}

// A writer killed between creating its temporary file and renaming it leaves
// the file behind; once that writer is gone nobody will finish it. Only our
// own pattern for this one name, only when its process is gone, and never
// folders.
void RemoveDeadWritersTemps(const std::string& folder, const std::string& name) {
    const std::wstring wideName = WideFromUtf8(name);
    const std::wstring wideFolder = WidePath(folder);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wideFolder + L"\\." + wideName + L".tmp*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const DWORD owner = TempOwner(found.cFileName, wideName);
        if (owner == 0 || owner == GetCurrentProcessId() || ProcessAlive(owner)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        DeleteFileW((wideFolder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The user this process runs as, as a string SID ("S-1-5-21-..."), or empty.
// Named outright rather than as OWNER RIGHTS, which Wine does not map to the
// user: a file so marked could then be neither replaced nor removed.
std::wstring CurrentUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::wstring();
    std::wstring sid;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(user->User.Sid, &text)) {
            sid = text;
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return sid;
}

}  // namespace

int64_t RegularFileSize(const std::string& path) {
    if (path.empty()) return -1;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return -1;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::FILE* OpenRegularFile(const std::string& path) {
    if (RegularFileSize(path) < 0) return nullptr;
    return _wfopen(WidePath(path).c_str(), L"rb");
}

bool CanReadFile(const std::string& path) {
    HANDLE file = CreateFileW(WidePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

int ProcessId() { return int(GetCurrentProcessId()); }

bool SyncAndRename(const char* temp, const char* target) {
    const std::wstring from = WidePath(temp);
    HANDLE file = CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool ok = FlushFileBuffers(file);
    CloseHandle(file);
    return ok && MoveFileExW(from.c_str(), WidePath(target).c_str(), kReplace);
}

// Permission bits have no counterpart here. A file others may read takes
// the folder's access rules; an owner-only one (mode without group or other
// bits: the player's key) gets an access list of its own, protected from
// the folder's, that lets in its owner alone, whatever the folder allows.
bool WriteFileAtomic(const char* path, const void* data, size_t size, unsigned mode) {
    std::string target = NormalisePath(path);
    if (target.empty()) return false;
    std::string folder = FolderOf(target);
    size_t slash = target.find_last_of('/');
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) return false;
    std::string temp = (folder == "." && slash == std::string::npos ? std::string() : folder + "/") +
                       "." + name + ".tmp" + std::to_string(GetCurrentProcessId());
    RemoveDeadWritersTemps(folder, name);
    const std::wstring wideTemp = WidePath(temp);
    // A fresh file of our own or nothing: CREATE_NEW never opens an existing
    // file or follows a link planted at the temporary name.
    PSECURITY_DESCRIPTOR ownerOnly = nullptr;
    if ((mode & 077) == 0) {
        const std::wstring acl = L"D:P(A;;FA;;;" + CurrentUserSid() + L")";
        if (acl.size() <= 13 || !ConvertStringSecurityDescriptorToSecurityDescriptorW(acl.c_str(), SDDL_REVISION_1,
                                                                                    &ownerOnly, nullptr)) {
            return false;  // never written with looser rules than asked for
        }
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = ownerOnly;
    attributes.bInheritHandle = FALSE;
    const auto create = [&] {
        return CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, ownerOnly != nullptr ? &attributes : nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        // Our process id's name, so left by an earlier process that had this
        // id and died mid-write (this process writes from one thread only).
        DeleteFileW(wideTemp.c_str());
        file = create();
    }
    if (ownerOnly != nullptr) LocalFree(ownerOnly);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = WriteAll(file, data, size) && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    if (!ok || !MoveFileExW(wideTemp.c_str(), WidePath(target).c_str(), kReplace)) {
        DeleteFileW(wideTemp.c_str());
        return false;
    }
    return true;
}
