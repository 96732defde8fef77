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

// A sixtieth of a second, unless a test asked for a faster loop
// (pacer::FrameNs); 0 runs unpaced.
int64_t frameNs = 1000000000LL / 60;
// A frame that starts this late gives up on catching up: the schedule is
// re-anchored instead of racing through the missed frames.
constexpr int64_t kStallNs = 100000000LL;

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
    if (usable.w < 2 * config.width || usable.h < 2 * config.height) return 1;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!window || SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    return fit::LargestFittingScale(usable.w, usable.h, left + right, top + bottom, config.width, config.height);
}

// A whole-scale size for the window, centred on its display: a window that
// grows must not run off the screen's edge.
void ResizeCentred(int scale) {
    const int display = DisplayOfWindow();
    SDL_SetWindowSize(window, config.width * scale, config.height * scale);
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
    if (p.width < config.width || p.height < config.height) return false;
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
    if (!window || fullscreen || maximised) return;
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
    if (!window || fullscreen || maximised) return;
    if (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) return;
    SDL_GetWindowPosition(window, &windowedPlacement.x, &windowedPlacement.y);
    SDL_GetWindowSize(window, &windowedPlacement.width, &windowedPlacement.height);
    FrameOf(&windowedPlacement);
}

// A window manager that framed the restored window elsewhere than its inside
// was left (one that took the position asked for as its frame's, with a
// frame unlike the last run's) is overruled once, as soon as the frame is
// known: moving a window positions its inside.
void SettlePlacement() {
    if (placementChecks <= 0) return;
    --placementChecks;
    if (!window || fullscreen || maximised) return;
    WindowPlacement now;
    SDL_GetWindowPosition(window, &now.x, &now.y);
    FrameOf(&now);
    if (now.x == startPlacement.x && now.y == startPlacement.y) {
        placementChecks = 0;
        return;
    }
    if (now.frameLeft == 0 && now.frameTop == 0 && now.frameRight == 0 && now.frameBottom == 0) return;
    SDL_SetWindowPosition(window, startPlacement.x, startPlacement.y);
    placementChecks = 0;
}

// From the window's size, which SDL knows at once, in the units the mouse
// reports (the renderer's output catches up only with the resize event).
void UpdateView() {
    int w = kScreenW, h = kScreenH;
    if (window) SDL_GetWindowSize(window, &w, &h);
    view = fit::Fit(w, h, kScreenW, kScreenH);
}

// Desktop fullscreen: the display keeps its mode, the picture is scaled by
// whole pixels and letterboxed, so nothing is blurred or stretched.
void ToggleFullscreen() {
    if (!window) return;
    fullscreen = !fullscreen;
    if (SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) fullscreen = !fullscreen;
    if (!fullscreen && windowedPlacement.width > 0) {
        // Back to the window the player had before.
        SDL_SetWindowSize(window, windowedPlacement.width, windowedPlacement.height);
        SDL_SetWindowPosition(window, windowedPlacement.x, windowedPlacement.y);
    }
    UpdateView();
}

bool IsFullscreenToggle(const SDL_KeyboardEvent& key) {
    if (key.repeat) return false;
    if (key.keysym.sym == SDLK_F11) return true;
    return (key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT);
}

int ToScreenX(int v) { return fit::ToScreen(v, view.x, view.scale); }
int ToScreenY(int v) { return fit::ToScreen(v, view.y, view.scale); }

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

bool WindowInactive() { return minimised || (focusedOnce && focusLost); }

