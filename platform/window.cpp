// Window, frame pacing, drawing and images over SDL2 and SDL2_image.
//
// The back buffer is a 640x480 render-target texture: every draw lands there,
// PresentFrame copies it to the window, and screenshots read it back, so a
// screenshot is exactly the frame.
#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;
constexpr int64_t kFrameNs = 1000000000LL / 60;
// A frame that starts this late gives up on catching up: the schedule is
// re-anchored instead of racing through the missed frames.
constexpr int64_t kStallNs = 100000000LL;

struct WindowConfig {
    bool windowed = true;
    int style = 9;
    std::string title = "KORVAMOSS";
    int iconId = 0;
    int width = kScreenW;
    int height = kScreenH;
} config;

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* backBuffer = nullptr;
bool initialised = false;
bool bilinear = false;
BlendMode blendMode = BlendMode::None;
int blendAlpha = 255;

// Pacing state.
bool pacing = true;
bool followVsync = false;
int64_t nextDeadline = 0;
int64_t presents = 0;

// Window activity.
bool closeRequested = false;
bool focusedOnce = false;
bool focusLost = false;
bool minimised = false;

// Window pixels per screen pixel (WindowScale setting).
int windowScale = 1;

// Mouse as last reported by the window system, in window pixels.
int mouseX = 0, mouseY = 0;
int mouseButtons = 0;

// Injected input for tests.
bool injected = false;
int injMouseX = 0, injMouseY = 0, injButtons = 0;
bool injKeys[256] = {};

// Window pixels to screen pixels, rounding toward minus infinity so that the
// pixel left of the window is -1 at every scale.
int ToScreen(int v) { return v >= 0 ? v / windowScale : -((-v + windowScale - 1) / windowScale); }

int64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepUntil(int64_t deadline) {
    timespec ts;
    ts.tv_sec = deadline / 1000000000LL;
    ts.tv_nsec = deadline % 1000000000LL;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// ---- images ----------------------------------------------------------------

struct Texture {
    SDL_Texture* texture = nullptr;
    SDL_Surface* decoded = nullptr;  // handed over by the loader, waiting for upload
    bool pending = false;
    bool failed = false;
    int users = 0;
    int width = 0, height = 0;
    bool opaque = false;          // no pixel with alpha below 255
    SDL_Rect visible{0, 0, 0, 0};  // smallest rectangle holding every pixel with alpha above 0
};

struct Image {
    bool used = false;
    int texture = -1;
    SDL_Rect src{0, 0, 0, 0};
    bool whole = true;  // the whole texture (its size is known only once decoded)
};

std::vector<Texture> textures;
std::vector<Image> images;
bool loadAsync = false;

// Background decoding: the only other thread of the process. It turns files
// into surfaces; textures are made on the game thread.
struct LoadJob {
    int texture;
    std::string path;
};
std::mutex loadMutex;
std::condition_variable loadWake;
std::condition_variable loadDone;
std::deque<LoadJob> loadQueue;
std::vector<std::pair<int, SDL_Surface*>> loadResults;
int loadsInFlight = 0;  // queued or decoding, guarded by loadMutex
bool loaderStop = false;
std::thread loader;

void LoaderMain() {
    for (;;) {
        LoadJob job;
        {
            std::unique_lock<std::mutex> lock(loadMutex);
            loadWake.wait(lock, [] { return loaderStop || !loadQueue.empty(); });
            if (loaderStop) return;
            job = std::move(loadQueue.front());
            loadQueue.pop_front();
        }
        SDL_Surface* surface = IMG_Load(job.path.c_str());
        if (surface) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surface);
            surface = converted;
        }
        {
            std::lock_guard<std::mutex> lock(loadMutex);
            loadResults.emplace_back(job.texture, surface);
        }
        loadDone.notify_all();
    }
}

