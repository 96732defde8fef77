// The window, its events and the player's input, and frame pacing, over SDL2.
//
// One frame is: PumpMessages (events in, loads collected), the game's update
// and drawing into the back buffer (platform/draw.cpp), PresentFrame (back
// buffer to the window, then sleep until the frame's deadline).
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/harness.h"
#include "platform/message_box.h"
#include "platform/pacer.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/video_internal.h"
#include "platform/window_fit.h"

using namespace video;

namespace {

// A frame that starts this late gives up on catching up: the schedule is
// re-anchored instead of racing through the missed frames.
constexpr int64_t kStallNs = 100000000LL;

// Everything this file keeps between calls, in one place: what the game asked
// for before the window opened, the pacing, and the open window's activity,
// placement and pointer.
struct WindowState {
    // A sixtieth of a second, unless a test asked for a faster loop
    // (pacer::FrameNs); 0 runs unpaced.
    int64_t frameNs = 1000000000LL / 60;

    struct WindowConfig {
        bool windowed = true;
        std::string title = "KORVAMOSS";
        int width = kScreenW;
        int height = kScreenH;
    } config;

    bool initialised = false;

    // Pacing state.
    bool pacing = true;
    bool followVsync = false;
    int64_t nextDeadline = 0;
    int64_t presents = 0;

    // The signature of the frame the window shows, and whether the window has
    // to be given a frame again whatever it is (it was exposed, resized or
    // reset). A frame like the last one shown is counted and paced, not scaled
    // and shown again: an idle screen then costs next to nothing.
    uint64_t shownSignature = 0;
    bool showNext = true;
    int64_t framesShown = 0;

    // Window activity.
    bool closeRequested = false;
    bool focusedOnce = false;
    bool focusLost = false;
    bool minimised = false;

    // Window pixels per screen pixel: the WindowScale setting, or 0 until one is
    // given, which keeps the size the window opened at.
    int windowScale = 0;
    // A placement remembered from the last run, and whether the window took it.
    bool hasStartPlacement = false;
    WindowPlacement startPlacement;
    bool placementRestored = false;
    // Frames left in which a window manager that framed the window somewhere
    // else than asked is overruled, once.
    int placementChecks = 0;
    // The last windowed placement seen, kept while fullscreen or maximised so
    // that what is remembered is the window the player will get back.
    WindowPlacement windowedPlacement;
    bool maximised = false;
    // Where the picture sits in the window right now (fullscreen letterboxes it).
    fit::View view;
    bool fullscreen = false;

    // Mouse as last reported by the window system, in window pixels.
    int mouseX = 0, mouseY = 0;
    // Where the first button press since the frame's last look went down.
    bool pressLatched = false;
    int pressX = 0, pressY = 0;
} state;

int DisplayOfWindow() { return window ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0; }

// The largest scale whose window, with the window manager's frame round it,
// fits the usable area of the window's display. The frame is known only once
// a window manager has framed the window; before that (or with none, as under
// Xvfb) it counts as nothing.
int FittingScale(SDL_Rect* usableOut = nullptr) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(DisplayOfWindow(), &usable) != 0) return 1;
    if (usableOut) *usableOut = usable;
    // Asking X11 for the frame may wait for the window manager; where even
    // 2x cannot fit, the answer would change nothing.
    if (usable.w < 2 * state.config.width || usable.h < 2 * state.config.height) return 1;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    return fit::LargestFittingScale(usable.w, usable.h, left + right, top + bottom, state.config.width, state.config.height);
}

// A whole-scale size for the window, centred on its display: a window that
// grows must not run off the screen's edge.
void ResizeCentred(int scale) {
    const int display = DisplayOfWindow();
    SDL_SetWindowSize(window, state.config.width * scale, state.config.height * scale);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

// The window manager's frame round the window as far as it is known yet
// (nothing before the window manager has framed it, or where there is none).
void FrameOf(WindowPlacement* p) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    p->frameLeft = std::max(left, 0);
    p->frameTop = std::max(top, 0);
    p->frameRight = std::max(right, 0);
    p->frameBottom = std::max(bottom, 0);
}

