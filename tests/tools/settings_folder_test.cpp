// korva-settings writes where the game reads: the working folder when it
// holds data/, else the installed game's private data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

int ModeOf(const fs::path& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs the writer in the current folder with HOME and XDG_DATA_HOME as given
// ("" leaves the variable unset).
int RunWriter(const std::string& home, const std::string& dataHome) {
    const std::string writer = std::string(KORVA_BINARY_DIR) + "/tools/korva-settings";
    std::string command = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME='" + home + "' ";
    if (!dataHome.empty()) command += "XDG_DATA_HOME='" + dataHome + "' ";
    command += "'" + writer + "' --music 20 --verifier v --request-token t --request-token-secret s >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SettingsFolder, DefaultFollowsTheGame) {
    struct Case {
        const char* what;
        bool gameFolder;                // the current folder holds data/
        std::string dataHome;           // XDG_DATA_HOME, relative to the scratch folder
        std::string expected;           // where the files must land, likewise
    };
    const Case cases[] = {
        {"a game folder: right there", true, "", "."},
        {"installed, default data home", false, "", "home/.local/share/korvamoss"},
        {"installed, XDG_DATA_HOME set", false, "xdg", "xdg/korvamoss"},
    };
    for (const Case& c : cases) {
        test::ScratchFolder folder;
        const fs::path root = folder.path();
        fs::create_directories(root / "home");
        if (c.gameFolder) fs::create_directories(root / "data");
        ASSERT_EQ(RunWriter((root / "home").string(), c.dataHome.empty() ? "" : (root / c.dataHome).string()), 0)
            << c.what << " (build the korva-settings target first)";
        const fs::path where = root / c.expected;
        EXPECT_TRUE(fs::is_regular_file(where / "vkp17.cfg")) << c.what;
        EXPECT_EQ(ModeOf(where / "oauth.cfg"), 0600) << c.what;
        if (!c.gameFolder) {
            EXPECT_EQ(ModeOf(where), 0700) << c.what << ": the folder holds credentials";
            EXPECT_FALSE(fs::exists(root / "vkp17.cfg")) << c.what;
        }
    }
}

}  // namespace