// Pictures drawn with transparency cost a blend per pixel. Most of ours are
// either fully opaque (full-screen pages: a plain copy gives the same pixels)
// or mostly see-through (overlays: the fully transparent edges change
// nothing). Both are read off the decoded pixels once.
void MeasureAlpha(Texture& t, const SDL_Surface* surface) {
    int left = surface->w, top = surface->h, right = -1, bottom = -1;
    bool opaque = true;
    if (SDL_MUSTLOCK(surface) || surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        t.opaque = false;
        t.visible = SDL_Rect{0, 0, surface->w, surface->h};
        return;
    }
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            const uint32_t alpha = row[x] >> 24;
            if (alpha != 255) opaque = false;
            if (alpha == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    t.opaque = opaque;
    t.visible = right < 0 ? SDL_Rect{0, 0, 0, 0} : SDL_Rect{left, top, right - left + 1, bottom - top + 1};
}

void UploadSurface(Texture& t, SDL_Surface* surface) {
    t.pending = false;
    if (!surface) {
        t.failed = true;
        return;
    }
    t.width = surface->w;
    t.height = surface->h;
    MeasureAlpha(t, surface);
    if (t.users > 0 && renderer) {
        t.texture = SDL_CreateTextureFromSurface(renderer, surface);
        if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        else t.failed = true;
    }
    SDL_FreeSurface(surface);
}

// Turns finished decodes into textures. Called from the game thread only.
void CollectLoads() {
    std::vector<std::pair<int, SDL_Surface*>> done;
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        if (loadResults.empty()) return;
        done.swap(loadResults);
        loadsInFlight -= int(done.size());
    }
    for (auto& [index, surface] : done) UploadSurface(textures[index], surface);
}

std::string NormalisePath(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

int NewTexture(const char* path) {
    std::string p = NormalisePath(path);
    if (access(p.c_str(), R_OK) != 0) return -1;
    int index = int(textures.size());
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].users == 0 && !textures[i].pending) {
            index = int(i);
            break;
        }
    }
    if (index == int(textures.size())) textures.emplace_back();
    Texture& t = textures[index];
    t = Texture{};
    t.users = 0;
    if (loadAsync) {
        t.pending = true;
        {
            std::lock_guard<std::mutex> lock(loadMutex);
            loadQueue.push_back({index, p});
            ++loadsInFlight;
        }
        loadWake.notify_one();
    } else {
        SDL_Surface* surface = IMG_Load(p.c_str());
        if (surface) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surface);
            surface = converted;
        }
        t.users = 1;  // so the upload makes a texture; fixed up by the caller
        UploadSurface(t, surface);
        t.users = 0;
    }
    return index;
}

int NewImage(int texture, SDL_Rect src, bool whole) {
    int handle = -1;
    for (size_t i = 0; i < images.size(); ++i) {
        if (!images[i].used) {
            handle = int(i);
            break;
        }
    }
    if (handle < 0) {
        handle = int(images.size());
        images.emplace_back();
    }
    images[handle] = Image{true, texture, src, whole};
    textures[texture].users++;
    return handle;
}

// The texture and source rectangle of a drawable handle, or false.
bool Drawable(int handle, SDL_Texture** texture, SDL_Rect* src, const Texture** record = nullptr) {
    if (handle < 0 || handle >= int(images.size()) || !images[handle].used) return false;
    const Image& image = images[handle];
    Texture& t = textures[image.texture];
    if (t.pending || t.failed || !t.texture) return false;
    *texture = t.texture;
    if (record) *record = &t;
    if (image.whole) *src = SDL_Rect{0, 0, t.width, t.height};
    else *src = image.src;
    return true;
}

// ---- drawing helpers -------------------------------------------------------