bool FramedWindowInside(const WindowPlacement& p, const SDL_Rect& usable) {
    return p.x - p.frameLeft >= usable.x && p.y - p.frameTop >= usable.y &&
           p.x + p.width + p.frameRight <= usable.x + usable.w && p.y + p.height + p.frameBottom <= usable.y + usable.h;
}

// A remembered placement is used only when it lies wholly, frame included,
// inside the usable area of one display: a monitor unplugged or a smaller
// resolution since the last run must not leave the window out of sight.
bool PlacementFitsADisplay(const WindowPlacement& p) {
    if (p.width < state.config.width || p.height < state.config.height) return false;
    const int displays = SDL_GetNumVideoDisplays();
    for (int d = 0; d < displays; ++d) {
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(d, &usable) != 0) continue;
        if (FramedWindowInside(p, usable)) return true;
    }
    return false;
}

// A window the player made larger stays where they put it, unless it now
// runs off its display: then it is centred, so that nothing of the game is
// out of reach.
void KeepOnScreen() {
    if (!window || state.fullscreen || state.maximised) return;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    SDL_Rect usable;
    const int display = DisplayOfWindow();
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return;
    WindowPlacement now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    SDL_GetWindowSize(window, &now.width, &now.height);
    FrameOf(&now);
    if (FramedWindowInside(now, usable)) return;
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
}

void NoteWindowedPlacement() {
    if (!window || state.fullscreen || state.maximised) return;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    SDL_GetWindowPosition(window, &state.windowedPlacement.x, &state.windowedPlacement.y);
    SDL_GetWindowSize(window, &state.windowedPlacement.width, &state.windowedPlacement.height);
    FrameOf(&state.windowedPlacement);
}

// A window manager that framed the restored window elsewhere than its inside
// was left (one that took the position asked for as its frame's, with a
// frame unlike the last run's) is overruled once, as soon as the frame is
// known: moving a window positions its inside.
void SettlePlacement() {
    if (state.placementChecks <= 0) return;
    --state.placementChecks;
    if (!window || state.fullscreen || state.maximised) return;
    WindowPlacement now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    FrameOf(&now);
    if (now.x == state.startPlacement.x && now.y == state.startPlacement.y) {
        state.placementChecks = 0;
        return;
    }
    if (now.frameLeft == 0 && now.frameTop == 0 && now.frameRight == 0 && now.frameBottom == 0) return;
    SDL_SetWindowPosition(window, state.startPlacement.x, state.startPlacement.y);
    state.placementChecks = 0;
}

// From the window's size, which SDL knows at once, in the units the mouse
// reports (the renderer's output catches up only with the resize event).
void UpdateView() {
    int w = kScreenW, h = kScreenH;
    if (window) SDL_GetWindowSize(window, &w, &h);
    state.view = fit::Fit(w, h, kScreenW, kScreenH);
}

// Desktop fullscreen: the display keeps its mode, the picture is scaled by
// whole pixels and letterboxed, so nothing is blurred or stretched.
void ToggleFullscreen() {
    if (!window) return;
    state.fullscreen = !state.fullscreen;
    if (SDL_SetWindowFullscreen(window, state.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) state.fullscreen = !state.fullscreen;
    if (!state.fullscreen && state.windowedPlacement.width > 0) {
        // Back to the window the player had before.
        SDL_SetWindowSize(window, state.windowedPlacement.width, state.windowedPlacement.height);
        SDL_SetWindowPosition(window, state.windowedPlacement.x, state.windowedPlacement.y);
    }
    UpdateView();
}

bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
    if (key.repeat) return false;
    if (key.keysym.sym == SDLK_F11) return true;
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
}

int ToScreenX(int v) { return fit::ToScreen(v, state.view.x, state.view.scale); }
int ToScreenY(int v) { return fit::ToScreen(v, state.view.y, state.view.scale); }

using pacer::NowNs;
using pacer::SleepUntil;

// Without a real display the game would run unseen until killed: say so and
// stop. A driver asked for by name (tests and benchmarks ask for offscreen
// or dummy) fails as quietly as it always has.
bool OpenVideo() {
    std::string reason;
    if (InitRealVideo(&reason)) return true;
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (!(asked && *asked)) ReportNoDisplay(reason);
    SDL_Quit();
    return false;
}

