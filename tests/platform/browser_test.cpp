// SHARE's opener: the desktop's xdg-open is started without a shell and its
// exit status is what OpenInBrowser reports, so "no browser" can be said.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/seams.h"
#include "tests/support/harness.h"

namespace {

class Opener : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        SetBrowserSeam(nullptr);
        SetBrowserStartSeam(nullptr);
        folder.Write("bin/.keep", "");
        folder.Write("empty/.keep", "");
    }
    void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

    // An xdg-open that writes its arguments, one a line, and ends with status.
    void FakeOpener(int status) {
        folder.Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"" +
                                         (folder.path() / "args").string() + "\"; done\nexit " +
                                         std::to_string(status) + "\n");
        chmod((folder.path() / "bin/xdg-open").c_str(), 0755);
        setenv("PATH", (folder.path() / "bin").c_str(), 1);
    }

    test::ScratchFolder folder;
    std::string oldPath;
};

TEST_F(Opener, TheOpenersExitStatusIsTheAnswer) {
    struct Case {
        int status;
        bool opened;
    };
    for (const Case c : {Case{0, true}, Case{3, false}, Case{4, false}}) {
        FakeOpener(c.status);
        EXPECT_EQ(OpenInBrowser("http://example.invalid/a"), c.opened) << "status " << c.status;
    }
}

TEST_F(Opener, NoOpenerOnThePathIsNoBrowser) {
    setenv("PATH", (folder.path() / "empty").c_str(), 1);
    EXPECT_FALSE(OpenInBrowser("http://example.invalid/a"));
    EXPECT_FALSE(OpenInBrowser(""));
}

TEST_F(Opener, TheAddressIsOneArgumentAndNoShellReadsIt) {
    FakeOpener(0);
    const std::string url = "http://x.invalid/?a=1&b=$(touch pwned);c='d' \"e\"`id`";
    ASSERT_TRUE(OpenInBrowser(url.c_str()));
    EXPECT_EQ(folder.Read("args"), url + "\n");
    EXPECT_FALSE(folder.Exists("pwned"));
}

// Only web addresses reach the opener, on every system: a file, a command
// scheme or another program's handler is not the game's to open.
TEST_F(Opener, OnlyWebAddressesAreOpened) {
    FakeOpener(0);
    for (const char* other : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "-h", "ms-settings:",
                              "HTTP//no-colon", "/usr/bin/xterm"}) {
        EXPECT_FALSE(OpenInBrowser(other)) << other;
    }
    EXPECT_FALSE(folder.Exists("args")) << "the opener never started";
    EXPECT_TRUE(OpenInBrowser("https://example.invalid/a"));
    EXPECT_EQ(folder.Read("args"), "https://example.invalid/a\n");
}

}  // namespace
