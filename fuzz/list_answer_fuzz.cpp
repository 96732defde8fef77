// A lists.cgi answer and a watch.cgi body from an untrusted server: reading
// them must never read past them, a list taken must hold what the page
// relies on, and every line it draws must fit the drawing buffer whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "front/watch_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ListAnswer answer;
    if (ParseListAnswer(text, answer)) {
        if (answer.count < 0 || answer.count > RANKING_ENTRIES || answer.count > answer.total) std::abort();
        for (int k = 0; k < answer.count; ++k) {
            const ListedGame& game = answer.entries[k];
            if (game.place != k + 1 || !ValidReplayId(game.id) || game.entry.name.empty()) std::abort();
            char line[RANKING_LINE_CAPACITY];
            const int length = FormatRankingLine(line, sizeof line, game.place, game.entry);
            if (length < 0 || static_cast<size_t>(length) >= sizeof line) std::abort();
        }
        if (answer.hasOwn && (answer.own.place < 1 || answer.own.place > answer.total)) std::abort();
    } else if (answer.count != 0 || answer.total != 0 || answer.hasOwn) {
        std::abort();  // a refused answer leaves nothing behind
    }

    // The same bytes as a kept replay, chosen from the list when there is one.
    const std::vector<unsigned char> body(data, data + size);
    WatchedBodyProblem(body, answer.count > 0 ? &answer.entries[0] : nullptr);
    return 0;
}
