// The browser's message box and video start. A browser has no second
// window to open, so the box is drawn by the page over the canvas
// (Module.korvaMessageBox in packaging/web/index.html) with the same caption
// and text; Return, Space, Escape or its OK button dismisses it.
#include <SDL.h>
#include <emscripten.h>

#include <cstdio>
#include <cstring>

#include "platform/message_box.h"

namespace {

EM_ASYNC_JS(int, PageMessageBox, (const char* caption, const char* text), {
    if (!Module.korvaMessageBox) return 0;
    await Module.korvaMessageBox(UTF8ToString(caption), UTF8ToString(text));
    return 1;
});

}  // namespace

bool IsRealVideoDriver(const char* name) {
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0 ||
                    std::strcmp(name, "emscripten") == 0);
}

bool InitRealVideo(std::string* reason) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0) return true;
    *reason = SDL_GetError();
    if (reason->empty()) *reason = "the page has no canvas";
    return false;
}

bool NotifyDesktop(const std::string&, const std::string&) { return false; }

void ReportNoDisplay(const std::string& reason) {
    std::fprintf(stderr, "KORVAMOSS: no display: %s\n", reason.c_str());
}

// The page shows any text: UTF8ToString turns bytes that are not UTF-8
// into U+FFFD and the box's text element takes controls as plain text. These
// two serve only SDL's own box (the browser's alert()), the fallback for a
// page without a box of its own.
std::string CleanText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) c = ' ';
    return out;
}

std::string MessageBoxTitle(const std::string& caption) {
    std::string title = CleanText(caption);
    for (char& c : title)
        if (c == '\n') c = ' ';
    return title.empty() ? "KORVAMOSS" : title;
}

bool RunMessageBox(const std::string& caption, const std::string& text,
                   const std::function<void(const MessageBoxView&)>&, bool) {
    return PageMessageBox(MessageBoxTitle(caption).c_str(), text.c_str()) != 0;
}
