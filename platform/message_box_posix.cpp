// Our own message box: a second SDL window, text drawn with SDL2_ttf in a
// font that fontconfig says covers every character, one OK button.
#include "platform/message_box.h"

#include "platform/platform_internal.h"
#include "platform/video_internal.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The game's environment, handed to notify-send as it is.
extern char** environ;

namespace {

// Point size for TTF_OpenFontIndex, also reported in the view.
constexpr int kFontSize = 16;
constexpr int kMargin = 20;
// Lines are wrapped to 440 pixels; a wider line can still widen the text area to 480, a window of
// 520 with margins.
constexpr int kWrapWidth = 440;
// A short message still gets a 200-pixel text area, a 240-pixel window.
constexpr int kMinTextWidth = 200;
// More wrapped lines than this are cut off, the last one kept ending in "…".
constexpr int kMaxLines = 24;
constexpr int kButtonW = 88;
constexpr int kButtonH = 28;
// In ARGB like kMessageBoxInk; Draw uses its colour with alpha forced to 255.
constexpr uint32_t kBackground = 0xFFF2F2F2;

struct Rgba {
    Uint8 r, g, b, a;
};
// Unpacks 0xAARRGGBB: kMessageBoxInk 0xFF202020 gives r, g and b 0x20 and a 0xFF.
Rgba Split(uint32_t argb) {
    return {Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24)};
}

// Textures made from rendered text, and where they go.
struct Label {
    SDL_Texture* texture = nullptr;
    SDL_Rect at{};
};

// Renders one line to a texture whose top-left is (x, y) and whose size is the rendered surface's;
// for empty text or any SDL failure the texture stays null and Draw skips the label.
Label MakeLabel(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y) {
    Label label;
    if (text.empty()) return label;
    const Rgba ink = Split(kMessageBoxInk);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{ink.r, ink.g, ink.b, ink.a});
    if (!surface) return label;
    label.texture = SDL_CreateTextureFromSurface(renderer, surface);
    label.at = SDL_Rect{x, y, surface->w, surface->h};
    SDL_FreeSurface(surface);
    // Blending lets the anti-aliased edges of the blended text mix with the background instead of
    // drawing as a box.
    if (label.texture) SDL_SetTextureBlendMode(label.texture, SDL_BLENDMODE_BLEND);
    return label;
}

bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// True when video is running; *started says whether this call started it, so the box stops only
// what it started itself.
bool StartVideo(bool* started) {
    *started = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    std::string reason;
    *started = InitRealVideo(&reason);
    return *started;
}

}  // namespace

