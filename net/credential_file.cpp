#include "net/credential_file.h"

#include <vector>

#include "core/text_fields.h"
#include "net/scramble.h"

CredentialFile ParseCredentialFile(const uint8_t* bytes, size_t size) {
    CredentialFile file;
    if (bytes == nullptr || size == 0 || size > kCredentialFileMaxBytes) return file;

    const size_t recordBytes = size - 1;  // the last byte is the stored zero
    std::string plain(recordBytes, '\0');
    int ampersands = 0;
    for (size_t i = 0; i < recordBytes; ++i) {
        plain[i] = static_cast<char>(UnscrambleCredentialByte(bytes[i], i));
        if (plain[i] == '&') ++ampersands;
    }
    const std::string_view text(plain.c_str());  // up to the first zero byte
    const std::vector<std::string> fields = SplitText(text, "&");

    // The "&" are counted over every byte read; a zero byte in the middle can
    // leave fewer fields than that count promises, and such a file is damaged.
    auto fits = [](const std::string& field) { return field.size() <= kCredentialFieldMax; };
    if (ampersands >= 3 && fields.size() >= 4) {
        if (!fits(fields[2]) || !fits(fields[3])) return file;
        file.form = CredentialForm::Completed;
        file.requestToken = fields[0];
        file.requestTokenSecret = fields[1];
        file.accessToken = fields[2];
        file.accessTokenSecret = fields[3];
    } else if (ampersands == 1 && fields.size() == 2) {
        if (!fits(fields[0]) || !fits(fields[1])) return file;
        file.form = CredentialForm::Pending;
        file.requestToken = fields[0];
        file.requestTokenSecret = fields[1];
    }
    return file;
}

std::string BuildCredentialFile(std::string_view record) {
    std::string bytes(record.size() + 1, '\0');
    for (size_t i = 0; i < record.size(); ++i) {
        bytes[i] = static_cast<char>(ScrambleCredentialByte(static_cast<uint8_t>(record[i]), i));
    }
    return bytes;
}

// What a token may hold: RFC 3986's unreserved characters, the ones OAuth
// never escapes. Anything else (an "&" above all, the record's separator)
// means the text is not a token.
bool IsTokenText(std::string_view text) {
    if (text.empty() || text.size() > kCredentialFieldMax) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_' || c == '~';
        if (!ok) return false;
    }
    return true;
}

TokenAnswer ScanTokenAnswer(const char* answer, size_t size) {
    TokenAnswer result;
    if (answer == nullptr) return result;
    size_t length = 0;
    while (length < size && answer[length] != '\0') ++length;
    std::string_view text(answer, length);
    // A trailing line end is the only slack a form-encoded body gets.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);

    std::string_view token, secret;
    bool tokenSeen = false, secretSeen = false;
    while (true) {
        const size_t end = text.find('&');
        const std::string_view pair = text.substr(0, end);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) return {};  // not name=value: not a form body
        const std::string_view name = pair.substr(0, equals), value = pair.substr(equals + 1);
        if (name == "oauth_token" || name == "oauth_token_secret") {
            bool& seen = name == "oauth_token" ? tokenSeen : secretSeen;
            if (seen || !IsTokenText(value)) return {};  // twice, or not a token
            seen = true;
            (name == "oauth_token" ? token : secret) = value;
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (!tokenSeen || !secretSeen) return {};
    result.accessToken = token;
    result.accessTokenSecret = secret;
    return result;
}
