// A scratch working folder with the seams the link needs: a fixed clock,
// recorded message boxes and a stand-in token endpoint.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "net/credential_file.h"
#include "net/launcher_file.h"
#include "net/twitter_link.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "tests/net/reference.h"
#include "tests/support/harness.h"

namespace net_test {

inline const char kTestConsumerKey[] = "kvmsConsumerKey0123456";
inline const char kTestConsumerSecret[] = "kvmsConsumerSecret0123456789abcdefghijKL";
inline const char kTestRequestToken[] = "Z6eEdO8MOmk394WozF5oKyuAv855l4Mlqo7hhlSLik";
inline const char kTestRequestSecret[] = "Kd60N9BAix0rLAK7ibFydDtkGTkrJzGL5WnkeWgS";
inline const char kTestAnswer[] =
    "oauth_token=6240909-qDozMyjHnQehpW1iitjeIAzTQ2IkrtmSwoCWKbtK"
    "&oauth_token_secret=2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV&user_id=6253282&screen_name=korva";
inline const int64_t kTestClock = 1700000000;

// One HTTP call seen by the seam; a null agent or extra header is recorded as an empty string.
struct SentRequest {
    std::string url;
    std::string agent;
    std::string extraHeader;
};

// LinkFixture's SetUp saves settings and globals, points the settings at a fixed server and
// consumer key pair, clears twitterLink and installs the three seams. TearDown removes the seams
// before restoring the saved state. Derived fixtures must call LinkFixture::SetUp before changing
// globals, or the changed values become the ones restored.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        saved = settings;
        savedGlobals = globals;
        settings.twitterApiServer = "https://api.twitter.com";
        settings.twitterConsumerKey = kTestConsumerKey;
        settings.twitterConsumerSecret = kTestConsumerSecret;
        // Clearing twitterLink keeps link state from an earlier test out of this one.
        std::memset(&twitterLink, 0, sizeof twitterLink);
        // Every clock read returns kTestClock, so timestamps in signed requests are the same on
        // every run.
        SetCalendarClock([] { return kTestClock; });
        SetMessageBoxSeam([this](const std::string& caption, const std::string& text) {
            boxes.push_back({caption, text});
        });
        // The lambda captures this and reads answer at call time, so a test may change answer
        // after SetUp and before the call.
        SetHttpSeam([this](const std::string& url, const HttpOptions& options) {
            requests.push_back({url, options.agent ? options.agent : "",
                                options.extraHeader ? options.extraHeader : ""});
            return answer;
        });
    }
    void TearDown() override {
        // The seams are cleared first so that no callback holding this can run once the fixture is
        // gone.
        SetHttpSeam(nullptr);
        SetMessageBoxSeam(nullptr);
        SetCalendarClock(nullptr);
        std::memset(&twitterLink, 0, sizeof twitterLink);
        settings = saved;
        globals = savedGlobals;
    }

    void WritePending(const std::string& token = kTestRequestToken,
                      const std::string& secret = kTestRequestSecret) {
        // A pending credential holds the request token and its secret joined by "&".
        folder.Write("oauth.cfg", BuildCredentialFile(token + "&" + secret));
    }
    void WriteLauncher(int music, int effects, int link, const std::string& verifier, size_t size = 0) {
        const auto file = BuildLauncherSettingsFile(music, effects, link, verifier);
        std::string bytes(file.begin(), file.end());
        // A size of 0 keeps the writer's bytes as they are; any other size truncates the file or
        // pads it with the same filler byte.
        if (size != 0) bytes.resize(size, '\x33');
        folder.Write("vkp17.cfg", bytes);
    }
    CredentialFile ReadBack() const {
        const std::string bytes = folder.Read("oauth.cfg");
        // Parses whatever oauth.cfg now holds, so a test can check its form after the reader has
        // run.
        return ParseCredentialFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }

    test::ScratchFolder folder;
    // Defaults to a reply that completes the link; tests set it to empty to make the exchange
    // fail.
    std::string answer = kTestAnswer;
    std::vector<SentRequest> requests;
    std::vector<test::MessageBoxRecord> boxes;
    Settings saved;
    GameGlobals savedGlobals;
};

}  // namespace net_test
