#include "net/twitter_link.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/settings.h"
#include "net/credential_file.h"
#include "net/oauth.h"
#include "core/assets.h"
#include "core/paths.h"
#include "platform/translate.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/seams.h"

TwitterLinkState twitterLink;

namespace {

const char kCredentialName[] = "oauth.cfg";

const char kDoneCaption[] = N_("初期設定完了");
const char kDoneText[] =
    N_("Twitter連動の初期設定を行いました。\n一旦ゲームが終了するので再度起動してください。");

const char kLinkCaption[] = N_("Twitter連動");
const char kNotConfiguredText[] =
    N_("Twitter連動が設定されていないため、連動の初期設定を行えません。\n"
       "config.txt に TwitterConsumerKey と TwitterConsumerSecret を書いてください。");
const char kMissingDataText[] =
    N_("Twitter連動のデータ(oauth.cfg)が見つからないか、壊れています。\n"
       "ランチャーでもう一度Twitter連動の設定を行ってください。");
const char kFailedText[] =
    N_("Twitter連動の初期設定に失敗しました。\n"
       "次回の起動時にもう一度試みます。うまくいかない場合はランチャーで連動をやり直してください。");

// The answer can be large; it is needed once per run, so it is not on the stack.
char answer[kTokenAnswerMaxBytes + 1];

// Copies text into a fixed field. False (and the field empty) when it does
// not fit: a cut credential is worthless.
template <size_t N>
bool CopyField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    if (text.size() >= N) return false;
    std::memcpy(field, text.data(), text.size());
    return true;
}

void ForgetAccessCredentials() {
    std::memset(twitterLink.accessToken, 0, sizeof twitterLink.accessToken);
    std::memset(twitterLink.accessTokenSecret, 0, sizeof twitterLink.accessTokenSecret);
}

CredentialFile ReadCredentialFile() {
    const std::string path = PlayerDataFile(kCredentialName);
    const int64_t size = AssetSize(path.c_str());
    if (size <= 0 || size > static_cast<int64_t>(kCredentialFileMaxBytes)) return {};
    uint8_t bytes[kCredentialFileMaxBytes] = {};
    if (!ReadAssetInto(path.c_str(), bytes, sizeof bytes)) return {};
    CredentialFile file = ParseCredentialFile(bytes, static_cast<size_t>(size));
    std::memset(bytes, 0, sizeof bytes);
    return file;
}

bool Fail(const char* text) {
    ForgetAccessCredentials();
    ShowMessageBox(Tr(kLinkCaption), Tr(text));
    return false;
}

}  // namespace

bool SetUpTwitterLink(const char* verifier) {
    CopyField(twitterLink.verifier,
              verifier ? std::string_view(verifier, strnlen(verifier, sizeof twitterLink.verifier))
                       : std::string_view());
    const bool configured = !settings.twitterConsumerKey.empty() && !settings.twitterConsumerSecret.empty() &&
                            CopyField(twitterLink.consumerKey, settings.twitterConsumerKey) &&
                            CopyField(twitterLink.consumerSecret, settings.twitterConsumerSecret);
    ForgetAccessCredentials();

    CredentialFile file = ReadCredentialFile();
    const auto notToken = [](const std::string& field) { return !field.empty() && !IsTokenText(field); };
    if (file.form == CredentialForm::Completed && (notToken(file.accessToken) || notToken(file.accessTokenSecret))) {
        // Stored from an error page by an earlier version, which read the
        // answer by position: not a link. The launcher's half is still there,
        // so the exchange is tried again.
        file.form = CredentialForm::Pending;
    }
    if (file.form == CredentialForm::Completed) {
        // Linked on an earlier run: keep the credentials, start normally.
        CopyField(twitterLink.accessToken, file.accessToken);
        CopyField(twitterLink.accessTokenSecret, file.accessTokenSecret);
        return false;
    }
    if (!configured) return Fail(kNotConfiguredText);
    if (file.form != CredentialForm::Pending) return Fail(kMissingDataText);

    char url[1024];
    if (!SignAccessTokenRequest(twitterLink.consumerKey, file.requestToken.c_str(), twitterLink.consumerSecret,
                                file.requestTokenSecret.c_str(), url, sizeof url)) {
        return Fail(kFailedText);
    }

    HttpOptions options;
    options.agent = "vr33";
    options.extraHeader = "Authorization: OAuth";
    // The exchange runs inside a set-up frame: the game's usual limits
    // (HttpOptions' defaults) keep that frame under 4 s like every other
    // request; a slow exchange fails and is tried again at the next start.
    std::memset(answer, 0, sizeof answer);
    long status = 0;
    const int received = HttpFetch(url, options, answer, sizeof answer, &status);
    // Only a 200 carries a token: an error page is never read as one.
    const TokenAnswer token = status == 200 ? ScanTokenAnswer(answer, received > 0 ? static_cast<size_t>(received) : 0)
                                            : TokenAnswer{};
    std::memset(answer, 0, sizeof answer);

    // Without both halves of the access credentials there is nothing to
    // store: the pending file stays, so the next start tries again.
    if (token.accessToken.empty() || token.accessTokenSecret.empty() ||
        !CopyField(twitterLink.accessToken, token.accessToken) ||
        !CopyField(twitterLink.accessTokenSecret, token.accessTokenSecret)) {
        return Fail(kFailedText);
    }

    std::string record = file.requestToken;
    record += '&';
    record += file.requestTokenSecret;
    record += '&';
    record += token.accessToken;
    record += '&';
    record += token.accessTokenSecret;
    if (record.size() > kCompletedRecordMax) return Fail(kFailedText);
    std::string bytes = BuildCredentialFile(record);
    const bool written = EnsurePlayerDataFolder() &&
                         WriteFileAtomic(PlayerDataFile(kCredentialName).c_str(), bytes.data(), bytes.size(), 0600);
    std::fill(record.begin(), record.end(), '\0');
    std::fill(bytes.begin(), bytes.end(), '\0');
    if (!written) return Fail(kFailedText);

    ShowMessageBox(Tr(kDoneCaption), Tr(kDoneText));
    return true;
}
