// WriteFileAtomic's temporary file: the mode it leaves, links planted at its
// name, and leftovers of writers that were killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

// A PID that belonged to a process which has ended (a child reaped at once).
pid_t DeadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

unsigned ModeOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return ~0u;
    return st.st_mode & 07777;
}

TEST(AtomicWriteSafety, ModeIsTheCallersWhateverTheUmask) {
    test::ScratchFolder folder;
    struct Case {
        mode_t umask;
        unsigned mode;
    } cases[] = {{077, 0644}, {022, 0600}, {0, 0600}, {0777, 0640}};
    for (const Case& c : cases) {
        const mode_t old = umask(c.umask);
        EXPECT_TRUE(WriteFileAtomic("f.bin", "x", 1, c.mode));
        umask(old);
        EXPECT_EQ(ModeOf("f.bin"), c.mode) << std::oct << "umask " << c.umask;
    }
    // Replacing a file keeps to the mode asked for, not the old file's.
    ASSERT_TRUE(WriteFileAtomic("g.bin", "1", 1, 0644));
    ASSERT_TRUE(WriteFileAtomic("g.bin", "2", 1, 0600));
    EXPECT_EQ(ModeOf("g.bin"), 0600u);
    EXPECT_EQ(folder.Read("g.bin"), "2");
}

TEST(AtomicWriteSafety, NeverWritesThroughALinkAtItsTemporaryName) {
    test::ScratchFolder folder;
    folder.Write("victim.txt", "untouched");
    const std::string temp = ".a.bin.tmp" + std::to_string(getpid());
    ASSERT_EQ(symlink((folder.path() / "victim.txt").c_str(), temp.c_str()), 0);
    ASSERT_TRUE(WriteFileAtomic("a.bin", "payload", 7, 0600));
    EXPECT_EQ(folder.Read("victim.txt"), "untouched");
    EXPECT_EQ(folder.Read("a.bin"), "payload");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("a.bin")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
}

// A temporary goes only when no writer holds its lock, whatever its PID
// says: a live writer in another PID namespace or on another machine sharing
// the folder has a PID that means nothing here.
TEST(AtomicWriteSafety, RemovesOnlyTemporariesNoWriterHolds) {
    test::ScratchFolder folder;
    const pid_t dead = DeadPid();
    const pid_t alsoDead = DeadPid();
    const std::string live = std::to_string(getppid());
    struct Entry {
        std::string name;
        bool locked;
        bool removed;
    } entries[] = {
        {".a.bin.tmp" + std::to_string(dead), false, true},    // a killed writer's
        {".a.bin.tmp" + live, false, true},                    // its PID taken by another process since
        {".a.bin.tmp" + std::to_string(alsoDead + 1), true, false},  // a writer elsewhere, still writing
        {".a.bin.tmp" + live + "1", true, false},
        {".a.bin.tmpabc", false, false},                       // not a PID
        {".a.bin.tmp", false, false},
        {".a.bin.tmp12345678901234", false, false},            // too long to be a PID
        {".b.bin.tmp" + std::to_string(dead), false, false},   // another file's: its own writer cleans it
        {"a.bin.tmp" + std::to_string(dead), false, false},    // not hidden: not ours
    };
    std::vector<int> held;
    for (const Entry& e : entries) {
        folder.Write(e.name, "left");
        if (!e.locked) continue;
        const int fd = open(e.name.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        held.push_back(fd);
    }
    fs::create_directory(".a.bin.tmp" + std::to_string(alsoDead));  // a folder is never removed
    ASSERT_TRUE(WriteFileAtomic("a.bin", "new", 3));
    for (const Entry& e : entries) EXPECT_EQ(!folder.Exists(e.name), e.removed) << e.name;
    EXPECT_TRUE(fs::is_directory(".a.bin.tmp" + std::to_string(alsoDead)));
    EXPECT_EQ(folder.Read("a.bin"), "new");
    for (int fd : held) close(fd);
}

// Our own PID's name held by a live writer elsewhere (another namespace with
// the same PID): never taken from it; this write fails instead.
TEST(AtomicWriteSafety, NeverTakesAHeldTemporaryAtItsOwnName) {
    test::ScratchFolder folder;
    const std::string temp = ".a.bin.tmp" + std::to_string(getpid());
    folder.Write(temp, "theirs");
    const int fd = open(temp.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_FALSE(WriteFileAtomic("a.bin", "mine", 4));
    EXPECT_EQ(folder.Read(temp), "theirs");
    close(fd);
    EXPECT_TRUE(WriteFileAtomic("a.bin", "mine", 4)) << "free once let go";
    EXPECT_EQ(folder.Read("a.bin"), "mine");
}

}  // namespace
