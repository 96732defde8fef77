// The page's side of the browser build. The JavaScript halves live in the
// page (packaging/web/index.html) as Module.korva*, so the look of the form
// stays with the rest of the page.
#include "platform/page.h"

#include <emscripten.h>

#include <cstdlib>

namespace {

EM_JS(char*, PageOriginText, (), { return stringToNewUTF8(location.origin); });

// ASYNCIFY: the game's stack waits here while the page waits for the player.
EM_ASYNC_JS(char*, PageAsk, (const char* question, const char* problem), {
    if (!Module.korvaAsk) return 0;
    const answer = await Module.korvaAsk(UTF8ToString(question), UTF8ToString(problem));
    return stringToNewUTF8(answer === null || answer === undefined ? "" : String(answer));
});

EM_JS(char*, PageWatchText, (), {
    const id = new URLSearchParams(location.search).get("watch");
    return stringToNewUTF8(id === null ? "" : id);
});

EM_JS(void, PageLeave, (), {
    if (Module.korvaLeave) Module.korvaLeave();
});

}  // namespace

std::string PageOrigin() {
    char* text = PageOriginText();
    std::string origin = text ? text : "";
    std::free(text);
    return origin;
}

bool AskOnPage(const std::string& question, const std::string& problem, std::string* answer) {
    char* text = PageAsk(question.c_str(), problem.c_str());
    if (!text) return false;
    *answer = text;
    std::free(text);
    return true;
}

std::string PageWatchParameter() {
    char* text = PageWatchText();
    std::string id = text ? text : "";
    std::free(text);
    return id;
}

void LeavePage() { PageLeave(); }
