// The whole exchange over a real socket, against a stand-in token endpoint on
// loopback that checks the signature with python3-oauthlib and only then
// hands out the access credentials.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net/twitter_link.h"
#include "platform/http.h"
#include "tests/net/link_fixture.h"

// Passed to posix_spawn so the endpoint script runs with this process's environment.
extern char** environ;

namespace {

using namespace net_test;

// The endpoint process, started by the test and ended by it.
class FakeEndpoint {
public:
    // Runs the endpoint script with the secrets it must check signatures against and waits for its
    // port. It returns false if the pipe or spawn fails or the first output line is not a positive
    // number. answer is sent as --answer only when it is not empty; status is always sent.
    bool Start(const std::string& consumerSecret, const std::string& tokenSecret, const std::string& log,
               const std::string& answer, int status = 200) {
        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout becomes the pipe's write end and it closes the read end, leaving the
        // parent as the only reader.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string script = ScriptPath("fake_token_endpoint.py");
        std::vector<std::string> words = {kDebianPython, script, "--consumer-secret", consumerSecret,
                                          "--token-secret", tokenSecret, "--log", log, "--lifetime", "60"};
        if (!answer.empty()) {
            words.push_back("--answer");
            words.push_back(answer);
        }
        words.push_back("--status");
        words.push_back(std::to_string(status));
        std::vector<char*> argv;
        // argv points into the strings in words, so words must stay alive until posix_spawn
        // returns.
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, kDebianPython, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's write end closed, fgets reaches end of file rather than blocking if
        // the child exits without printing a port.
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            // Kept at -1 so the destructor signals nothing.
            pid_ = -1;
            return false;
        }
        FILE* stream = fdopen(out[0], "r");
        char line[32] = {};
        const bool gotPort = stream && std::fgets(line, sizeof line, stream);
        if (stream) std::fclose(stream);
        // atoi gives 0 for text that is not a number, which Start counts as failure; fclose has
        // already closed out[0].
        port_ = gotPort ? std::atoi(line) : 0;
        return port_ > 0;
    }
    // Only a started process is stopped, and waitpid reaps it before the test moves on.
    ~FakeEndpoint() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

class TokenEndpointTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        if (!PythonHas("oauthlib")) GTEST_SKIP() << "python3-oauthlib is not installed for " << kDebianPython;
        SetHttpSeam(nullptr);  // the real HTTP fetch this time
        // The log sits in the scratch folder, so each test reads only its own endpoint's lines.
        logPath = (folder.path() / "endpoint.log").string();
    }
    void StartEndpoint(const std::string& consumerSecret, const std::string& answerText = "", int status = 200) {
        ASSERT_TRUE(endpoint.Start(consumerSecret, kTestRequestSecret, logPath, answerText, status));
        // Points the link at the loopback port the endpoint printed, so SetUpTwitterLink sends its
        // request there.
        settings.twitterApiServer = "http://127.0.0.1:" + std::to_string(endpoint.port());
    }
    // Each log line is one request the endpoint received, so the tests count requests by counting
    // lines.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    FakeEndpoint endpoint;
    std::string logPath;
};

bool Has(const std::string& line, const std::string& part) {
    return line.find(part) != std::string::npos;
}

TEST_F(TokenEndpointTest, SignedRequestIsAcceptedAndTheLinkCompletes) {
    StartEndpoint(kTestConsumerSecret);
    WritePending();
    EXPECT_TRUE(SetUpTwitterLink("4719936"));

    const auto log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log[0], "\"valid\": true")) << log[0];
    EXPECT_TRUE(Has(log[0], "\"agent\": \"vr33\"")) << log[0];
    EXPECT_TRUE(Has(log[0], "\"authorization\": \"OAuth\"")) << log[0];
    // The trailing "&" shows another field follows the token in the logged request text.
    EXPECT_TRUE(Has(log[0], std::string("oauth_token=") + kTestRequestToken + "&")) << log[0];
    EXPECT_TRUE(Has(log[0], "oauth_verifier=4719936&")) << log[0];

    const CredentialFile stored = ReadBack();
    EXPECT_EQ(stored.form, CredentialForm::Completed);
    EXPECT_EQ(stored.accessToken, "6240909-qDozMyjHnQehpW1iitjeIAzTQ2IkrtmSwoCWKbtK");
    EXPECT_EQ(stored.accessTokenSecret, "2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV");
    EXPECT_EQ(folder.Read("oauth.cfg").back(), '\0');

    // The next start: no request at all.
    EXPECT_FALSE(SetUpTwitterLink("4719936"));
    // The completed file is read without a request, so the log still has one line.
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(TokenEndpointTest, RejectedSignatureLeavesTheFilePending) {
    // The endpoint expects another consumer secret, so it refuses the request.
    StartEndpoint("someOtherConsumerSecret0123456789abcdefg");
    // The endpoint logs the signature as invalid and refuses; the file must stay pending and one
    // box must report failure.
    WritePending();
    EXPECT_FALSE(SetUpTwitterLink("4719936"));
    const auto log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(Has(log[0], "\"valid\": false"));
    EXPECT_EQ(ReadBack().form, CredentialForm::Pending);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0].text, "失敗"));
}

// A well-formed token answer under any status but 200 is no token.
TEST_F(TokenEndpointTest, ATokenAnswerWithAnErrorStatusLeavesTheFilePending) {
    // The signature checks as valid and the default answer comes back, but under status 500.
    StartEndpoint(kTestConsumerSecret, "", 500);
    WritePending();
    EXPECT_FALSE(SetUpTwitterLink("4719936"));
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(Has(LogLines()[0], "\"valid\": true"));
    EXPECT_EQ(ReadBack().form, CredentialForm::Pending);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0].text, "失敗"));
}

TEST_F(TokenEndpointTest, UnreachableEndpointLeavesTheFilePending) {
    // Port 9 on loopback: nothing listens there.
    settings.twitterApiServer = "http://127.0.0.1:9";
    // The connection itself fails, and the outcome must be the same as a refusal.
    WritePending();
    EXPECT_FALSE(SetUpTwitterLink("4719936"));
    EXPECT_EQ(ReadBack().form, CredentialForm::Pending);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Has(boxes[0].text, "失敗"));
}

}  // namespace
