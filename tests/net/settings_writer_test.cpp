// The settings writer (tools/korva-settings) and the game agree on both files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "net/launcher_settings.h"
#include "tests/net/link_fixture.h"

namespace {

using namespace net_test;

// The writer tool is expected at this path under the build folder.
std::string WriterPath() {
    return std::string(KORVA_BINARY_DIR) + "/tools/korva-settings";
}

class SettingsWriterTest : public LinkFixture {
protected:
    // Runs the tool on the fixture's scratch folder with stderr merged into stdout. It returns the
    // exit code, or -1 when the process did not exit normally, such as after a signal.
    int RunWriter(const std::string& arguments, std::vector<std::string>* output = nullptr) {
        int status = 0;
        auto lines = RunLines(ShellQuote(WriterPath()) + " --dir " + ShellQuote(folder.path().string()) + " " +
                                  arguments + " 2>&1",
                              &status);
        if (output) *output = lines;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SettingsWriterTest, GameCompletesTheLinkFromTheWrittenFiles) {
    globals.quitRequested = false;
    std::vector<std::string> output;
    // The effects volume of 255 is expected to read back as 100.
    ASSERT_EQ(RunWriter(std::string("--music 70 --effects 255 --verifier 0123456789abcdef --request-token ") +
                            kTestRequestToken + " --request-token-secret " + kTestRequestSecret,
                        &output),
              0)
        << "build the korva-settings target first";
    for (const auto& line : output) {
        // No output line may contain the request-token secret.
        EXPECT_EQ(line.find(kTestRequestSecret), std::string::npos) << "the writer never prints a secret";
    }
    EXPECT_TRUE(ReadLauncherSettings());
    EXPECT_EQ(globals.bgmVolume, 70);
    EXPECT_EQ(globals.seVolume, 100);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QueryValue(requests[0].url, "oauth_token"), kTestRequestToken);
    EXPECT_EQ(QueryValue(requests[0].url, "oauth_verifier"), "0123456789abcdef");
    EXPECT_TRUE(globals.quitRequested);
    EXPECT_EQ(ReadBack().form, CredentialForm::Completed);
}

TEST_F(SettingsWriterTest, VolumesOnlyMeanNoLinkRequest) {
    ASSERT_EQ(RunWriter("--music 5 --effects 6"), 0);
    // Without a request token the writer creates no credential file, so the reader has nothing to
    // link.
    EXPECT_FALSE(folder.Exists("oauth.cfg"));
    EXPECT_TRUE(ReadLauncherSettings());
    EXPECT_EQ(globals.bgmVolume, 5);
    EXPECT_EQ(globals.seVolume, 6);
    EXPECT_TRUE(requests.empty());
}

TEST_F(SettingsWriterTest, RefusesBadArgumentsAndWritesNothing) {
    // Each case must exit with code 2: a value above 255, a negative value, a non-number, a
    // 17-character verifier, a token without its secret, a token holding "&", an unknown option,
    // and an option with no value.
    const char* bad[] = {
        "--music 256",
        "--effects -1",
        "--music loud",
        "--verifier 0123456789abcdefg",
        "--request-token only",
        "--request-token 'a&b' --request-token-secret s",
        "--nonsense 1",
        "--music",
    };
    for (const char* arguments : bad) {
        EXPECT_EQ(RunWriter(arguments), 2) << arguments;
        // A refused run must leave both files unwritten.
        EXPECT_FALSE(folder.Exists("vkp17.cfg")) << arguments;
        EXPECT_FALSE(folder.Exists("oauth.cfg")) << arguments;
    }
    std::vector<std::string> help;
    // Asking for help exits with code 0, and the first output line starts with the usage text.
    EXPECT_EQ(RunWriter("--help", &help), 0);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help[0].rfind("usage: korva-settings", 0), 0u);
}

}  // namespace