bool NotifyDesktop(const std::string& summary, const std::string& body) {
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    // All three standard streams go to /dev/null, so notify-send neither reads the game's input
    // nor writes into its output.
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    std::string app = "--app-name=KORVAMOSS";
    // The summary and body each arrive as a single argument; nothing in them is parsed as options
    // of the game's own.
    std::vector<char*> argv = {const_cast<char*>("notify-send"), app.data(), const_cast<char*>(summary.c_str()),
                               const_cast<char*>(body.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "notify-send", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    // A session bus that does not answer must not hold the game's exit up.
    for (int waited = 0; waited < 100; ++waited) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        // 100 polls 20 ms apart give the notifier about two seconds.
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // Past that it is stopped and reaped, so no child is left behind, and the call reports false.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return false;
}

void ReportNoDisplay(const std::string& reason) {
    const std::string text = "no display: " + reason;
    std::fprintf(stderr, "KORVAMOSS: %s\n", text.c_str());
    NotifyDesktop("KORVAMOSS", text);
}

// Asks fontconfig for sans-serif fonts, sorted by fit to a Japanese pattern needing every code
// point of text, then takes the first that truly covers them all, is scalable and names a file.
// The path is copied before every fontconfig object made here is destroyed.
FontChoice FindFontCovering(const std::string& text) {
    FontChoice choice;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return choice;
    FcCharSet* needed = FcCharSetCreate();
    for (const int32_t cp : Utf8CodePoints(text))
        if (cp >= 0x20) FcCharSetAddChar(needed, FcChar32(cp));
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    // The game speaks Japanese: its forms of the shared Han characters.
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddCharSet(pattern, FC_CHARSET, needed);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // The configuration's substitutions and then the defaults fill in the pattern before it is
    // matched.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The sorted list is not promised to cover the text, hence the subset check on each font
    // below.
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcCharSet* has = nullptr;
        FcChar8* file = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetIsSubset(needed, has))
            continue;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        int index = 0;
        // Without FC_INDEX, index stays 0, the file's first face.
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
        choice.path = reinterpret_cast<const char*>(file);
        choice.index = index;
        break;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(needed);
    FcConfigDestroy(config);
    return choice;
}

MessageBoxLayout LayOutMessageBox(const std::string& body, const std::function<int(const std::string&)>& measure,
                                  int lineSkip) {
    MessageBoxLayout layout;
    layout.lines = WrapText(body, kWrapWidth, measure);
    // For 30 wrapped lines the first 24 are kept and the 24th gains "…", which may make it wider
    // than kWrapWidth; the cap below bounds the width.
    if (layout.lines.size() > size_t(kMaxLines)) {
        layout.lines.resize(kMaxLines);
        layout.lines.back() += "…";
    }
    int textW = kMinTextWidth;
    for (const std::string& l : layout.lines) textW = std::max(textW, measure(l));
    // So textW lies between 200 and 480 whatever measure reports.
    textW = std::min(textW, kWrapWidth + 40);
    layout.lineHeight = std::max(lineSkip, 1);
    layout.width = textW + 2 * kMargin;
    // Top margin, the lines, a margin, the button, a bottom margin: 3 lines at lineSkip 19 give 20
    // + 57 + 20 + 28 + 20 = 145.
    layout.height = kMargin + int(layout.lines.size()) * layout.lineHeight + kMargin + kButtonH + kMargin;
    layout.textX = kMargin;
    layout.textY = kMargin;
    // Centred across: a 240-wide box puts the button at (240 - 88) / 2 = 76.
    layout.buttonX = (layout.width - kButtonW) / 2;
    layout.buttonY = layout.height - kMargin - kButtonH;
    layout.buttonW = kButtonW;
    layout.buttonH = kButtonH;
    return layout;
}

namespace {

// Everything the box holds, given back in reverse order whichever way the
// box ends; SDL's video is stopped again only when the box started it.
class BoxWindow {
public:
    BoxWindow() = default;
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;
    // Textures go before their renderer, the renderer before its window, the font before TTF_Quit.
    // When the box started video it shuts video and events down and the kept events are dropped;
    // otherwise the events kept for the game are pushed back onto SDL's queue.
    ~BoxWindow() {
        for (Label& l : labels)
            if (l.texture) SDL_DestroyTexture(l.texture);
        if (ok.texture) SDL_DestroyTexture(ok.texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (font) TTF_CloseFont(font);
        if (ttfStarted) TTF_Quit();
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        else
            for (SDL_Event& e : forGame) SDL_PushEvent(&e);
    }

    // Video and fonts, then a font covering every character the box shows.
    bool Start(const std::string& needed, bool anyDriver) {
        // videoStarted is set here, before any later step can fail, so the destructor still stops
        // video it started.
        if (!StartVideo(&videoStarted)) return false;
        // Unless anyDriver is set, a box on offscreen or dummy is refused and RunMessageBox
        // returns false.
        if (!anyDriver && !IsRealVideoDriver(SDL_GetCurrentVideoDriver())) return false;
        // ttfStarted records that the box started TTF, so the destructor quits only what it
        // started.
        if (!TTF_WasInit()) {
            if (TTF_Init() != 0) return false;
            ttfStarted = true;
        }
        choice = FindFontCovering(needed);
        if (choice.path.empty()) return false;
        // The face index from fontconfig picks the face inside a collection file.
        font = TTF_OpenFontIndex(choice.path.c_str(), kFontSize, choice.index);
        return font != nullptr;
    }

    int LineSkip() const { return TTF_FontLineSkip(font); }

    int Measure(const std::string& s) const {
        int w = 0, h = 0;
        // Empty text and TTF failures measure 0, which the minimum text width absorbs.
        if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
        return w;
    }

    // The window, owned by the game's window when there is one, so that the
    // desktop keeps it above the game and groups the two.
    bool Open(const std::string& title, const MessageBoxLayout& layout) {
        this->layout = layout;
        button = SDL_Rect{layout.buttonX, layout.buttonY, layout.buttonW, layout.buttonH};
        window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout.width,
                                  layout.height, SDL_WINDOW_SHOWN);
        if (!window) return false;
        MakeWindowNameReadable(window, title);
        // SDL_SetWindowModalFor ties the box to the game's window when one exists.
        if (video::window) SDL_SetWindowModalFor(window, video::window);
        // A software renderer; View reads its drawn pixels back.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        id = SDL_GetWindowID(window);
        // One label per line, each lineHeight below the last: with lineHeight 19 the third line
        // sits at y = 20 + 38 = 58.
        for (size_t i = 0; i < layout.lines.size(); ++i)
            labels.push_back(
                MakeLabel(renderer, font, layout.lines[i], layout.textX, layout.textY + int(i) * layout.lineHeight));
        int w = 0, h = 0;
        TTF_SizeUTF8(font, "OK", &w, &h);
        // "OK" is centred in the button from its measured size.
        ok = MakeLabel(renderer, font, "OK", button.x + (button.w - w) / 2, button.y + (button.h - h) / 2);
        return true;
    }

    void Draw() {
        const Rgba bg = Split(kBackground);
        // No blending for the clear and the rectangles: their colours replace the pixels.
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
        SDL_RenderClear(renderer);
        for (const Label& l : labels)
            if (l.texture) SDL_RenderCopy(renderer, l.texture, nullptr, &l.at);
        // The face is darker while a left press on the button is held.
        const Uint8 face = pressed ? 0xC8 : 0xE4;
        SDL_SetRenderDrawColor(renderer, face, face, face, 255);
        SDL_RenderFillRect(renderer, &button);
        SDL_SetRenderDrawColor(renderer, 0x40, 0x60, 0xB0, 255);  // the default button's ring
        SDL_RenderDrawRect(renderer, &button);
        // A second rectangle one pixel in makes the ring two pixels thick.
        const SDL_Rect inner{button.x + 1, button.y + 1, button.w - 2, button.h - 2};
        SDL_RenderDrawRect(renderer, &inner);
        if (ok.texture) SDL_RenderCopy(renderer, ok.texture, nullptr, &ok.at);
    }

    MessageBoxView View() const {
        MessageBoxView view;
        view.windowId = id;
        view.width = layout.width;
        view.height = layout.height;
        view.pixels.resize(size_t(layout.width) * size_t(layout.height));
        // Pitch is width * 4 bytes, one ARGB pixel per entry of view.pixels.
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, view.pixels.data(), layout.width * 4);
        view.textX = layout.textX;
        view.textY = layout.textY;
        view.buttonX = button.x;
        view.buttonY = button.y;
        view.buttonW = button.w;
        view.buttonH = button.h;
        view.fontPath = choice.path;
        view.fontIndex = choice.index;
        view.fontSize = kFontSize;
        view.background = kBackground;
        return view;
    }

    // Until Return, Space, Escape, a click on OK or closing the box. Events
    // meant for the game window are kept for it.
    void WaitForDismissal() {
        bool done = false;
        while (!done) {
            SDL_Event e;
            // SDL_WaitEvent returns 0 on an error; the loop then ends as if the box were
            // dismissed.
            if (!SDL_WaitEvent(&e)) break;
            done = Handle(e);
        }
    }

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

private:
    void Redraw() {
        Draw();
        SDL_RenderPresent(renderer);
    }

    bool Handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_KEYDOWN: {
            // Keys count whichever of our windows has the focus: the game
            // window runs no frames while the box is up.
            if (e.key.repeat) return false;
            const SDL_Keycode k = e.key.keysym.sym;
            return k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE || k == SDLK_ESCAPE;
        }
        case SDL_MOUSEBUTTONDOWN:
            // A press only arms the button and draws it darker; the box closes on the release.
            if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT && Inside(button, e.button.x, e.button.y)) {
                pressed = true;
                Redraw();
            }
            return false;
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) return false;
            // Released over OK dismisses the box; released elsewhere disarms the button and
            // redraws it unpressed.
            if (pressed && Inside(button, e.button.x, e.button.y)) return true;
            if (pressed) {
                pressed = false;
                Redraw();
            }
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.windowID == id) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) return true;
                // The last frame is presented again, without a new Draw.
                if (e.window.event == SDL_WINDOWEVENT_EXPOSED) SDL_RenderPresent(renderer);
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                // A close meant for the game window leaves the box up; the event reaches the game
                // once the box ends.
                forGame.push_back(e);
            }
            return false;
        case SDL_QUIT:
            // Closing the box, when it is the only window, or the session
            // asking every window to go.
            forGame.push_back(e);
            return true;
        default:
            return false;
        }
    }

    bool videoStarted = false;
    bool ttfStarted = false;
    FontChoice choice;
    TTF_Font* font = nullptr;
    MessageBoxLayout layout;
    SDL_Rect button{};
    Uint32 id = 0;
    std::vector<Label> labels;
    Label ok;
    bool pressed = false;
    std::vector<SDL_Event> forGame;  // events the game window must still see
};

}  // namespace

bool RunMessageBox(const std::string& caption, const std::string& text,
                   const std::function<void(const MessageBoxView&)>& shown, bool anyDriver) {
    const std::string title = MessageBoxTitle(caption);
    const std::string body = CleanText(text);
    BoxWindow box;
    // One font must cover the body, the title and the button's "OK".
    if (!box.Start(body + title + "OK", anyDriver)) return false;
    const MessageBoxLayout layout =
        LayOutMessageBox(body, [&box](const std::string& s) { return box.Measure(s); }, box.LineSkip());
    if (!box.Open(title, layout)) return false;
    box.Draw();
    // The view is read before presenting, since after SDL_RenderPresent the back buffer's contents
    // are not guaranteed.
    if (shown) {
        const MessageBoxView view = box.View();
        SDL_RenderPresent(box.renderer);
        shown(view);
    } else {
        SDL_RenderPresent(box.renderer);
    }
    // Put in front and given the focus, so the player sees it above the game window.
    SDL_RaiseWindow(box.window);
    SDL_SetWindowInputFocus(box.window);
    box.WaitForDismissal();
    return true;
}
