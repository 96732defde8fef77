/*
 * Fetches one mode's daily list for a date from the ranking server and picks out the player's own
 * line from it. Each AskForDailyPlace call first takes in any answer that has come, then starts a
 * new request only if the place is still unknown, no request is under way, fewer than kMaxAsks
 * have been made, the retry pause is over and a server is set. ForgetDailyPlace starts a new
 * generation, so an answer to an older game's request is dropped. ParseListPlace expects a "total"
 * line, then uses the first line that starts with "you".
 */
#include "front/daily_place.h"

#include <cstdint>

#include "core/globals.h"
#include "core/settings.h"
#include "platform/background_fetch.h"

namespace {

// A list that is not there yet (the game verified a moment ago, a busy
// server) is asked again after a pause; at most a few times a game.
constexpr int64_t kRetryFrames = 3 * 60;
// Counts only requests that actually started; ForgetDailyPlace resets the count.
constexpr int kMaxAsks = 5;

CBackgroundFetch fetch;
ListPlace known;
bool haveIt = false;
int asks = 0;
int64_t retryAfterFrame = 0;
int generation = 0;       // a new game's answers are not the last game's
// The generation the request under way was started in; an answer is used only when this matches
// generation.
int askedGeneration = -1;

// Accepts 1 to 9 digits and no leading zero except "0" itself, so "007" is refused. With nine
// digits the value stays below 10^9 and cannot overflow an int.
bool Number(std::string_view text, int& out) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool IdText(std::string_view id) {
    if (id.empty() || id.size() > kReplayIdMax) return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

// The tab-separated fields of one line, at most `count`; false when there
// are more or fewer.
template <size_t N>
bool Fields(std::string_view line, std::string_view (&out)[N]) {
    // Needs exactly N fields, and the last one must hold no tab: with N = 2, "total\t12" gives
    // "total" and "12", but "total\t12\tx" fails.
    for (size_t k = 0; k < N; ++k) {
        const size_t tab = line.find('\t');
        if (k + 1 == N) {
            if (tab != std::string_view::npos) return false;
            out[k] = line;
            return true;
        }
        if (tab == std::string_view::npos) return false;
        out[k] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    return false;
}

}  // namespace

bool ParseListPlace(std::string_view answer, const std::string& name, ListPlace& out) {
    std::string_view rest = answer;
    bool first = true;
    int total = -1;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Every line ends in "\n"; a last line without one was cut short.
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            std::string_view f[2];
            // A malformed first line rejects the whole answer.
            if (!Fields(line, f) || f[0] != "total" || !Number(f[1], total)) return false;
            first = false;
            continue;
        }
        // Other players' lines are skipped without being checked.
        if (line.rfind("you\t", 0) != 0) continue;
        std::string_view f[6];
        ListPlace place;
        int score = 0, character = 0;
        // The place must lie in 1..total and the name must match. Score and character are checked
        // only for form, and the score may carry a minus sign. With total 10,
        // "you\t3\tab12\tANNA\t-40\t2" gives place 3.
        if (!Fields(line, f) || !Number(f[1], place.place) || place.place < 1 || place.place > total ||
            !IdText(f[2]) || f[3] != name || f[4].empty() || !Number(f[4][0] == '-' ? f[4].substr(1) : f[4], score) ||
            !Number(f[5], character)) {
            return false;
        }
        place.total = total;
        place.id = std::string(f[2]);
        out = place;
        return true;
    }
    // An empty answer, or one without a "you" line, gives false.
    return false;
}

std::string DailyListAddress(const std::string& rankingServer, int mode, const std::string& date,
                             const std::string& name) {
    // The date is digits and dashes, the name letters and digits.
    return rankingServer + kListsPath + "?mode=" + std::to_string(mode == 1 ? 1 : 0) + "&list=daily&date=" + date +
           "&name=" + name;
}

std::string WatchAddress(const std::string& rankingServer, const std::string& id) {
    return rankingServer + kPlayFolderPath + "?watch=" + id;
}

void AskForDailyPlace(int mode, const std::string& date) {
    long status = 0;
    std::string body;
    // An old generation's answer is still taken, which clears it, but it is not used.
    if (fetch.TakeAnswer(status, body) && askedGeneration == generation) {
        ListPlace place;
        if (status == 200 && ParseListPlace(body, globals.playerName, place)) {
            known = place;
            haveIt = true;
        } else {
            // A non-200 status or an unreadable list delays the next request by kRetryFrames.
            retryAfterFrame = globals.frameCount + kRetryFrames;
        }
    }
    if (haveIt || fetch.Busy() || asks >= kMaxAsks || globals.frameCount < retryAfterFrame ||
        settings.rankingServer.empty()) {
        return;
    }
    HttpOptions options;
    options.agent = globals.productCode.c_str();
    options.caFile = settings.rankingServerCaFile.c_str();
    if (fetch.Start(DailyListAddress(settings.rankingServer, mode, date, globals.playerName), options)) {
        ++asks;
        askedGeneration = generation;
    }
}

bool DailyPlaceKnown() { return haveIt; }

const ListPlace& DailyPlace() { return known; }

void ForgetDailyPlace() {
    // A request started before this call still answers under the old generation, so its answer is
    // ignored.
    ++generation;
    known = ListPlace{};
    haveIt = false;
    asks = 0;
    retryAfterFrame = 0;
}
