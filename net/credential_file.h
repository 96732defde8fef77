// oauth.cfg, the Twitter credential file, and the access-token answer: the
// pure reading and writing behind the link set-up (no files, no network).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Limits of the credential data. Anything beyond them is refused, never cut:
// a cut token would only be rejected by the service later.
constexpr size_t kCredentialFileMaxBytes = 1024;
constexpr size_t kCredentialFieldMax = 255;
constexpr size_t kCompletedRecordMax = 511;
constexpr size_t kTokenAnswerMaxBytes = 256000;

enum class CredentialForm {
    Unusable,   // missing, empty, too long, or not one of the two forms below
    Pending,    // request token & request token secret (the launcher's half)
    Completed,  // ... & access token & access token secret
};

struct CredentialFile {
    CredentialForm form = CredentialForm::Unusable;
    // Pending: request token and secret. Completed: all four.
    std::string requestToken;
    std::string requestTokenSecret;
    std::string accessToken;
    std::string accessTokenSecret;
};

// Unscrambles and classifies the file's bytes (the last byte is the stored
// terminator and is not part of the record).
CredentialFile ParseCredentialFile(const uint8_t* bytes, size_t size);

// The bytes of oauth.cfg for a record: the scrambled record text followed by
// one zero byte.
std::string BuildCredentialFile(std::string_view record);

struct TokenAnswer {
    std::string accessToken;        // empty when the answer does not carry one
    std::string accessTokenSecret;  // empty when the answer does not carry one
};

// 1 to kCredentialFieldMax of the characters a token is made of (letters,
// digits, "-", ".", "_", "~").
bool IsTokenText(std::string_view text);

// Reads the access token and secret from the service's form-encoded answer
// (name=value pairs joined by "&"), by the names oauth_token and
// oauth_token_secret; other fields may come in any order and are passed over.
// Both are empty unless the whole answer is name=value pairs, each of the two
// names comes exactly once, and each value is 1 to kCredentialFieldMax
// unreserved characters (letters, digits, "-", ".", "_", "~"). Reads up to
// the first zero byte or size bytes.
TokenAnswer ScanTokenAnswer(const char* answer, size_t size);
