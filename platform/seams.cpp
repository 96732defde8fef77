#include "platform/seams.h"

#include <cstring>

#include "platform/message_box.h"
#include "platform/platform_internal.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
constexpr int kBrowserWaitMs = 3000;
std::function<int64_t()> clockSeam;
std::function<void(const std::string&)> browserSeam;
std::function<bool(const std::string&)> browserStartSeam;
std::function<bool(const std::string&)> clipboardSeam;
std::function<void(const std::string&, const std::string&)> messageBoxSeam;
}  // namespace

int64_t CalendarTimeSeconds() {
    if (clockSeam) return clockSeam();
    return int64_t(std::time(nullptr));
}
void SetCalendarClock(std::function<int64_t()> clock) { clockSeam = std::move(clock); }

bool OpenInBrowser(const char* url) {
    if (browserStartSeam) return browserStartSeam(url ? url : "");
    if (browserSeam) {
        browserSeam(url ? url : "");
        return true;
    }
    // Only web addresses, on every system: a file, a command scheme or a
    // local program's handler is not the game's to open.
    if (!url || (std::strncmp(url, "https://", 8) != 0 && std::strncmp(url, "http://", 7) != 0)) return false;
    // Waits less than a network call may, so SHARE never holds the frame long.
    return LaunchBrowser(url, kBrowserWaitMs);
}
void SetBrowserSeam(std::function<void(const std::string&)> open) { browserSeam = std::move(open); }
void SetBrowserStartSeam(std::function<bool(const std::string&)> open) { browserStartSeam = std::move(open); }

bool SetClipboard(const char* text) {
    if (clipboardSeam) return clipboardSeam(text ? text : "");
    return SDL_SetClipboardText(text ? text : "") == 0;
}
void SetClipboardSeam(std::function<bool(const std::string&)> put) { clipboardSeam = std::move(put); }

void ShowMessageBox(const char* caption, const char* text) {
    if (messageBoxSeam) {
        messageBoxSeam(caption ? caption : "", text ? text : "");
        return;
    }
    // Ours draws Japanese properly; SDL's own box is the second choice. Without
    // a display neither can appear, and the text must still reach the player.
    // Neither shows an error mark: the same call carries the link's success
    // notice. Every path shows the same cleaned text.
    if (RunMessageBox(caption ? caption : "", text ? text : "")) return;
    const std::string title = MessageBoxTitle(caption ? caption : "");
    const std::string body = CleanText(text ? text : "");
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), body.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", title.c_str(), body.c_str());
}
void SetMessageBoxSeam(std::function<void(const std::string&, const std::string&)> show) {
    messageBoxSeam = std::move(show);
}

