// Opening SDL's video on a driver that puts a window in front of the player.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_box.h"

// True only for the x11, wayland and windows drivers; a null name gives false.
bool IsRealVideoDriver(const char* name) {
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0 ||
                    std::strcmp(name, "windows") == 0);
}

bool InitRealVideo(std::string* reason) {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // A driver named in the hint is tried alone, and its failure is reported with SDL's error and
    // nothing added.
    if (asked && *asked) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
        *reason = SDL_GetError();
        return false;
    }
    std::string real;
    // Collects the real drivers this SDL has, in its own order, as a comma list: with x11 and
    // wayland present, real becomes "x11,wayland".
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!IsRealVideoDriver(name)) continue;
        if (!real.empty()) real += ',';
        real += name;
    }
    if (real.empty()) {
        *reason = "this SDL has neither an X11 nor a Wayland driver";
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, real.c_str());
    const bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    // The list is ours, not the player's: forget it once it has been used.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (ok) return true;
    *reason = SDL_GetError();
    // SDL's error may be empty, so a fixed text keeps the reason readable.
    if (reason->empty()) *reason = "no video driver could be opened";
    // The display variables are appended to the reason, each shown as "unset" when absent or
    // empty.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    *reason += std::string(" (DISPLAY=") + (display && *display ? display : "unset") +
               ", WAYLAND_DISPLAY=" + (wayland && *wayland ? wayland : "unset") + ")";
    return false;
}