// Returns true when the copy blends (so fully transparent pixels change nothing).
bool ApplyTextureState(SDL_Texture* texture, bool transparent, bool opaque = false) {
    SDL_SetTextureScaleMode(texture, bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    int alpha = blendMode == BlendMode::Alpha ? blendAlpha : 255;
    SDL_SetTextureAlphaMod(texture, Uint8(alpha));
    // An opaque picture blended at full strength is the picture itself.
    bool blend = alpha < 255 || (transparent && !opaque);
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return blend;
}

void ApplyColor(Color color) {
    int alpha = blendMode == BlendMode::Alpha ? blendAlpha : 255;
    SDL_SetRenderDrawBlendMode(renderer, alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Uint8(color >> 16), Uint8(color >> 8), Uint8(color), Uint8(alpha));
}

SDL_Scancode ScanCodeToSdl(int code) {
    static const struct {
        int dik;
        SDL_Scancode sdl;
    } table[] = {
        {1, SDL_SCANCODE_ESCAPE}, {2, SDL_SCANCODE_1}, {3, SDL_SCANCODE_2}, {4, SDL_SCANCODE_3},
        {5, SDL_SCANCODE_4}, {6, SDL_SCANCODE_5}, {7, SDL_SCANCODE_6}, {8, SDL_SCANCODE_7},
        {9, SDL_SCANCODE_8}, {10, SDL_SCANCODE_9}, {11, SDL_SCANCODE_0}, {16, SDL_SCANCODE_Q},
        {17, SDL_SCANCODE_W}, {18, SDL_SCANCODE_E}, {19, SDL_SCANCODE_R}, {20, SDL_SCANCODE_T},
        {21, SDL_SCANCODE_Y}, {22, SDL_SCANCODE_U}, {23, SDL_SCANCODE_I}, {24, SDL_SCANCODE_O},
        {25, SDL_SCANCODE_P}, {28, SDL_SCANCODE_RETURN}, {30, SDL_SCANCODE_A}, {31, SDL_SCANCODE_S},
        {32, SDL_SCANCODE_D}, {33, SDL_SCANCODE_F}, {34, SDL_SCANCODE_G}, {35, SDL_SCANCODE_H},
        {36, SDL_SCANCODE_J}, {37, SDL_SCANCODE_K}, {38, SDL_SCANCODE_L}, {44, SDL_SCANCODE_Z},
        {45, SDL_SCANCODE_X}, {46, SDL_SCANCODE_C}, {47, SDL_SCANCODE_V}, {48, SDL_SCANCODE_B},
        {49, SDL_SCANCODE_N}, {50, SDL_SCANCODE_M}, {57, SDL_SCANCODE_SPACE}, {200, SDL_SCANCODE_UP},
        {203, SDL_SCANCODE_LEFT}, {205, SDL_SCANCODE_RIGHT}, {208, SDL_SCANCODE_DOWN},
    };
    for (const auto& e : table)
        if (e.dik == code) return e.sdl;
    return SDL_SCANCODE_UNKNOWN;
}

// The X server went away (stopped, or the session ended). Xlib gives no way
// back after this, and its own handler calls exit(1), which destroys the
// image loader's thread object while the thread still runs and so aborts.
// Losing the display is the window going away for good: end as a closed
// window does. No file write can be under way here, since writes run on this
// same thread between X calls, and nothing can be shown or released any more.
int OnDisplayLost(void*) { std::_Exit(0); }

// SDL loads libX11 itself; reach its handler setter without linking to it.
void WatchForLostDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    using IOErrorHandler = int (*)(void*);
    auto setHandler = reinterpret_cast<IOErrorHandler (*)(IOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    if (setHandler) setHandler(OnDisplayLost);
    dlclose(x11);
}

bool WindowInactive() { return minimised || (focusedOnce && focusLost); }

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        closeRequested = true;
        break;
    case SDL_MOUSEMOTION:
        mouseX = e.motion.x;
        mouseY = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                  : e.button.button == SDL_BUTTON_RIGHT ? 2
                  : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                         : 0;
        if (e.type == SDL_MOUSEBUTTONDOWN) mouseButtons |= bit;
        else mouseButtons &= ~bit;
        mouseX = e.button.x;
        mouseY = e.button.y;
        break;
    }
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focusedOnce = true;
            focusLost = false;
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focusLost = true;
            // Buttons released while we cannot see them must not stay held.
            mouseButtons = 0;
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            minimised = true;
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            minimised = false;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            closeRequested = true;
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
void SetWindowStyle(int preset) { config.style = preset; }
void SetWindowTitle(const char* title) {
    config.title = title ? title : "";
    if (window) SDL_SetWindowTitle(window, config.title.c_str());
}
void SetWindowIcon(int resourceId) { config.iconId = resourceId; }
void SetWindowScale(int factor) {
    windowScale = factor < 1 ? 1 : factor > 4 ? 4 : factor;
    if (window) SDL_SetWindowSize(window, config.width * windowScale, config.height * windowScale);
}

void SetScreenMode(int width, int height, int, int) {
    config.width = width;
    config.height = height;
}