void HandleEvent(const SDL_Event& e) {
    // Whatever happened to the window, its picture may need drawing again.
    if (e.type == SDL_WINDOWEVENT || e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET)
        showNext = true;
    if (e.type == SDL_RENDER_TARGETS_RESET || e.type == SDL_RENDER_DEVICE_RESET) ForgetBackBuffer();
    if (e.type == SDL_KEYDOWN && IsFullscreenToggle(e.key)) {
        ToggleFullscreen();
        return;
    }
    switch (e.type) {
    case SDL_QUIT:
        closeRequested = true;
        break;
    case SDL_MOUSEMOTION:
        mouseX = e.motion.x;
        mouseY = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        DevicesEvent(e);
        mouseX = e.button.x;
        mouseY = e.button.y;
        if (e.type == SDL_MOUSEBUTTONDOWN && !pressLatched) {
            pressLatched = true;
            pressX = ToScreenX(mouseX);
            pressY = ToScreenY(mouseY);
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
            focusedOnce = true;
            focusLost = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focusLost = true;
            // Buttons released while we cannot see them must not stay held.
            DevicesReleaseMouse();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised = false;
            maximised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
            minimised = false;
            maximised = false;
            break;
        case SDL_WINDOWEVENT_MOVED:
            NoteWindowedPlacement();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            closeRequested = true;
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

void SetWindowed(bool windowed) { config.windowed = windowed; }
void SetLogOutput(bool on) {
    if (!on) SDL_LogSetAllPriority(SDL_LOG_PRIORITY_CRITICAL);
}
void SetWindowTitle(const char* title) {
    config.title = title ? title : "";
    if (window) SDL_SetWindowTitle(window, config.title.c_str());
}
void SetWindowScale(int factor) {
    windowScale = factor < 1 ? 0 : std::min(factor, fit::kMaxScale);
    if (!window || windowScale == 0) return;
    SDL_Rect usable{};
    const int fitting = FittingScale(&usable);
    const int scale = fit::StartScale(windowScale, fitting);
    if (scale < windowScale) {
        std::fprintf(stderr, "korvamoss: WindowScale %d does not fit this display (%dx%d usable); using %d\n",
                     windowScale, usable.w, usable.h, scale);
    }
    if (fullscreen) {
        // Takes effect when fullscreen ends.
        windowedPlacement.width = config.width * scale;
        windowedPlacement.height = config.height * scale;
        return;
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w != config.width * scale || h != config.height * scale) ResizeCentred(scale);
    UpdateView();
    NoteWindowedPlacement();
}

void SetStartPlacement(const WindowPlacement& placement) {
    startPlacement = placement;
    hasStartPlacement = true;
}

bool GetWindowPlacement(WindowPlacement* placement) {
    if (!window || !IsRealVideoDriver(SDL_GetCurrentVideoDriver())) return false;
    NoteWindowedPlacement();
    if (windowedPlacement.width <= 0 || windowedPlacement.height <= 0) return false;
    *placement = windowedPlacement;
    return true;
}

void SetScreenMode(int width, int height, int, int) {
    config.width = width;
    config.height = height;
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
    if (!config.windowed) flags |= SDL_WINDOW_FULLSCREEN;
    placementRestored = hasStartPlacement && PlacementFitsADisplay(startPlacement);
    if (placementRestored) {
        // An X11 window manager puts its frame's corner where a new window
        // asks to be, and the inside lands a title bar lower; elsewhere the
        // position asked for is the inside's.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool framePlaced = driver && std::strcmp(driver, "x11") == 0;
        const int x = startPlacement.x - (framePlaced ? startPlacement.frameLeft : 0);
        const int y = startPlacement.y - (framePlaced ? startPlacement.frameTop : 0);
        window = SDL_CreateWindow(config.title.c_str(), x, y, startPlacement.width, startPlacement.height, flags);
        placementChecks = 60;
    } else {
        window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  config.width, config.height, flags);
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
    SDL_SetWindowMinimumSize(window, config.width, config.height);
    maximised = false;
    windowedPlacement = WindowPlacement{};
    // Opened at 1x, now that the window manager has framed it (if there is
    // one) the largest scale that fits with its frame is known.
    if (!placementRestored && config.windowed) {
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
    if (!software && sixty && frameNs == 1000000000LL / 60) rflags |= SDL_RENDERER_PRESENTVSYNC;
    renderer = SDL_CreateRenderer(window, -1, rflags);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return false;
    SDL_RendererInfo info;
    followVsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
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
    if (initialised) return 0;
    frameNs = pacer::FrameNs();
    SetRenderHints();
    if (!OpenWindow()) return -1;
    if (!CreateRenderer()) {
        CloseWindowParts();
        return -1;
    }
    fullscreen = false;
    UpdateView();
    ImagesStart();
    closeRequested = false;
    focusedOnce = focusLost = minimised = false;
    nextDeadline = 0;
    presents = 0;
    showNext = true;
    framesShown = 0;
    initialised = true;
    DevicesStart();
    PlatformSoundInit();
    return 0;
}

void PlatformEnd() {
    if (!initialised) return;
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
    initialised = false;
    windowScale = 0;
    hasStartPlacement = placementRestored = false;
    placementChecks = 0;
    windowedPlacement = WindowPlacement{};
    fullscreen = false;
    view = fit::View{};
}

int PumpMessages() {
    if (!initialised) return -1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    SettlePlacement();
    bool waited = false;
    // While another window is active the game stands still, without using
    // the processor, until it is active again or closed.
    while (!closeRequested && WindowInactive()) {
        waited = true;
        if (SDL_WaitEvent(&e)) HandleEvent(e);
    }
    if (waited) nextDeadline = 0;
    CollectLoads();
    return closeRequested ? -1 : 0;
}

namespace {

// The back buffer, scaled once, to the window, and shown; before: when the
// showing itself began (it may wait for the vertical blank).
void ShowBackBuffer(int64_t* before) {
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(backBuffer, 255);
    SDL_SetTextureBlendMode(backBuffer, SDL_BLENDMODE_NONE);
    if (view.x != 0 || view.y != 0) {
        Uint8 r, g, b, a;
        SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);  // the bars
        SDL_SetRenderDrawColor(renderer, r, g, b, a);
    }
    const SDL_Rect to{view.x, view.y, kScreenW * view.scale, kScreenH * view.scale};
    SDL_RenderCopy(renderer, backBuffer, nullptr, &to);
    *before = NowNs();
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, backBuffer);
}

}  // namespace

void PresentFrame() {
    if (!initialised) return;
    uint64_t signature = 0;
    FinishFrame(&signature);
    int64_t before = NowNs();
    if (showNext || signature != shownSignature) {
        ShowBackBuffer(&before);
        shownSignature = signature;
        showNext = false;
        ++framesShown;
    }
    ++presents;
    pacer::NoteFrame(presents);
    if (!pacing || frameNs == 0) return;
    int64_t now = NowNs();
    if (followVsync && now - before > frameNs / 2) {
        // The present waited for the vertical blank: it is the clock.
        nextDeadline = now + frameNs;
        return;
    }
    if (nextDeadline == 0 || now - nextDeadline > kStallNs) {
        nextDeadline = now + frameNs;  // first frame, or after a stall
        SleepUntil(nextDeadline);
        nextDeadline += frameNs;
        return;
    }
    if (now < nextDeadline) SleepUntil(nextDeadline);
    nextDeadline += frameNs;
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
    *x = ToScreenX(mouseX);
    *y = ToScreenY(mouseY);
}

bool TakePressPosition(int* x, int* y) {
    bool pressed = false;
    if (InjectedPress(&pressed, x, y)) return pressed;
    if (!pressLatched) return false;
    pressLatched = false;
    *x = pressX;
    *y = pressY;
    return true;
}

// ---- test controls -------------------------------------------------------------------

namespace harness {

void SetPacing(bool on) {
    pacing = on;
    nextDeadline = 0;
}
void RequestClose() { closeRequested = true; }
int64_t PresentCount() { return presents; }
int64_t ShownCount() { return framesShown; }

}  // namespace harness