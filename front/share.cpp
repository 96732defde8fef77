#include <cstring>
#include <string>

#include "core/globals.h"
#include "play/game_state.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "net/percent.h"
#include "platform/seams.h"
#include "platform/translate.h"
#include "play/player.h"

namespace {

// The status text, before it is percent-encoded. The game's own words are
// the Japanese; {mode}, {character} and {score} are filled in.
constexpr const char* STATUS_TEXT = N_("【KORVAMOSS】{mode}モード：{character}ちゃんで{score}点獲得した！ ");
constexpr const char* MODE_NAMES[2] = {"Standard", "Respect"};
constexpr const char* CHARACTER_NAMES[2] = {"Ivo", "Pellar"};
constexpr const char* SHARE_PAGE = "http://twitter.com/home?status=";
constexpr const char* PRODUCT_PREFIX = "http%3A%2F%2F";
constexpr const char* PRODUCT_SUFFIX = "%2Fproduct%2Fqz41%2F";
constexpr const char* HASHTAG_PIECE = "%20%23qz41";

void Fill(std::string& text, const char* key, const std::string& value) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, std::strlen(key), value);
}

}  // namespace

std::string HostOfAddress(const std::string& address) {
    size_t start = address.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = address.find_first_of("/?#", start);
    if (end == std::string::npos) end = address.size();
    std::string authority = address.substr(start, end - start);
    // Credentials in the address must never end up in a public post.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    return authority;
}

std::string ShareAddress(int mode, int character, int32_t score, const std::string& rankingServer) {
    std::string status = Tr(STATUS_TEXT);
    Fill(status, "{mode}", MODE_NAMES[mode == 1 ? 1 : 0]);
    Fill(status, "{character}", CHARACTER_NAMES[character == 1 ? 1 : 0]);
    Fill(status, "{score}", std::to_string(score));
    std::string url = SHARE_PAGE;
    url += PercentEncode(status, PercentKeep::LettersAndDigits, PercentHex::Upper);
    url += PRODUCT_PREFIX;
    url += PercentEncode(HostOfAddress(rankingServer), PercentKeep::LettersAndDigits, PercentHex::Upper);
    url += PRODUCT_SUFFIX;
    url += HASHTAG_PIECE;
    return url;
}

bool CopyTextToClipboard(const char* text) { return SetClipboard(text); }

void CGameover::ShareScore() {
    if (CurrentShareResult() != ShareResult::None) return;
    const std::string url =
        ShareAddress(globals.game->mode, globals.game->character, globals.game->player.score, settings.rankingServer);
    const bool opened = OpenInBrowser(url.c_str());
    const bool copied = CopyTextToClipboard(url.c_str());
    if (resultGame != globals.game->player.gameSerial) registerResult = RegisterResult::None;
    resultGame = globals.game->player.gameSerial;
    shareResult = opened ? (copied ? ShareResult::Opened : ShareResult::OpenedNoClipboard)
                         : (copied ? ShareResult::NoBrowser : ShareResult::NoBrowserOrClipboard);
}