bool WindowInactive() { return state.minimised || (state.focusedOnce && state.focusLost); }

void HandleEvent(const SDL_Event& e) {
    // Whatever happened to the window, its picture may need drawing again.
    if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET)
        state.showNext = true;
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) ForgetBackBuffer();
    if (e.type == SDL_KEYDOWN && IsFullscreenToggle(e.key)) {
        ToggleFullscreen();
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        state.closeRequested = true;
        break;
    case SDL_MOUSEMOTION:
        state.mouseX = e.motion.x;
        state.mouseY = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        DevicesEvent(e);
        state.mouseX = e.button.x;
        state.mouseY = e.button.y;
        if (e.type == SDL_MOUSEBUTTONDOWN && !state.pressLatched) {
            state.pressLatched = true;
            state.pressX = ToScreenX(state.mouseX);
            state.pressY = ToScreenY(state.mouseY);
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
        DevicesEvent(e);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            state.focusedOnce = true;
            state.focusLost = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            state.focusLost = true;
            // Buttons released while we cannot see them must not stay held.
            DevicesReleaseMouse();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            state.minimised = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            state.minimised = false;
            state.maximised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            state.minimised = false;
            state.maximised = false;
            break;
        case SDL_WINDOWEVENT_MOVED:
            NoteWindowedPlacement();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            state.closeRequested = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateView();
            KeepOnScreen();
            NoteWindowedPlacement();
            break;
        }
        break;
    }
}

}  // namespace

// ---- window and loop ---------------------------------------------------------

void SetWindowed(bool windowed) { state.config.windowed = windowed; }
void SetLogOutput(bool on) {
    if (!on) SDL_LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
}
void SetWindowTitle(const char* title) {
    state.config.title = title ? title : "";
    if (window) SDL_SetWindowTitle(window, state.config.title.c_str());
}
void SetWindowScale(int factor) {
    state.windowScale = factor < 1 ? 0 : std::min(factor, fit::kMaxScale);
    if (!window || state.windowScale == 0) return;
    SDL_Rect usable{};
    const int fitting = FittingScale(&usable);
    const int scale = fit::StartScale(state.windowScale, fitting);
    if (scale < state.windowScale) {
        std::fprintf(stderr, "korvamoss: WindowScale %d does not fit this display (%dx%d usable); using %d\n",
                     state.windowScale, usable.w, usable.h, scale);
    }
    if (state.fullscreen) {
        // Takes effect when fullscreen ends.
        state.windowedPlacement.width = state.config.width * scale;
        state.windowedPlacement.height = state.config.height * scale;
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w != state.config.width * scale || h != state.config.height * scale) ResizeCentred(scale);
    UpdateView();
    NoteWindowedPlacement();
}

void SetStartPlacement(const WindowPlacement& placement) {
    state.startPlacement = placement;
    state.hasStartPlacement = true;
}

bool GetWindowPlacement(WindowPlacement* placement) {
    if (!window || !IsRealVideoDriver(SDL_GetCurrentVideoDriver())) return false;
    NoteWindowedPlacement();
    if (state.windowedPlacement.width <= 0 || state.windowedPlacement.height <= 0) return false;
    *placement = state.windowedPlacement;
    return true;
}

void SetScreenMode(int width, int height, int, int) {
    state.config.width = width;
    state.config.height = height;
}

namespace {

void SetRenderHints() {
    // The software renderer keeps idle CPU low under Xvfb and gives the same
    // pixels on every machine; a player can still pick another renderer with
    // SDL_RENDER_DRIVER.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    // Left alone, SDL puts the software renderer's window surface on an
    // OpenGL texture on X11, which under Xvfb means Mesa's llvmpipe: about
    // 90 MB more memory and three times the CPU on an idle screen. The
    // window's own framebuffer (shared-memory image) is what a software
    // renderer wants.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
}

// Undoes what OpenWindow and CreateRenderer made, newest first.
void CloseWindowParts() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    renderer = nullptr;
    window = nullptr;
    IMG_Quit();
    SDL_Quit();
}

