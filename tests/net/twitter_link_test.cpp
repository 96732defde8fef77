/*
 * Tests SetUpTwitterLink, which reads oauth.cfg, exchanges a pending request token and secret for
 * access credentials over HTTP, and stores all four fields. LinkFixture provides the scratch
 * folder, the settings, the recorded requests with their canned answer, and the message boxes
 * shown. Each test writes the file in some form, calls SetUpTwitterLink with a verifier, and
 * checks the return value, the requests, the file's bytes and mode, the boxes and the twitterLink
 * fields. It returns true only when an exchange completes the file; a completed file loads without
 * a request and returns false; each failure shown leaves the file as it was and shows one box.
 */
#include "net/twitter_link.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "net/oauth.h"
#include "tests/net/link_fixture.h"

namespace {

using namespace net_test;

// The success box; the tests compare boxes against it to tell success from failure.
const char kDoneCaption[] = "初期設定完了";
const char kDoneText[] = "Twitter連動の初期設定を行いました。\n一旦ゲームが終了するので再度起動してください。";

class TwitterLinkTest : public LinkFixture {};

TEST_F(TwitterLinkTest, PendingFileIsExchangedOnceAndCompleted) {
    WritePending();
    EXPECT_TRUE(SetUpTwitterLink("8237591"));

    ASSERT_EQ(requests.size(), 1u);
    const SentRequest& sent = requests[0];
    EXPECT_EQ(sent.agent, "vr33");
    EXPECT_EQ(sent.extraHeader, "Authorization: OAuth");
    EXPECT_EQ(QueryValue(sent.url, "oauth_token"), kTestRequestToken);
    EXPECT_EQ(QueryValue(sent.url, "oauth_verifier"), "8237591");
    EXPECT_EQ(QueryValue(sent.url, "oauth_consumer_key"), kTestConsumerKey);
    // The nonce is read back from the sent URL; with it and kTestClock fixed, the whole URL,
    // signature included, must match what BuildAccessTokenRequest produces.
    EXPECT_EQ(sent.url, BuildAccessTokenRequest("https://api.twitter.com", kTestConsumerKey, kTestRequestToken,
                                                 kTestConsumerSecret, kTestRequestSecret, "8237591", kTestClock,
                                                 QueryValue(sent.url, "oauth_nonce"))
                            .url);

    // The completed record has four "&"-separated fields: request token, request secret, access
    // token and access secret. The file is this record plus one NUL byte, hence the size of record
    // plus 1.
    const std::string record = std::string(kTestRequestToken) + "&" + kTestRequestSecret +
                               "&6240909-qDozMyjHnQehpW1iitjeIAzTQ2IkrtmSwoCWKbtK"
                               "&2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV";
    const std::string bytes = folder.Read("oauth.cfg");
    ASSERT_EQ(bytes.size(), record.size() + 1);
    EXPECT_EQ(bytes.back(), '\0');
    EXPECT_EQ(bytes, BuildCredentialFile(record));
    const CredentialFile stored = ReadBack();
    EXPECT_EQ(stored.form, CredentialForm::Completed);
    EXPECT_EQ(stored.requestToken, kTestRequestToken);
    EXPECT_EQ(stored.accessTokenSecret, "2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV");

    struct stat st {};
    ASSERT_EQ(stat("oauth.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "credentials are readable by the player only";

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kDoneCaption);
    EXPECT_EQ(boxes[0].text, kDoneText);
    EXPECT_STREQ(twitterLink.accessToken, "6240909-qDozMyjHnQehpW1iitjeIAzTQ2IkrtmSwoCWKbtK");

    // The next start finds the completed form: no request, no message.
    std::memset(&twitterLink, 0, sizeof twitterLink);
    // twitterLink was cleared just before, so these values must come from the file alone.
    EXPECT_FALSE(SetUpTwitterLink("8237591"));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(twitterLink.accessTokenSecret, "2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV");
}

TEST_F(TwitterLinkTest, CompletedFileLoadsFieldsThreeAndFourWithoutNetwork) {
    // Fields past the fourth are ignored: only the third and fourth load, and the file is not
    // rewritten.
    for (const std::string record : {"r&s&at&as", "r&s&at&as&fifth&sixth"}) {
        folder.Write("oauth.cfg", BuildCredentialFile(record));
        std::memset(&twitterLink, 0, sizeof twitterLink);
        EXPECT_FALSE(SetUpTwitterLink("1234567")) << record;
        EXPECT_STREQ(twitterLink.accessToken, "at");
        EXPECT_STREQ(twitterLink.accessTokenSecret, "as");
        EXPECT_EQ(folder.Read("oauth.cfg"), BuildCredentialFile(record)) << "left as it was";
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_TRUE(boxes.empty());
}

// An earlier version stored an error page's pieces as the credentials and
// never tried again: such a file is taken as the launcher's half it starts
// with, and the exchange runs again.
TEST_F(TwitterLinkTest, ACompletedFileHoldingNoTokensIsExchangedAgain) {
    // The "&" signs inside the page text split it into extra fields. A file whose later fields are
    // not tokens is treated as pending, and its first two fields are sent again.
    folder.Write("oauth.cfg", BuildCredentialFile(std::string(kTestRequestToken) + "&" + kTestRequestSecret +
                                                  "&\"/help?a=1&b=2\">Help</a> &copy; 2024</html>"));
    EXPECT_TRUE(SetUpTwitterLink("1234567"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(QueryValue(requests[0].url, "oauth_token"), kTestRequestToken);
    const CredentialFile stored = ReadBack();
    EXPECT_EQ(stored.form, CredentialForm::Completed);
    EXPECT_EQ(stored.accessToken, "6240909-qDozMyjHnQehpW1iitjeIAzTQ2IkrtmSwoCWKbtK");
    EXPECT_EQ(stored.requestToken, kTestRequestToken);
}

// Answers that do not carry both halves of the access credentials.
TEST_F(TwitterLinkTest, FailedExchangeKeepsThePendingFileAndSaysSo) {
    // Credentials are taken by the names oauth_token and oauth_token_secret, and both must be
    // non-empty; the last answer has four fields but neither name.
    const char* answers[] = {
        "",                                           // no answer at all
        "<html><body>502 Bad Gateway</body></html>",  // an error page
        "Invalid request token.",
        "oauth_token=&oauth_token_secret=def",        // an empty token
        "oauth_token=abc",                            // one half only
        // An error page with two "&": once stored as the token "/help?a=1".
        "<html><a href=\"/help?a=1&b=2\">Help</a> &copy; 2024</html>",
        "a=1&b=2&c=3&d=4",                            // fields by position, not by name
    };
    // Each round rewrites the pending file and clears the requests and boxes, so each answer is
    // judged alone.
    for (const char* reply : answers) {
        SCOPED_TRACE(reply);
        WritePending();
        const std::string before = folder.Read("oauth.cfg");
        answer = reply;
        requests.clear();
        boxes.clear();
        EXPECT_FALSE(SetUpTwitterLink("1234567"));
        EXPECT_EQ(requests.size(), 1u);
        EXPECT_EQ(folder.Read("oauth.cfg"), before);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].caption, kDoneCaption);
        EXPECT_NE(boxes[0].text.find("失敗"), std::string::npos) << boxes[0].text;
        EXPECT_STREQ(twitterLink.accessToken, "");
        EXPECT_STREQ(twitterLink.accessTokenSecret, "");
    }
}

TEST_F(TwitterLinkTest, MissingOrMalformedFileSendsNothingAndWritesNothing) {
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
    };
    // A pending file needs exactly two fields, so one or three fields are refused; the file may be
    // at most 1024 bytes and each field at most 255 characters.
    const Case cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"no separator", true, BuildCredentialFile("justonefield")},
        {"two separators", true, BuildCredentialFile("a&b&c")},
        {"over 1024 bytes", true, BuildCredentialFile("t&" + std::string(1100, 's'))},
        {"field over 255", true, BuildCredentialFile(std::string(300, 't') + "&s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file, which the "missing" case needs.
        std::remove("oauth.cfg");
        if (c.present) folder.Write("oauth.cfg", c.bytes);
        boxes.clear();
        EXPECT_FALSE(SetUpTwitterLink("1234567"));
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(folder.Exists("oauth.cfg"), c.present);
        if (c.present) {
            EXPECT_EQ(folder.Read("oauth.cfg"), c.bytes);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("ランチャー"), std::string::npos) << "points to the launcher";
        EXPECT_NE(boxes[0].caption, kDoneCaption);
    }
}

TEST_F(TwitterLinkTest, WithoutConsumerCredentialsNothingIsSent) {
    // A missing key or a missing secret each stops the exchange, and the box names
    // TwitterConsumerKey.
    for (const bool keyMissing : {true, false}) {
        SCOPED_TRACE(keyMissing ? "no key" : "no secret");
        settings.twitterConsumerKey = keyMissing ? "" : kTestConsumerKey;
        settings.twitterConsumerSecret = keyMissing ? kTestConsumerSecret : "";
        WritePending();
        const std::string before = folder.Read("oauth.cfg");
        boxes.clear();
        EXPECT_FALSE(SetUpTwitterLink("1234567"));
        EXPECT_TRUE(requests.empty());
        EXPECT_EQ(folder.Read("oauth.cfg"), before);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("TwitterConsumerKey"), std::string::npos);
    }
    // An account linked earlier still starts quietly.
    settings.twitterConsumerKey.clear();
    // A completed file needs no consumer credentials, so it loads without a box even with the key
    // cleared.
    folder.Write("oauth.cfg", BuildCredentialFile("r&s&at&as"));
    boxes.clear();
    EXPECT_FALSE(SetUpTwitterLink("1234567"));
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(twitterLink.accessToken, "at");
}

TEST_F(TwitterLinkTest, OverlongAnswersAreCutOrRefusedSafely) {
    // A token longer than a field holds is refused, not cut.
    WritePending();
    // 300 characters is over the 255-character field limit.
    answer = "oauth_token=" + std::string(300, 'T') + "&oauth_token_secret=sec&x";
    EXPECT_FALSE(SetUpTwitterLink("1234567"));
    EXPECT_EQ(ReadBack().form, CredentialForm::Pending);

    // An answer past 256,000 bytes is cut there; the credentials at its start
    // still count.
    requests.clear();
    // More than 300,000 bytes follow kTestAnswer, and only the first 256,000 are read.
    answer = std::string(kTestAnswer) + "&padding=" + std::string(300000, 'p');
    EXPECT_TRUE(SetUpTwitterLink("1234567"));
    EXPECT_EQ(ReadBack().form, CredentialForm::Completed);
}

TEST_F(TwitterLinkTest, RecordOverItsLimitIsNotWritten) {
    // Request token and secret of 255 characters each leave no room for the
    // access credentials within 511 characters.
    WritePending(std::string(255, 'r'), std::string(255, 's'));
    const std::string before = folder.Read("oauth.cfg");
    EXPECT_FALSE(SetUpTwitterLink("1234567"));
    EXPECT_EQ(folder.Read("oauth.cfg"), before);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].caption, kDoneCaption);
}

TEST_F(TwitterLinkTest, WriteFailureIsNotReportedAsSuccess) {
    WritePending();
    const std::string before = folder.Read("oauth.cfg");
    // Even root cannot write past the file-size limit: the new file fails.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    // An 8-byte soft limit makes the new record, which is longer than that, fail to write.
    tiny.rlim_cur = 8;
    // SIGXFSZ is ignored so that going past the limit gives a write error, not the end of the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool result = SetUpTwitterLink("1234567");
    // The limit and handler are restored before any expectation, so a failing check cannot leave
    // them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(result);
    // The old file stays unchanged even though the new write failed.
    EXPECT_EQ(folder.Read("oauth.cfg"), before);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].caption, kDoneCaption);
}

}  // namespace