int PlatformInit() {
    if (initialised) return 0;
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
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return -1;
    int imgFlags = IMG_INIT_PNG;
    if ((IMG_Init(imgFlags) & imgFlags) != imgFlags) {
        SDL_Quit();
        return -1;
    }
    Uint32 flags = SDL_WINDOW_SHOWN;
    if (!config.windowed) flags |= SDL_WINDOW_FULLSCREEN;
    window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              config.width * windowScale, config.height * windowScale, flags);
    if (!window) {
        IMG_Quit();
        SDL_Quit();
        return -1;
    }
    WatchForLostDisplay();
    // Accelerated renderers follow the display's vertical blank when it runs at
    // 60 Hz; everywhere else our own schedule paces the frames.
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    bool software = !wanted || std::strcmp(wanted, "software") == 0;
    SDL_DisplayMode mode;
    bool sixty = SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window), &mode) == 0 &&
                 mode.refresh_rate == 60;
    Uint32 rflags = SDL_RENDERER_TARGETTEXTURE;
    if (!software && sixty) rflags |= SDL_RENDERER_PRESENTVSYNC;
    renderer = SDL_CreateRenderer(window, -1, rflags);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        SDL_DestroyWindow(window);
        window = nullptr;
        IMG_Quit();
        SDL_Quit();
        return -1;
    }
    SDL_RendererInfo info;
    followVsync = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    backBuffer = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kScreenW, kScreenH);
    if (!backBuffer) {
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
        IMG_Quit();
        SDL_Quit();
        return -1;
    }
    SDL_SetRenderTarget(renderer, backBuffer);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (config.iconId == 101) {
        if (SDL_Surface* icon = IMG_Load("data/icon.png")) {
            SDL_SetWindowIcon(window, icon);
            SDL_FreeSurface(icon);
        }
    }
    loaderStop = false;
    loader = std::thread(LoaderMain);
    closeRequested = false;
    focusedOnce = focusLost = minimised = false;
    nextDeadline = 0;
    presents = 0;
    initialised = true;
    PlatformSoundInit();
    return 0;
}

void PlatformEnd() {
    if (!initialised) return;
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        loaderStop = true;
        loadQueue.clear();
    }
    loadWake.notify_all();
    if (loader.joinable()) loader.join();
    {
        std::lock_guard<std::mutex> lock(loadMutex);
        for (auto& r : loadResults)
            if (r.second) SDL_FreeSurface(r.second);
        loadResults.clear();
        loadsInFlight = 0;
    }
    for (auto& t : textures)
        if (t.texture) SDL_DestroyTexture(t.texture);
    textures.clear();
    images.clear();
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
    windowScale = 1;
    blendMode = BlendMode::None;
    blendAlpha = 255;
}

int PumpMessages() {
    if (!initialised) return -1;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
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

void PresentFrame() {
    if (!initialised) return;
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetTextureAlphaMod(backBuffer, 255);
    SDL_SetTextureBlendMode(backBuffer, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, backBuffer, nullptr, nullptr);
    int64_t before = NowNs();
    SDL_RenderPresent(renderer);
    SDL_SetRenderTarget(renderer, backBuffer);
    ++presents;
    if (!pacing) return;
    int64_t now = NowNs();
    if (followVsync && now - before > kFrameNs / 2) {
        // The present waited for the vertical blank: it is the clock.
        nextDeadline = now + kFrameNs;
        return;
    }
    if (nextDeadline == 0 || now - nextDeadline > kStallNs) {
        nextDeadline = now + kFrameNs;  // first frame, or after a stall
        SleepUntil(nextDeadline);
        nextDeadline += kFrameNs;
        return;
    }
    if (now < nextDeadline) SleepUntil(nextDeadline);
    nextDeadline += kFrameNs;
}

void UseArchives(bool) {}
void SetArchiveExtension(const char*) {}
void SetArchiveKey(const char*) {}
void SetDrawTarget(DrawTarget) {
    if (renderer) SDL_SetRenderTarget(renderer, backBuffer);
}
void SetDrawFilter(DrawFilter filter) { bilinear = filter == DrawFilter::Bilinear; }
void SeedRandom(int seed) { std::srand(unsigned(seed)); }

// ---- images ------------------------------------------------------------------

void SetLoadAsync(bool on) { loadAsync = on; }

int PendingLoads() {
    CollectLoads();
    int pending = 0;
    for (const auto& t : textures)
        if (t.pending) ++pending;
    return pending;
}

int LoadImage(const char* path) {
    int t = NewTexture(path);
    if (t < 0) return -1;
    return NewImage(t, SDL_Rect{0, 0, 0, 0}, true);
}

int LoadImageTiles(const char* path, int count, int across, int down, int width, int height,
                   int* handles) {
    if (count <= 0 || across <= 0 || down <= 0 || width <= 0 || height <= 0 || !handles) return -1;
    int t = NewTexture(path);
    if (t < 0) {
        for (int i = 0; i < count; ++i) handles[i] = -1;
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        int col = i % across, row = i / across;
        handles[i] = NewImage(t, SDL_Rect{col * width, row * height, width, height}, false);
    }
    return 0;
}

void FreeImage(int handle) {
    if (handle < 0 || handle >= int(images.size()) || !images[handle].used) return;
    Image& image = images[handle];
    Texture& t = textures[image.texture];
    image.used = false;
    if (--t.users == 0 && !t.pending) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        t = Texture{};
    }
}