// Video, the PNG loader and the window, with the game's icon.
bool OpenWindow() {
    if (!OpenVideo()) return false;
    const int imgFlags = IMG_INIT_PNG;
    if ((IMG_Init(imgFlags) & imgFlags) != imgFlags) {
        SDL_Quit();
        return false;
    }
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
    if (!state.config.windowed) flags |= SDL_WINDOW_FULLSCREEN;
    state.placementRestored = state.hasStartPlacement && PlacementFitsADisplay(state.startPlacement);
    if (state.placementRestored) {
        // An X11 window manager puts its frame's corner where a new window
        // asks to be, and the inside lands a title bar lower; elsewhere the
        // position asked for is the inside's.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool framePlaced = driver && std::strcmp(driver, "x11") == 0;
        const int x = state.startPlacement.x - (framePlaced ? state.startPlacement.frameLeft : 0);
        const int y = state.startPlacement.y - (framePlaced ? state.startPlacement.frameTop : 0);
        window = SDL_CreateWindow(state.config.title.c_str(), x, y, state.startPlacement.width, state.startPlacement.height, flags);
        state.placementChecks = 60;
    } else {
        window = SDL_CreateWindow(state.config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  state.config.width, state.config.height, flags);
    }
    if (!window) {
        CloseWindowParts();
        return false;
    }
    if (SDL_Surface* icon = IMG_Load("data/icon.png")) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    // Smaller than the picture would only cut it off.
    SDL_SetWindowMinimumSize(window, state.config.width, state.config.height);
    state.maximised = false;
    state.windowedPlacement = WindowPlacement{};
    // Opened at 1x, now that the window manager has framed it (if there is
    // one) the largest scale that fits with its frame is known.
    if (!state.placementRestored && state.config.windowed) {
        const int scale = FittingScale();
        if (scale > 1) ResizeCentred(scale);
    }
    NoteWindowedPlacement();
    WatchForLostDisplay();
    return true;
}

// The renderer and the 640x480 back buffer every draw lands on.
bool CreateRenderer() {
    // Accelerated renderers follow the display's vertical blank when it runs at
    // 60 Hz; everywhere else our own schedule paces the frames.
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software = !wanted || std::strcmp(wanted, "software") == 0;
    SDL_DisplayMode mode;
    const bool sixty = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
                       mode.refresh_rate == 60;
    Uint32 rflags = SDL_RENDERER_TARGETTEXTURE;
    if (!software && sixty && state.frameNs == 1000000000LL / 60) rflags |= SDL_RENDERER_PRESENTVSYNC;
    renderer = SDL_CreateRenderer(window, -1, rflags);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_RendererInfo info;
    state.followVsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    backBuffer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, kScreenW,
                                   kScreenH);
    if (!backBuffer) return false;
    // Whole-pixel scales with nearest filtering: the pixel art stays sharp.
    SDL_SetTextureScaleMode(backBuffer, SDL_ScaleModeNearest);
    SDL_SetRenderTarget(renderer, backBuffer);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    return true;
}

}  // namespace

int PlatformInit() {
    if (state.initialised) return 0;
    state.frameNs = pacer::FrameNs();
    SetRenderHints();
    if (!OpenWindow()) return -1;
    if (!CreateRenderer()) {
        CloseWindowParts();
        return -1;
    }
    state.fullscreen = false;
    UpdateView();
    ImagesStart();
    state.closeRequested = false;
    state.focusedOnce = state.focusLost = state.minimised = false;
    state.nextDeadline = 0;
    state.presents = 0;
    state.showNext = true;
    state.framesShown = 0;
    state.initialised = true;
    DevicesStart();
    PlatformSoundInit();
    return 0;
}

