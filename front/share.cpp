#include <string>

#include "core/globals.h"
#include "play/game_state.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "net/percent.h"
#include "platform/seams.h"
#include "play/player.h"

namespace {

// The fixed pieces of the status text, already percent-encoded UTF-8.
constexpr const char* SHARE_PAGE = "http://twitter.com/home?status=";
constexpr const char* TITLE_PIECE = "%E3%80%90KORVAMOSS%E3%80%91";
constexpr const char* MODE_PIECES[2] = {
    "Standard%E3%83%A2%E3%83%BC%E3%83%89",
    "Respect%E3%83%A2%E3%83%BC%E3%83%89",
};
constexpr const char* COLON_PIECE = "%EF%BC%9A";
constexpr const char* CHARACTER_PIECES[2] = {
    "Ivo%E3%81%A1%E3%82%83%E3%82%93",
    "Pellar%E3%81%A1%E3%82%83%E3%82%93",
};
constexpr const char* PARTICLE_PIECE = "%E3%81%A7";
constexpr const char* CLOSING_PIECE =
    "%E7%82%B9%E7%8D%B2%E5%BE%97%E3%81%97%E3%81%9F%EF%BC%81%20";
constexpr const char* PRODUCT_PREFIX = "http%3A%2F%2F";
constexpr const char* PRODUCT_SUFFIX = "%2Fproduct%2Fqz41%2F";
constexpr const char* HASHTAG_PIECE = "%20%23qz41";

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
    std::string url = SHARE_PAGE;
    url += TITLE_PIECE;
    url += MODE_PIECES[mode == 1 ? 1 : 0];
    url += COLON_PIECE;
    url += CHARACTER_PIECES[character == 1 ? 1 : 0];
    url += PARTICLE_PIECE;
    url += std::to_string(score);
    url += CLOSING_PIECE;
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