void GetImageSize(int handle, int* width, int* height) {
    *width = *height = 0;
    SDL_Texture* tex;
    SDL_Rect src;
    if (!Drawable(handle, &tex, &src)) return;
    *width = src.w;
    *height = src.h;
}

// ---- drawing -------------------------------------------------------------------

Color MakeColor(int red, int green, int blue) {
    auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return (c(red) << 16) | (c(green) << 8) | c(blue);
}

void SetBlend(BlendMode mode, int alpha) {
    blendMode = mode;
    blendAlpha = std::clamp(alpha, 0, 255);
}

void DrawImage(float x, float y, int handle, bool transparent) {
    if (!renderer) return;
    SDL_Texture* tex;
    SDL_Rect src;
    const Texture* record = nullptr;
    if (!Drawable(handle, &tex, &src, &record)) return;
    if (ApplyTextureState(tex, transparent, record->opaque)) {
        // Blending: only the part with visible pixels needs copying.
        SDL_Rect part;
        if (!SDL_IntersectRect(&src, &record->visible, &part)) return;
        x += float(part.x - src.x);
        y += float(part.y - src.y);
        src = part;
    }
    SDL_FRect dst{x, y, float(src.w), float(src.h)};
    SDL_RenderCopyF(renderer, tex, &src, &dst);
}

void DrawImageRotated(float cx, float cy, double scale, double angle, int handle, bool transparent,
                      bool flip) {
    if (!renderer) return;
    SDL_Texture* tex;
    SDL_Rect src;
    if (!Drawable(handle, &tex, &src)) return;
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle)) return;
    ApplyTextureState(tex, transparent);
    float w = float(src.w * scale), h = float(src.h * scale);
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    double degrees = angle * 180.0 / M_PI;
    if (degrees == 0.0 && !flip) {
        SDL_RenderCopyF(renderer, tex, &src, &dst);
        return;
    }
    SDL_RenderCopyExF(renderer, tex, &src, &dst, degrees, nullptr,
                      flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled) {
    if (!renderer || x2 <= x1 || y2 <= y1) return;
    ApplyColor(color);
    SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
    if (filled) SDL_RenderFillRect(renderer, &r);
    else SDL_RenderDrawRect(renderer, &r);
}

void DrawLine(int x1, int y1, int x2, int y2, Color color, int thickness) {
    if (!renderer) return;
    ApplyColor(color);
    if (thickness <= 1) {
        // The end point itself is not drawn.
        if (x1 == x2 && y1 == y2) return;
        int dx = (x2 > x1) - (x2 < x1), dy = (y2 > y1) - (y2 < y1);
        if (x1 == x2 || y1 == y2) SDL_RenderDrawLine(renderer, x1, y1, x2 - dx, y2 - dy);
        else SDL_RenderDrawLine(renderer, x1, y1, x2, y2);
        return;
    }
    int half = thickness / 2;
    if (y1 == y2) {
        SDL_Rect r{std::min(x1, x2), y1 - half, std::abs(x2 - x1), thickness};
        SDL_RenderFillRect(renderer, &r);
    } else if (x1 == x2) {
        SDL_Rect r{x1 - half, std::min(y1, y2), thickness, std::abs(y2 - y1)};
        SDL_RenderFillRect(renderer, &r);
    } else {
        for (int i = -half; i < thickness - half; ++i) SDL_RenderDrawLine(renderer, x1 + i, y1, x2 + i, y2);
    }
}

