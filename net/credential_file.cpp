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

TokenAnswer ScanTokenAnswer(const char* answer, size_t size) {
    TokenAnswer result;
    if (answer == nullptr) return result;
    // Positions stay at "unset" (-1) until seen; an unset one counts as 0.
    long tokenStart = -1, tokenEnd = -1, secretStart = -1, secretEnd = -1;
    for (size_t i = 0; i < size && answer[i] != '\0'; ++i) {
        if (tokenStart >= 0 && tokenEnd >= 0 && secretStart >= 0 && secretEnd >= 0) break;
        const long at = static_cast<long>(i);
        if (answer[i] == '=') {
            if (tokenStart < 0) tokenStart = at + 1;
            else secretStart = at + 1;
        } else if (answer[i] == '&') {
            if (tokenEnd < 0) tokenEnd = at;
            else secretEnd = at;
        }
    }
    auto position = [](long p) { return p < 0 ? 0L : p; };
    if (position(tokenStart) < position(tokenEnd)) {
        result.accessToken.assign(answer + position(tokenStart), size_t(position(tokenEnd) - position(tokenStart)));
    }
    if (position(secretStart) < position(secretEnd)) {
        result.accessTokenSecret.assign(answer + position(secretStart),
                                        size_t(position(secretEnd) - position(secretStart)));
    }
    return result;
}
