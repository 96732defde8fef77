/*
 * Tests the credential file: a record of '&'-separated fields, each byte scrambled by its
 * position, followed by one unscrambled zero. Reading it sorts the file into a pending request
 * token and secret, a completed four-field form, or unusable, with limits on field and file size.
 * ScanTokenAnswer's tests check how a server's form-encoded answer is reduced to an access token
 * and secret, or to nothing.
 */
#include "net/credential_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/scramble.h"

namespace {

// Parse hands the string's bytes to the parser as uint8_t, so BuildCredentialFile's output can be
// fed straight back.
CredentialFile Parse(const std::string& bytes) {
    return ParseCredentialFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Unscrambling must invert scrambling for all 256 byte values at each of 600 positions.
TEST(CredentialScramble, RoundTripsEveryByteAtEveryPosition) {
    for (size_t position = 0; position < 600; ++position) {
        for (int value = 0; value < 256; ++value) {
            const auto plain = static_cast<uint8_t>(value);
            ASSERT_EQ(UnscrambleCredentialByte(ScrambleCredentialByte(plain, position), position), plain)
                << "position " << position << " value " << value;
        }
    }
}

// Eight equal bytes plus the zero make 9; each stored byte differing from the one before shows
// that the scramble depends on position.
TEST(CredentialScramble, StoredBytesDependOnPosition) {
    const std::string file = BuildCredentialFile("aaaaaaaa");
    ASSERT_EQ(file.size(), 9u);
    for (size_t i = 1; i < 8; ++i) EXPECT_NE(file[i], file[i - 1]) << i;
    EXPECT_EQ(file.find("aaaa"), std::string::npos) << "the record is not readable in the file";
}

// The file is the record plus one zero byte, even for an empty record.
TEST(BuildCredentialFile, IsTheRecordPlusOneUnscrambledZero) {
    for (const std::string record : {"", "a", "tok&sec", "t&s&at&as"}) {
        const std::string file = BuildCredentialFile(record);
        ASSERT_EQ(file.size(), record.size() + 1);
        EXPECT_EQ(file.back(), '\0');
    }
}

struct FormCase {
    std::string record;
    CredentialForm form;
    const char* fields[4];
};

// One '&' gives the pending form, and "&" alone gives two empty fields. Three or more give the
// completed form from the first four fields, with extras ignored and empty fields allowed. No '&'
// or exactly two make the file unusable, with every field left empty.
TEST(ParseCredentialFile, TellsTheFormsApart) {
    const FormCase cases[] = {
        {"reqtok&reqsec", CredentialForm::Pending, {"reqtok", "reqsec", "", ""}},
        {"&", CredentialForm::Pending, {"", "", "", ""}},
        {"r&s&at&as", CredentialForm::Completed, {"r", "s", "at", "as"}},
        {"r&s&at&as&extra&more", CredentialForm::Completed, {"r", "s", "at", "as"}},
        {"r&s&&", CredentialForm::Completed, {"r", "s", "", ""}},
        {"", CredentialForm::Unusable, {"", "", "", ""}},
        {"no separator", CredentialForm::Unusable, {"", "", "", ""}},
        {"r&s&at", CredentialForm::Unusable, {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        const CredentialFile file = Parse(BuildCredentialFile(c.record));
        SCOPED_TRACE(c.record);
        EXPECT_EQ(file.form, c.form);
        EXPECT_EQ(file.requestToken, c.fields[0]);
        EXPECT_EQ(file.requestTokenSecret, c.fields[1]);
        EXPECT_EQ(file.accessToken, c.fields[2]);
        EXPECT_EQ(file.accessTokenSecret, c.fields[3]);
    }
}

// A field of 255 characters is accepted and 256 refuses the file, whichever field it is.
TEST(ParseCredentialFile, RefusesWhatBreaksTheLimits) {
    EXPECT_EQ(ParseCredentialFile(nullptr, 0).form, CredentialForm::Unusable);
    EXPECT_EQ(Parse(std::string()).form, CredentialForm::Unusable);
    // Fields of 255 characters are the most a field may hold.
    const std::string edge(255, 'e'), over(256, 'o');
    EXPECT_EQ(Parse(BuildCredentialFile(edge + "&" + edge)).form, CredentialForm::Pending);
    EXPECT_EQ(Parse(BuildCredentialFile(over + "&s")).form, CredentialForm::Unusable);
    EXPECT_EQ(Parse(BuildCredentialFile("r&" + over)).form, CredentialForm::Unusable);
    EXPECT_EQ(Parse(BuildCredentialFile("r&s&" + over + "&as")).form, CredentialForm::Unusable);
    // A file over 1024 bytes is refused even when its text is a valid form.
    std::string record = "r&s&at&as&" + std::string(1014, 'x');
    EXPECT_EQ(BuildCredentialFile(record).size(), 1025u);
    EXPECT_EQ(Parse(BuildCredentialFile(record)).form, CredentialForm::Unusable);
    record.pop_back();
    EXPECT_EQ(Parse(BuildCredentialFile(record)).form, CredentialForm::Completed);
}

TEST(ParseCredentialFile, ZeroInsideTheRecordEndsTheText) {
    // Three "&" are counted over all bytes read, but only two fields lie before
    // the zero: no fourth field to load, so the file is damaged.
    std::string record = "r&s";
    record += '\0';
    record += "&at&as";
    EXPECT_EQ(Parse(BuildCredentialFile(record)).form, CredentialForm::Unusable);
    // The last byte is the terminator, never part of the record.
    std::string file = BuildCredentialFile("tok&secX");
    EXPECT_EQ(Parse(file).requestTokenSecret, "secX");
    // With the zero removed, the file's last byte 'X' is taken as the terminator, so the secret
    // reads "sec".
    file.pop_back();
    EXPECT_EQ(Parse(file).requestTokenSecret, "sec");
}

struct AnswerCase {
    std::string answer;
    const char* token;
    const char* secret;
};

// Both names must appear exactly once with a non-empty value of allowed characters, and every
// field must be name=value; otherwise both results are empty. Fields may come in any order, other
// names may have empty values, and a trailing "\r\n" is accepted.
TEST(ScanTokenAnswer, ReadsBothFieldsByNameOrNothing) {
    const std::string token = "6253282-eWudHldSbIaelX7swmsiHImEL4KinwaGloHANdrY";
    const std::string secret = "2EJrB0UH5ff3hX2PzM7VSRqhMd2MwExHhNOsntQV";
    const AnswerCase cases[] = {
        {"oauth_token=" + token + "&oauth_token_secret=" + secret + "&user_id=6253282&screen_name=twitterapi",
         token.c_str(), secret.c_str()},
        // Any order, other fields anywhere, a line end after the body.
        {"user_id=1&oauth_token_secret=s.e_c~r-t&x=&oauth_token=t0k\r\n", "t0k", "s.e_c~r-t"},
        // One half only, or a name twice.
        {"oauth_token=abc&oauth_token_secret=", "", ""},
        {"oauth_token=abc", "", ""},
        {"oauth_token=abc&oauth_token=abd&oauth_token_secret=def", "", ""},
        // Characters no token holds.
        {"oauth_token=a%26b&oauth_token_secret=def", "", ""},
        {"oauth_token=abc&oauth_token_secret=d\"ef", "", ""},
        {"oauth_token=abc&oauth_token_secret=d ef", "", ""},
        // Not a form body at all: an HTML error page with two "&" in it was
        // once stored as the credentials.
        {"<html><a href=\"/help?a=1&b=2\">help</a> &copy; 2024</html>", "", ""},
        {"a=1&b=2&", "", ""},
        {"oauth_token=abc&oauth_token_secret=def&junk", "", ""},
        {"", "", ""},
        {"Invalid request token.", "", ""},
        {"&&&&", "", ""},
        {"oauth_token=" + std::string(kCredentialFieldMax + 1, 'a') + "&oauth_token_secret=def", "", ""},
    };
    for (const auto& c : cases) {
        const TokenAnswer t = ScanTokenAnswer(c.answer.c_str(), c.answer.size());
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(t.accessToken, c.token);
        EXPECT_EQ(t.accessTokenSecret, c.secret);
    }
}

TEST(ScanTokenAnswer, StopsAtTheFirstZeroAndAtTheGivenSize) {
    // The 35 bytes are "oauth_token=a" (13), the zero (1) and "&oauth_token_secret=d" (21).
    // Scanning stops at the zero, so the secret is never seen and neither field is returned.
    const std::string withZero("oauth_token=a\0&oauth_token_secret=d", 35);
    TokenAnswer t = ScanTokenAnswer(withZero.data(), withZero.size());
    EXPECT_EQ(t.accessToken, "");
    EXPECT_EQ(t.accessTokenSecret, "");
    // No terminator at all: the scan must end at size (ASan checks the bound).
    const std::string text = "oauth_token=tok&oauth_token_secret=sec";
    std::vector<char> unterminated(text.begin(), text.end());
    t = ScanTokenAnswer(unterminated.data(), unterminated.size());
    EXPECT_EQ(t.accessToken, "tok");
    EXPECT_EQ(t.accessTokenSecret, "sec");
    // Two bytes short of the text, the secret "sec" is cut to "s".
    t = ScanTokenAnswer(unterminated.data(), text.size() - 2);
    EXPECT_EQ(t.accessToken, "tok");
    EXPECT_EQ(t.accessTokenSecret, "s") << "what lies past the size is not read";
}

}  // namespace
