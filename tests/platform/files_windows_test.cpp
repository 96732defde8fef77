// The Windows files of platform/: the atomic write replaces (rename does not
// here), names in any language go through the wide calls, and only dead
// writers' temporary files are swept.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

// UTF-8 text as the game holds it, and the same name as a path.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process of ours, suspended (alive until ended) or already ended.
struct Child {
    PROCESS_INFORMATION info{};
    explicit Child(bool keepRunning) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=-*";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const BOOL made = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE,
                                         (keepRunning ? CREATE_SUSPENDED : 0) | CREATE_NO_WINDOW, nullptr, nullptr,
                                         &startup, &info);
        EXPECT_TRUE(made);
        if (made && !keepRunning) WaitForSingleObject(info.hProcess, 30000);
    }
    ~Child() {
        if (!info.hProcess) return;
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 30000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    std::string Pid() const { return std::to_string(info.dwProcessId); }
};

TEST(WindowsFiles, AtomicWriteReplacesAndLeavesNothingBehind) {
    test::ScratchFolder folder;
    ASSERT_TRUE(WriteFileAtomic("save.dat", "a much longer old content", 25));
    ASSERT_TRUE(WriteFileAtomic("save.dat", "new", 3));
    EXPECT_EQ(folder.Read("save.dat"), "new");
    // A folder in the way: the write fails, the folder stays, no temporary.
    fs::create_directory("ss");
    EXPECT_FALSE(WriteFileAtomic("ss", "x", 1));
    EXPECT_TRUE(fs::is_directory("ss"));
    EXPECT_EQ(FolderEntries("."), (std::vector<std::string>{"save.dat", "ss"}));
}

// A file for its owner's eyes only (the player's key, the settings) is
// still its owner's to read, replace and remove: an access list that names
// no one the system knows as the user would lock the player out of it.
TEST(WindowsFiles, AnOwnerOnlyFileStaysItsOwnersToReplaceAndRemove) {
    test::ScratchFolder folder;
    ASSERT_TRUE(WriteFileAtomic("player.key", "first", 5, 0600));
    EXPECT_EQ(folder.Read("player.key"), "first");
    ASSERT_TRUE(WriteFileAtomic("player.key", "second", 6, 0600));
    EXPECT_EQ(folder.Read("player.key"), "second");
    std::error_code error;
    EXPECT_TRUE(fs::remove("player.key", error)) << error.message();
}

TEST(WindowsFiles, NamesInJapaneseGoThroughTheWideCalls) {
    test::ScratchFolder folder;
    const std::string dir = Utf8(u8"プレイヤー");
    const std::string file = dir + "/" + Utf8(u8"記録.dat");
    ASSERT_TRUE(MakeFolder(dir, 0700));
    EXPECT_TRUE(MakeFolder(dir, 0700)) << "an existing folder is made already";
    EXPECT_TRUE(IsFolder(dir));
    ASSERT_TRUE(WriteFileAtomic(file.c_str(), "12345678", 8));
    EXPECT_EQ(ReadWhole(fs::path(u8"プレイヤー") / fs::path(u8"記録.dat")), "12345678");
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{Utf8(u8"記録.dat")});
    EXPECT_EQ(LookUpPath(file), Presence::Present);
    EXPECT_EQ(LookUpPath(dir + "/none"), Presence::Absent);

    // The asset calls read the same file, '\' or '/' alike.
    std::string backslashed = file;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(AssetSize(backslashed.c_str()), 8);
    EXPECT_EQ(AssetSize(dir.c_str()), -1) << "a folder is not an asset";
    const int handle = OpenAsset(backslashed.c_str());
    ASSERT_GT(handle, 0);
    char bytes[16] = {};
    EXPECT_EQ(ReadAsset(bytes, sizeof bytes, handle), 8);
    CloseAsset(handle);
    EXPECT_EQ(std::string(bytes), "12345678");

    EXPECT_TRUE(EnterFolder(dir));
    EXPECT_EQ(fs::current_path().filename(), fs::path(u8"プレイヤー"));
}

TEST(WindowsFiles, SweepsOnlyDeadWritersOwnTemporaries) {
    test::ScratchFolder folder;
    Child ended(false);
    Child running(true);
    struct Entry {
        std::string name;
        bool removed;
    } entries[] = {
        {".a.bin.tmp" + ended.Pid(), true},     // a killed writer's
        {".a.bin.tmp" + running.Pid(), false},  // a writer still running
        {".a.bin.tmpabc", false},               // not a process id
        {".a.bin.tmp12345678901234", false},    // too long to be one
        {".b.bin.tmp" + ended.Pid(), false},    // another file's
        {"a.bin.tmp" + ended.Pid(), false},     // not hidden: not ours
    };
    for (const Entry& e : entries) folder.Write(e.name, "left");
    ASSERT_TRUE(WriteFileAtomic("a.bin", "new", 3));
    for (const Entry& e : entries) EXPECT_EQ(!folder.Exists(e.name), e.removed) << e.name;
    EXPECT_EQ(folder.Read("a.bin"), "new");
}

TEST(WindowsFiles, ProgramAndHomeAreAbsoluteWithForwardSlashes) {
    const std::string program = ExecutablePath();
    ASSERT_GT(program.size(), 7u);
    EXPECT_EQ(program.substr(1, 2), ":/") << program;
    EXPECT_EQ(program.find('\\'), std::string::npos) << program;
    EXPECT_EQ(program.substr(program.size() - 4), ".exe");
    EXPECT_TRUE(fs::exists(fs::path(std::u8string(program.begin(), program.end()))));
    EXPECT_TRUE(GameLivesBesideProgram());
}

}  // namespace