int SaveScreenPng(int x1, int y1, int x2, int y2, const char* path) {
    if (!renderer) return -1;
    x1 = std::clamp(x1, 0, kScreenW);
    x2 = std::clamp(x2, 0, kScreenW);
    y1 = std::clamp(y1, 0, kScreenH);
    y2 = std::clamp(y2, 0, kScreenH);
    if (x2 <= x1 || y2 <= y1) return -1;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, x2 - x1, y2 - y1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return -1;
    SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
    int result = -1;
    if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) == 0) {
        // The back buffer's alpha is not part of the picture.
        for (int y = 0; y < s->h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
            for (int x = 0; x < s->w; ++x) row[x] |= 0xFF000000u;
        }
        std::string target = NormalisePath(path);
        std::string temp = target + ".tmp" + std::to_string(getpid());
        if (IMG_SavePNG(s, temp.c_str()) == 0 && SyncAndRename(temp.c_str(), target.c_str())) result = 0;
        else std::remove(temp.c_str());
    }
    SDL_FreeSurface(s);
    return result;
}

// ---- input -----------------------------------------------------------------------

int IsKeyDown(int scanCode) {
    if (injected) return scanCode >= 0 && scanCode < 256 && injKeys[scanCode] ? 1 : 0;
    if (!initialised) return 0;
    SDL_Scancode sc = ScanCodeToSdl(scanCode);
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    int n = 0;
    const Uint8* state = SDL_GetKeyboardState(&n);
    return sc < n && state[sc] ? 1 : 0;
}

int GetMouseButtons() {
    if (injected) return injButtons;
    return mouseButtons;
}

void GetMousePosition(int* x, int* y) {
    if (injected) {
        *x = injMouseX;
        *y = injMouseY;
        return;
    }
    if (window && SDL_GetMouseFocus() != window) {
        // Off the window: report where the pointer really is, relative to our
        // client area, so positions outside 0..639 x 0..479 stay honest.
        int gx, gy, wx, wy;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window, &wx, &wy);
        if (!(gx == 0 && gy == 0)) {
            *x = ToScreen(gx - wx);
            *y = ToScreen(gy - wy);
            return;
        }
    }
    *x = ToScreen(mouseX);
    *y = ToScreen(mouseY);
}

// ---- test controls -------------------------------------------------------------------

namespace harness {

void InjectInput(bool on) {
    injected = on;
    injButtons = 0;
    std::memset(injKeys, 0, sizeof injKeys);
}
void SetMouse(int x, int y) {
    injMouseX = x;
    injMouseY = y;
}
void SetMouseButtons(int buttons) { injButtons = buttons; }
void SetKey(int scanCode, bool down) {
    if (scanCode >= 0 && scanCode < 256) injKeys[scanCode] = down;
}
void SetPacing(bool on) {
    pacing = on;
    nextDeadline = 0;
}
void FinishLoads() {
    {
        std::unique_lock<std::mutex> lock(loadMutex);
        loadDone.wait(lock, [] { return loadsInFlight - int(loadResults.size()) <= 0; });
    }
    CollectLoads();
}
void RequestClose() { closeRequested = true; }

std::vector<uint32_t> ReadBackBuffer() {
    std::vector<uint32_t> pixels(size_t(kScreenW) * kScreenH, 0);
    if (renderer) {
        SDL_Rect r{0, 0, kScreenW, kScreenH};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels.data(), kScreenW * 4);
    }
    return pixels;
}
uint32_t BackBufferPixel(int x, int y) {
    uint32_t p = 0;
    if (renderer && x >= 0 && y >= 0 && x < kScreenW && y < kScreenH) {
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    }
    return p;
}
int64_t PresentCount() { return presents; }

}  // namespace harness
