// korva-settings reading the verifier and the request token secret from
// standard input ("-"), so they never appear in the process list.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "net/credential_file.h"
#include "net/launcher_file.h"
#include "tests/support/harness.h"

namespace {

// Path of the built tool; the tests need the korva-settings target built first.
std::string Writer() { return std::string(KORVA_BINARY_DIR) + "/tools/korva-settings"; }

// Runs the writer in the current folder with `input` on its standard input.
int RunWithInput(const std::string& arguments, const std::string& input) {
    // The path is single-quoted against spaces. The arguments follow unquoted, and all output is
    // discarded, so only the exit status counts.
    std::string command = "'";
    command += Writer();
    command += "' --dir . ";
    command += arguments;
    command += " >/dev/null 2>&1";
    // Mode "w" feeds the string to the child's standard input. pclose closes that input, which
    // ends it, and waits for the child to exit.
    FILE* pipe = popen(command.c_str(), "w");
    if (!pipe) return -1;
    std::fwrite(input.data(), 1, input.size(), pipe);
    const int status = pclose(pipe);
    // -1 covers a child that did not exit normally, as well as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // Gives an empty string when the file cannot be opened.
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

unsigned Mode(const char* path) {
    struct stat st {};
    // Permission bits only; ~0u on a failed stat, so a missing file never matches 0600.
    return stat(path, &st) == 0 ? st.st_mode & 0777 : ~0u;
}

// Each "-" takes the next input line in the order its option appears. The second case puts the
// secret first, ends a line with CRLF and leaves the last line without a newline.
TEST(SettingsFromInput, SecretsComeOneLineEachInOptionOrder) {
    struct Case {
        const char* arguments;
        const char* input;
        const char* verifier;
        const char* token;
        const char* secret;
    } cases[] = {
        {"--verifier - --request-token tok --request-token-secret -", "v3rifier\nsEcReT\n", "v3rifier", "tok",
         "sEcReT"},
        {"--request-token-secret - --request-token tok --verifier -", "sEcReT\r\nv3rifier", "v3rifier", "tok",
         "sEcReT"},
        {"--verifier - --request-token - --request-token-secret -", "v\nt\ns\n", "v", "t", "s"},
        {"--verifier -", "only\n", "only", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ScratchFolder folder;
        ASSERT_EQ(RunWithInput(c.arguments, c.input), 0) << "build the korva-settings target first";
        // Files are read by bare name, the same folder RunWithInput passes as --dir.
        const std::string settings = Bytes("vkp17.cfg");
        const LauncherSettings read =
            ParseLauncherSettings(reinterpret_cast<const uint8_t*>(settings.data()), settings.size());
        EXPECT_STREQ(read.verifier, c.verifier);
        // Expected as 1 in every case here.
        EXPECT_EQ(read.linkRequested, 1);
        EXPECT_EQ(Mode("vkp17.cfg"), 0600u);
        // With no request token given, oauth.cfg must not be written at all.
        if (c.token) {
            const std::string bytes = Bytes("oauth.cfg");
            const CredentialFile file = ParseCredentialFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            EXPECT_EQ(file.form, CredentialForm::Pending);
            EXPECT_EQ(file.requestToken, c.token);
            EXPECT_EQ(file.requestTokenSecret, c.secret);
            EXPECT_EQ(Mode("oauth.cfg"), 0600u);
        } else {
            EXPECT_FALSE(folder.Exists("oauth.cfg"));
        }
    }
}

TEST(SettingsFromInput, MissingOrOverlongLinesWriteNothing) {
    const std::string overlong(5000, 'x');
    struct Case {
        const char* arguments;
        std::string input;
    } cases[] = {
        {"--verifier -", ""},
        {"--verifier - --request-token t --request-token-secret -", "v\n"},  // the secret's line is missing
        {"--verifier -", "0123456789abcdefg\n"},                            // 17 characters
        {"--request-token t --request-token-secret -", overlong + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        test::ScratchFolder folder;
        // Status 2 for empty input, a missing line, 17 characters and 5000 characters. In the
        // second case the verifier's line was fine, yet neither file may appear.
        EXPECT_EQ(RunWithInput(c.arguments, c.input), 2);
        EXPECT_FALSE(folder.Exists("vkp17.cfg"));
        EXPECT_FALSE(folder.Exists("oauth.cfg"));
    }
}

}  // namespace
