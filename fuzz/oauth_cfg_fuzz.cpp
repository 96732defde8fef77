// oauth.cfg of any length and content: it is classified without reading out
// of bounds, the fields it yields respect their limits, and writing them back
// gives a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/credential_file.h"

// A file the parser classifies must have come from 1 to kCredentialFileMaxBytes bytes, because
// ParseCredentialFile returns Unusable for an empty or oversized input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CredentialFile file = ParseCredentialFile(data, size);
    if (file.form == CredentialForm::Unusable) return 0;
    if (size == 0 || size > kCredentialFileMaxBytes) std::abort();

    // The record is rebuilt by joining the fields with "&": two fields for Pending, four for
    // Completed, the layout the parser splits on.
    std::string record = file.requestToken + "&" + file.requestTokenSecret;
    if (file.form == CredentialForm::Pending) {
        if (file.requestToken.size() > kCredentialFieldMax || file.requestTokenSecret.size() > kCredentialFieldMax)
            std::abort();
        if (!file.accessToken.empty() || !file.accessTokenSecret.empty()) std::abort();
    } else {
        if (file.accessToken.size() > kCredentialFieldMax || file.accessTokenSecret.size() > kCredentialFieldMax)
            std::abort();
        record += "&" + file.accessToken + "&" + file.accessTokenSecret;
    }
    // Each field came from splitting on "&" text that stops at the first zero byte, so no field
    // may hold either byte.
    for (const std::string* field :
         {&file.requestToken, &file.requestTokenSecret, &file.accessToken, &file.accessTokenSecret}) {
        if (field->find('&') != std::string::npos || field->find('\0') != std::string::npos) std::abort();
    }

    const std::string bytes = BuildCredentialFile(record);
    // A rebuilt file over the size limit would read back as Unusable, so that case is not
    // compared.
    if (bytes.size() > kCredentialFileMaxBytes) return 0;
    const CredentialFile again =
        ParseCredentialFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // Scrambling depends on each byte's position, so the rebuilt file reads back the same only if
    // every field sits at the same offsets.
    if (again.form != file.form || again.requestToken != file.requestToken ||
        again.requestTokenSecret != file.requestTokenSecret || again.accessToken != file.accessToken ||
        again.accessTokenSecret != file.accessTokenSecret) {
        std::abort();
    }
    return 0;
}