void PlatformEnd() {
    if (!state.initialised) return;
    ImagesEnd();
    DevicesEnd();
    PlatformSoundEnd();
    PlatformFilesEnd();
    if (backBuffer) SDL_DestroyTexture(backBuffer);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    backBuffer = nullptr;
    renderer = nullptr;
    window = nullptr;
    IMG_Quit();
    SDL_Quit();
    state.initialised = false;
    state.windowScale = 0;
    state.hasStartPlacement = state.placementRestored = false;
    state.placementChecks = 0;
    state.windowedPlacement = WindowPlacement{};
    state.fullscreen = false;
    state.view = fit::View{};
}

int PumpMessages() {
    if (!state.initialised) return -1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    SettlePlacement();
    bool waited = false;
    // While another window is active the game stands still, without using
    // the processor, until it is active again or closed.
    while (!state.closeRequested && WindowInactive()) {
        waited = true;
        if (SDL_WaitEvent(&e)) HandleEvent(e);
    }
    if (waited) state.nextDeadline = 0;
    CollectLoads();
    return state.closeRequested ? -1 : 0;
}

namespace {

// The back buffer, scaled once, to the window, and shown; before: when the
// showing itself began (it may wait for the vertical blank).
void ShowBackBuffer(int64_t* before) {
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(backBuffer, 255);
    SDL_SetTextureBlendMode(backBuffer, SDL_BLENDMODE_NONE);
    if (state.view.x != 0 || state.view.y != 0) {
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);  // the bars
        SDL_SetRenderDrawColor(renderer, r, g, b, a);
    }
    const SDL_Rect to{state.view.x, state.view.y, kScreenW * state.view.scale, kScreenH * state.view.scale};
    SDL_RenderCopy(renderer, backBuffer, nullptr, &to);
    *before = NowNs();
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, backBuffer);
}

}  // namespace

void PresentFrame() {
    if (!state.initialised) return;
    uint64_t signature = 0;
    FinishFrame(&signature);
    int64_t before = NowNs();
    if (state.showNext || signature != state.shownSignature) {
        ShowBackBuffer(&before);
        state.shownSignature = signature;
        state.showNext = false;
        ++state.framesShown;
    }
    ++state.presents;
    pacer::NoteFrame(state.presents);
    if (!state.pacing || state.frameNs == 0) return;
    int64_t now = NowNs();
    if (state.followVsync && now - before > state.frameNs / 2) {
        // The present waited for the vertical blank: it is the clock.
        state.nextDeadline = now + state.frameNs;
        return;
    }
    if (state.nextDeadline == 0 || now - state.nextDeadline > kStallNs) {
        state.nextDeadline = now + state.frameNs;  // first frame, or after a stall
        SleepUntil(state.nextDeadline);
        state.nextDeadline += state.frameNs;
        return;
    }
    if (now < state.nextDeadline) SleepUntil(state.nextDeadline);
    state.nextDeadline += state.frameNs;
}

void SeedRandom(int seed) { std::srand(unsigned(seed)); }

// ---- input -----------------------------------------------------------------------

void GetMousePosition(int* x, int* y) {
    if (InjectedMouse(x, y)) return;
    if (window && SDL_GetMouseFocus() != window) {
        // Off the window: report where the pointer really is, relative to our
        // client area, so positions outside 0..639 x 0..479 stay honest.
        int gx, gy, wx, wy;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window, &wx, &wy);
        if (!(gx == 0 && gy == 0)) {
            *x = ToScreenX(gx - wx);
            *y = ToScreenY(gy - wy);
            return;
        }
    }
    *x = ToScreenX(state.mouseX);
    *y = ToScreenY(state.mouseY);
}

bool TakePressPosition(int* x, int* y) {
    bool pressed = false;
    if (InjectedPress(&pressed, x, y)) return pressed;
    if (!state.pressLatched) return false;
    state.pressLatched = false;
    *x = state.pressX;
    *y = state.pressY;
    return true;
}

// ---- test controls -------------------------------------------------------------------

namespace harness {

void SetPacing(bool on) {
    state.pacing = on;
    state.nextDeadline = 0;
}
void RequestClose() { state.closeRequested = true; }

bool ResetPlatformState() {
    if (state.initialised) return false;
    state = WindowState{};
    ResetDeviceState();
    return true;
}
int64_t PresentCount() { return state.presents; }
int64_t ShownCount() { return state.framesShown; }

}  // namespace harness