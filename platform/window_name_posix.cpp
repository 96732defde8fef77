// SDL writes a window's WM_NAME in the process's locale. The game runs in the
// C locale, where a Japanese title comes out as Latin-1 garbage for every
// program that reads WM_NAME (taskbars, pagers, xprop); _NET_WM_NAME alone is
// right. Such titles are written again here, as UTF8_STRING.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <string>

#include "platform/platform_internal.h"

void MakeWindowNameReadable(SDL_Window* window, const std::string& title) {
    bool plain = true;
    for (unsigned char c : title) plain = plain && c < 0x80;
    if (plain || window == nullptr) return;  // ASCII reads the same in every locale
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // SDL has libX11 loaded already; reach it without linking it.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using InternAtomFn = Atom (*)(Display*, const char*, Bool);
    using ChangePropertyFn = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using FlushFn = int (*)(Display*);
    auto internAtom = reinterpret_cast<InternAtomFn>(dlsym(x11, "XInternAtom"));
    auto changeProperty = reinterpret_cast<ChangePropertyFn>(dlsym(x11, "XChangeProperty"));
    auto flush = reinterpret_cast<FlushFn>(dlsym(x11, "XFlush"));
    Display* display = info.info.x11.display;
    if (internAtom && changeProperty && flush && display) {
        const Atom utf8 = internAtom(display, "UTF8_STRING", False);
        changeProperty(display, info.info.x11.window, XA_WM_NAME, utf8, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        flush(display);
    }
    dlclose(x11);
}
