// The window system's side on X11 and Wayland that SDL does not cover: the
// keyboard's state at start and a display that goes away.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/platform_internal.h"

namespace {

// DirectInput scan code to X key symbol, for the keys the game knows.
struct KeySym {
    int dik;
    unsigned long keysym;
};
constexpr KeySym kKeySyms[] = {
    {1, 0xff1b}, {2, '1'}, {3, '2'}, {4, '3'}, {5, '4'}, {6, '5'}, {7, '6'}, {8, '7'}, {9, '8'},
    {10, '9'}, {11, '0'}, {14, 0xff08}, {16, 'q'}, {17, 'w'}, {18, 'e'}, {19, 'r'}, {20, 't'},
    {21, 'y'}, {22, 'u'}, {23, 'i'}, {24, 'o'}, {25, 'p'}, {28, 0xff0d}, {30, 'a'}, {31, 's'},
    {32, 'd'}, {33, 'f'}, {34, 'g'}, {35, 'h'}, {36, 'j'}, {37, 'k'}, {38, 'l'}, {44, 'z'},
    {45, 'x'}, {46, 'c'}, {47, 'v'}, {48, 'b'}, {49, 'n'}, {50, 'm'}, {57, ' '}, {156, 0xff8d},
    {200, 0xff52}, {203, 0xff51}, {205, 0xff53}, {208, 0xff54},
};

using QueryKeymapFn = int (*)(void*, char*);
using KeysymToKeycodeFn = unsigned char (*)(void*, unsigned long);
using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
QueryKeymapFn queryKeymap = nullptr;
KeysymToKeycodeFn keysymToKeycode = nullptr;
CloseDisplayFn closeDisplay = nullptr;
void* xLibrary = nullptr;
void* xDisplay = nullptr;  // a connection of our own: SDL keeps its one to itself

bool XKeyHeld(const char keymap[32], unsigned long keysym) {
    unsigned code = keysymToKeycode(xDisplay, keysym);
    return code != 0 && (keymap[code / 8] >> (code % 8)) & 1;
}

bool OnX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// The X server went away (stopped, or the session ended). Xlib gives no way
// back after this, and its own handler calls exit(1), which destroys the
// image loader's thread object while the thread still runs and so aborts.
// Losing the display is the window going away for good: end as a closed
// window does. No file write can be under way here, since writes run on this
// same thread between X calls, and nothing can be shown or released any more.
int OnDisplayLost(void*) { std::_Exit(0); }

}  // namespace

// The keyboard's state is the server's, whoever asks: a connection of our
// own reads it. SDL has libX11 loaded already; reach it without linking it.
void HeldKeysOpen() {
    if (!OnX11()) return;
    xLibrary = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!xLibrary) return;
    auto openDisplay = reinterpret_cast<OpenDisplayFn>(dlsym(xLibrary, "XOpenDisplay"));
    closeDisplay = reinterpret_cast<CloseDisplayFn>(dlsym(xLibrary, "XCloseDisplay"));
    queryKeymap = reinterpret_cast<QueryKeymapFn>(dlsym(xLibrary, "XQueryKeymap"));
    keysymToKeycode = reinterpret_cast<KeysymToKeycodeFn>(dlsym(xLibrary, "XKeysymToKeycode"));
    if (openDisplay && closeDisplay && queryKeymap && keysymToKeycode) xDisplay = openDisplay(nullptr);
}

void HeldKeysClose() {
    if (xDisplay) closeDisplay(xDisplay);
    xDisplay = nullptr;
    if (xLibrary) dlclose(xLibrary);
    xLibrary = nullptr;
}

bool ReadHeldKeys(const int* diks, int count, bool held[256]) {
    if (!xDisplay) return false;
    char keymap[32] = {};
    queryKeymap(xDisplay, keymap);
    for (int i = 0; i < count; ++i) {
        for (const KeySym& k : kKeySyms)
            if (k.dik == diks[i]) held[diks[i]] = XKeyHeld(keymap, k.keysym);
    }
    return true;
}

// SDL loads libX11 itself; reach its handler setter without linking to it.
void WatchForLostDisplay() {
    if (!OnX11()) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using IOErrorHandler = int (*)(void*);
    auto setHandler = reinterpret_cast<IOErrorHandler (*)(IOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler) setHandler(OnDisplayLost);
    dlclose(x11);
}
