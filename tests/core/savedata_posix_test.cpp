// save.dat: a write cut short by a crash or a full disk never costs the
// previous best scores (a child process is limited to a 4-byte file).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "core/globals.h"
#include "core/savedata.h"
#include "play/player.h"
#include "tests/core/savedata_support.h"

TEST_F(SaveDataTest, CrashOrFullDiskDuringTheWriteKeepsTheOldFile) {
    const std::string old = Bytes({0xD2, 0x04, 0, 0, 7, 0, 0, 0});
    folder_.Write("save.dat", old);
    SetBest(5555, 6666);
    // The child may write at most 4 bytes to any file. With the default
    // action of SIGXFSZ it dies in the middle of the write (a crash); with
    // the signal ignored the write fails as on a full disk.
    for (bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "crash" : "write error");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (!crash) signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4, 4};
            setrlimit(RLIMIT_FSIZE, &limit);
            WriteSaveData(player_.bestScore);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (crash) {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        } else {
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(FilesInFolder(), 1) << "the failed temporary file is removed";
        }
        EXPECT_EQ(folder_.Read("save.dat"), old);
        SetBest(0, 0);
        EXPECT_TRUE(ReadSaveData(player_.bestScore));
        EXPECT_EQ(player_.bestScore[0], 1234);
        EXPECT_EQ(player_.bestScore[1], 7);
        SetBest(5555, 6666);
    }
}
