/*
 * Checks how ReadLauncherSettings lays the launcher file over volumes that are already set, and
 * when it runs the account link. Each test starts from known volumes and a pending credential
 * file. It then writes a launcher file through the fixture and reads it. Afterwards it inspects
 * the globals, the recorded HTTP requests and message boxes, and the credential file read back.
 * The fixture's HTTP seam answers every call with its answer field, so each link attempt shows up
 * as one entry in requests.
 */
#include "net/launcher_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/net/link_fixture.h"

namespace {

using namespace net_test;

class LauncherSettingsTest : public LinkFixture {
protected:
    void SetUp() override {
        // The base SetUp must run first: it saves the globals that TearDown restores. If the
        // volumes were set before it, those test values would be what TearDown restores.
        LinkFixture::SetUp();
        // What config.txt applied before the launcher file is read.
        globals.bgmVolume = 37;
        globals.seVolume = 41;
        globals.quitRequested = false;
        // A pending credential file is what lets a launcher file with the link flag start an
        // exchange; tests that need another state overwrite it.
        WritePending();
    }
};

TEST_F(LauncherSettingsTest, NoFileChangesNothing) {
    // With no launcher file the reader returns false and leaves the volumes from SetUp untouched.
    EXPECT_FALSE(ReadLauncherSettings());
    EXPECT_EQ(globals.bgmVolume, 37);
    EXPECT_EQ(globals.seVolume, 41);
    EXPECT_FALSE(globals.quitRequested);
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(boxes.empty());
}

struct FileCase {
    const char* name;
    int music, effects, link;
    std::string verifier;
    size_t size;  // 0: as the writer makes it (115 bytes)
    int expectMusic, expectEffects;
    bool expectLink;
};

TEST_F(LauncherSettingsTest, AppliesVolumesAndRunsTheLinkOnlyWhenAsked) {
    // Traced expectations: 255 reads back as 100. A link runs only when the flag is 1 and the
    // verifier is non-empty. A file padded to 300 bytes still links. A file cut to 21 bytes keeps
    // its volumes but starts no link.
    const FileCase cases[] = {
        {"loud", 255, 255, 0, "", 0, 100, 100, false},
        {"full", 100, 100, 0, "", 0, 100, 100, false},
        {"silent", 0, 0, 0, "", 0, 0, 0, false},
        {"link without verifier", 60, 50, 1, "", 0, 60, 50, false},
        {"flag 2 with verifier", 60, 50, 2, "1234567", 0, 60, 50, false},
        {"link with verifier", 60, 50, 1, "1234567", 0, 60, 50, true},
        {"300-byte file", 20, 30, 1, "1234567", 300, 20, 30, true},
        {"file cut after the volumes", 20, 30, 1, "1234567", 21, 20, 30, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the pending file, because a case that links leaves the credential
        // file in its completed form.
        WritePending();
        WriteLauncher(c.music, c.effects, c.link, c.verifier, c.size);
        requests.clear();
        boxes.clear();
        globals.quitRequested = false;
        EXPECT_TRUE(ReadLauncherSettings());
        EXPECT_EQ(globals.bgmVolume, c.expectMusic);
        EXPECT_EQ(globals.seVolume, c.expectEffects);
        EXPECT_EQ(requests.size(), c.expectLink ? 1u : 0u);
        EXPECT_EQ(globals.quitRequested, c.expectLink);
        // After a successful exchange the credential file reads back as Completed; otherwise it is
        // still Pending.
        EXPECT_EQ(ReadBack().form, c.expectLink ? CredentialForm::Completed : CredentialForm::Pending);
    }
}

TEST_F(LauncherSettingsTest, SixteenCharacterVerifierIsPassedWhole) {
    WriteLauncher(50, 50, 1, "0123456789abcdef");
    EXPECT_TRUE(ReadLauncherSettings());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QueryValue(requests[0].url, "oauth_verifier"), "0123456789abcdef");
    EXPECT_TRUE(globals.quitRequested);
}

TEST_F(LauncherSettingsTest, LinkedAccountOrFailedLinkLetsStartUpGoOn) {
    WriteLauncher(50, 50, 1, "1234567");
    // A credential file of four "&"-separated fields counts as an already linked account, so no
    // request is sent and start-up is not ended.
    folder.Write("oauth.cfg", BuildCredentialFile("r&s&at&as"));
    EXPECT_TRUE(ReadLauncherSettings());
    EXPECT_FALSE(globals.quitRequested);
    EXPECT_TRUE(requests.empty());

    WritePending();
    // An empty reply makes the exchange fail. One request is still recorded, but quitRequested
    // stays false.
    answer = "";
    EXPECT_TRUE(ReadLauncherSettings());
    EXPECT_FALSE(globals.quitRequested) << "a failed exchange does not end the game";
    EXPECT_EQ(requests.size(), 1u);
}

}  // namespace
