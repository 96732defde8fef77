// In the browser the game is a page already: an address opens in a new tab,
// with no way back to the game's page from it.
#include <emscripten.h>

#include <cstring>

#include "platform/platform_internal.h"

namespace {

EM_JS(int, PageOpenTab, (const char* url), {
    const tab = window.open(UTF8ToString(url), "_blank");
    if (!tab) return 0;  // refused (a pop-up blocker)
    tab.opener = null;
    return 1;
});

}  // namespace

bool LaunchBrowser(const char* url, int) {
    // OpenInBrowser lets only web addresses through, on every system.
    if (!url) return false;
    return PageOpenTab(url) != 0;
}
