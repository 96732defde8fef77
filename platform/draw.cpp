// Images and drawing over SDL2 and SDL2_image.
//
// The back buffer is a 640x480 render-target texture: every draw lands there,
// PresentFrame copies it to the window, and screenshots read it back, so a
// screenshot is exactly the frame.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/video_internal.h"

namespace video {
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* backBuffer = nullptr;
}  // namespace video

using namespace video;

namespace {

// Where the frame's signature (FNV-1a) starts.
constexpr uint64_t kSignatureStart = 14695981039346656037ull;

// A frame's draws are recorded as they come and carried out only when the
// back buffer is needed (the frame is shown, or read for a screenshot), and
// not at all when the back buffer already holds the same frame: an idle
// screen is then neither drawn nor scaled nor shown again.
struct DrawCall {
    char kind = 0;  // 'I' image, 'R' rotated or scaled image, 'B' box, 'L' line
    int handle = -1;
    float x = 0, y = 0;
    double scale = 1, angle = 0;
    bool transparent = false, flip = false, filled = false;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, thickness = 0;
    Color color = 0;
    BlendMode blend = BlendMode::None;
    int alpha = 255;
    bool bilinear = false;
};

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


// Background decoding: the only other thread of the process. It turns files
// into surfaces; textures are made on the game thread.
struct LoadJob {
    int texture;
    std::string path;
};

// Everything this file keeps between calls, in one place: the drawing
// settings, the frame's recorded draws and signature, the pictures, and the
// background decoder's queue (the loader thread shares only the part under
// loadMutex).
struct DrawState {
    bool bilinear = false;
    BlendMode blendMode = BlendMode::None;
    int blendAlpha = 255;

    // The frame's signature (FNV-1a over what each draw depends on), and a
    // count of texture changes: a texture made or freed may reuse an old
    // one's address.
    uint64_t signature = kSignatureStart;
    uint64_t textureGeneration = 0;

    // Capacity kept from frame to frame: no allocation once the busiest
    // frame has been seen.
    std::vector<DrawCall> calls;
    size_t executed = 0;  // calls already carried out this frame
    // The signature of the frame the back buffer holds, when it holds a whole one.
    bool backBufferKnown = false;
    uint64_t backBufferSignature = 0;

    std::vector<Texture> textures;
    std::vector<Image> images;
    bool loadAsync = false;

    std::mutex loadMutex;
    std::condition_variable loadWake;
    std::condition_variable loadDone;
    std::deque<LoadJob> loadQueue;
    std::vector<std::pair<int, SDL_Surface*>> loadResults;
    int loadsInFlight = 0;  // queued or decoding, guarded by loadMutex
    bool loaderStop = false;
    std::thread loader;
} drawing;

void NoteBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) drawing.signature = (drawing.signature ^ bytes[i]) * 1099511628211ull;
}
template <class... T>
void Note(const T&... values) {
    (NoteBytes(&values, sizeof values), ...);
}

void LoaderMain() {
    for (;;) {
        LoadJob job;
        {
            std::unique_lock<std::mutex> lock(drawing.loadMutex);
            drawing.loadWake.wait(lock, [] { return drawing.loaderStop || !drawing.loadQueue.empty(); });
            if (drawing.loaderStop) return;
            job = std::move(drawing.loadQueue.front());
            drawing.loadQueue.pop_front();
        }
        SDL_Surface* surface = IMG_Load(job.path.c_str());
        if (surface) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(surface);
            surface = converted;
        }
        {
            std::lock_guard<std::mutex> lock(drawing.loadMutex);
            drawing.loadResults.emplace_back(job.texture, surface);
        }
        drawing.loadDone.notify_all();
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
    ++drawing.textureGeneration;
    MeasureAlpha(t, surface);
    if (t.users > 0 && renderer) {
        t.texture = SDL_CreateTextureFromSurface(renderer, surface);
        if (t.texture) SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        else t.failed = true;
    }
    SDL_FreeSurface(surface);
}

}  // namespace

// Turns finished decodes into textures. Called from the game thread only.
void video::CollectLoads() {
    std::vector<std::pair<int, SDL_Surface*>> done;
    {
        std::lock_guard<std::mutex> lock(drawing.loadMutex);
        if (drawing.loadResults.empty()) return;
        done.swap(drawing.loadResults);
        drawing.loadsInFlight -= int(done.size());
    }
    for (auto& [index, surface] : done) UploadSurface(drawing.textures[index], surface);
}

namespace {

int NewTexture(const char* path) {
    std::string p = NormalisePath(path);
    if (!CanReadFile(p)) return -1;
    int index = int(drawing.textures.size());
    for (size_t i = 0; i < drawing.textures.size(); ++i) {
        if (drawing.textures[i].users == 0 && !drawing.textures[i].pending) {
            index = int(i);
            break;
        }
    }
    if (index == int(drawing.textures.size())) drawing.textures.emplace_back();
    Texture& t = drawing.textures[index];
    t = Texture{};
    t.users = 0;
    if (drawing.loadAsync) {
        t.pending = true;
        {
            std::lock_guard<std::mutex> lock(drawing.loadMutex);
            drawing.loadQueue.push_back({index, p});
            ++drawing.loadsInFlight;
        }
        drawing.loadWake.notify_one();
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
    for (size_t i = 0; i < drawing.images.size(); ++i) {
        if (!drawing.images[i].used) {
            handle = int(i);
            break;
        }
    }
    if (handle < 0) {
        handle = int(drawing.images.size());
        drawing.images.emplace_back();
    }
    drawing.images[handle] = Image{true, texture, src, whole};
    drawing.textures[texture].users++;
    return handle;
}

// The texture and source rectangle of a drawable handle, or false.
bool Drawable(int handle, SDL_Texture** texture, SDL_Rect* src, const Texture** record = nullptr) {
    if (handle < 0 || handle >= int(drawing.images.size()) || !drawing.images[handle].used) return false;
    const Image& image = drawing.images[handle];
    Texture& t = drawing.textures[image.texture];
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
    SDL_SetTextureScaleMode(texture, drawing.bilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    int alpha = drawing.blendMode == BlendMode::Alpha ? drawing.blendAlpha : 255;
    SDL_SetTextureAlphaMod(texture, Uint8(alpha));
    // An opaque picture blended at full strength is the picture itself.
    bool blend = alpha < 255 || (transparent && !opaque);
    SDL_SetTextureBlendMode(texture, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    return blend;
}

void ApplyColor(Color color) {
    int alpha = drawing.blendMode == BlendMode::Alpha ? drawing.blendAlpha : 255;
    SDL_SetRenderDrawBlendMode(renderer, alpha < 255 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, Uint8(color >> 16), Uint8(color >> 8), Uint8(color), Uint8(alpha));
}

}  // namespace

namespace video {

uint64_t FrameSignature() {
    const uint64_t drawn = drawing.signature;
    Note(drawing.textureGeneration);
    const uint64_t whole = drawing.signature;
    drawing.signature = drawn;
    return whole;
}

void StartFrameSignature() { drawing.signature = kSignatureStart; }

void ImagesStart() {
    drawing.calls.clear();
    drawing.calls.reserve(1024);
    drawing.executed = 0;
    drawing.backBufferKnown = false;
    StartFrameSignature();
    drawing.loaderStop = false;
    if (BackgroundThreadsAvailable()) drawing.loader = std::thread(LoaderMain);
}

void ImagesEnd() {
    {
        std::lock_guard<std::mutex> lock(drawing.loadMutex);
        drawing.loaderStop = true;
        drawing.loadQueue.clear();
    }
    drawing.loadWake.notify_all();
    if (drawing.loader.joinable()) drawing.loader.join();
    {
        std::lock_guard<std::mutex> lock(drawing.loadMutex);
        for (auto& r : drawing.loadResults)
            if (r.second) SDL_FreeSurface(r.second);
        drawing.loadResults.clear();
        drawing.loadsInFlight = 0;
    }
    for (auto& t : drawing.textures)
        if (t.texture) SDL_DestroyTexture(t.texture);
    drawing.textures.clear();
    drawing.images.clear();
    drawing.blendMode = BlendMode::None;
    drawing.blendAlpha = 255;
}

}  // namespace video

void SetDrawTarget(DrawTarget) {
    if (renderer) SDL_SetRenderTarget(renderer, backBuffer);
}
void SetDrawFilter(DrawFilter filter) { drawing.bilinear = filter == DrawFilter::Bilinear; }

// ---- images ------------------------------------------------------------------

void SetLoadAsync(bool on) { drawing.loadAsync = on && BackgroundThreadsAvailable(); }

int PendingLoads() {
    CollectLoads();
    int pending = 0;
    for (const auto& t : drawing.textures)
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
    if (handle < 0 || handle >= int(drawing.images.size()) || !drawing.images[handle].used) return;
    Image& image = drawing.images[handle];
    Texture& t = drawing.textures[image.texture];
    image.used = false;
    if (--t.users == 0 && !t.pending) {
        if (t.texture) SDL_DestroyTexture(t.texture);
        t = Texture{};
        ++drawing.textureGeneration;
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
    drawing.blendMode = mode;
    drawing.blendAlpha = std::clamp(alpha, 0, 255);
}

namespace {


void ExecuteImage(float x, float y, int handle, bool transparent) {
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

void ExecuteImageRotated(float cx, float cy, double scale, double angle, int handle, bool transparent,
                         bool flip) {
    if (!renderer) return;
    SDL_Texture* tex;
    SDL_Rect src;
    if (!Drawable(handle, &tex, &src)) return;
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(angle)) return;
    ApplyTextureState(tex, transparent);
    float w = float(src.w * scale), h = float(src.h * scale);
    SDL_FRect dst{cx - w / 2, cy - h / 2, w, h};
    double degrees = angle * 180.0 / std::numbers::pi;
    if (degrees == 0.0 && !flip) {
        SDL_RenderCopyF(renderer, tex, &src, &dst);
        return;
    }
    SDL_RenderCopyExF(renderer, tex, &src, &dst, degrees, nullptr,
                      flip ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

void ExecuteBox(int x1, int y1, int x2, int y2, Color color, bool filled) {
    if (!renderer || x2 <= x1 || y2 <= y1) return;
    ApplyColor(color);
    SDL_Rect r{x1, y1, x2 - x1, y2 - y1};
    if (filled) SDL_RenderFillRect(renderer, &r);
    else SDL_RenderDrawRect(renderer, &r);
}

void ExecuteLine(int x1, int y1, int x2, int y2, Color color, int thickness) {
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


void Execute(const DrawCall& c) {
    const BlendMode savedBlend = drawing.blendMode;
    const int savedAlpha = drawing.blendAlpha;
    const bool savedFilter = drawing.bilinear;
    drawing.blendMode = c.blend;
    drawing.blendAlpha = c.alpha;
    drawing.bilinear = c.bilinear;
    switch (c.kind) {
    case 'I': ExecuteImage(c.x, c.y, c.handle, c.transparent); break;
    case 'R': ExecuteImageRotated(c.x, c.y, c.scale, c.angle, c.handle, c.transparent, c.flip); break;
    case 'B': ExecuteBox(c.x1, c.y1, c.x2, c.y2, c.color, c.filled); break;
    case 'L': ExecuteLine(c.x1, c.y1, c.x2, c.y2, c.color, c.thickness); break;
    default: break;
    }
    drawing.blendMode = savedBlend;
    drawing.blendAlpha = savedAlpha;
    drawing.bilinear = savedFilter;
}

// What the call's pixels depend on goes into the frame's signature: the
// picture (by its texture, which a new upload or a freed one changes the
// generation of), the rectangles, colour, blending and filter.
void Record(DrawCall c) {
    if (!renderer) return;
    c.blend = drawing.blendMode;
    c.alpha = drawing.blendMode == BlendMode::Alpha ? drawing.blendAlpha : 255;
    c.bilinear = drawing.bilinear;
    SDL_Texture* tex = nullptr;
    SDL_Rect src{0, 0, 0, 0};
    if (c.kind == 'I' || c.kind == 'R') {
        if (!Drawable(c.handle, &tex, &src)) return;
    }
    Note(c.kind, tex, src, c.x, c.y, c.scale, c.angle, c.transparent, c.flip, c.filled, c.x1, c.y1, c.x2, c.y2,
         c.thickness, c.color, c.alpha, c.bilinear);
    drawing.calls.push_back(c);
}

}  // namespace

void DrawImage(float x, float y, int handle, bool transparent) {
    DrawCall c;
    c.kind = 'I';
    c.x = x;
    c.y = y;
    c.handle = handle;
    c.transparent = transparent;
    Record(c);
}

void DrawImageRotated(float cx, float cy, double scale, double angle, int handle, bool transparent,
                      bool flip) {
    DrawCall c;
    c.kind = 'R';
    c.x = cx;
    c.y = cy;
    c.scale = scale;
    c.angle = angle;
    c.handle = handle;
    c.transparent = transparent;
    c.flip = flip;
    Record(c);
}

void DrawBox(int x1, int y1, int x2, int y2, Color color, bool filled) {
    if (x2 <= x1 || y2 <= y1) return;
    DrawCall c;
    c.kind = 'B';
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.color = color;
    c.filled = filled;
    Record(c);
}

void DrawLine(int x1, int y1, int x2, int y2, Color color, int thickness) {
    DrawCall c;
    c.kind = 'L';
    c.x1 = x1;
    c.y1 = y1;
    c.x2 = x2;
    c.y2 = y2;
    c.color = color;
    c.thickness = thickness;
    Record(c);
}

namespace video {

void DrawPending() {
    for (; drawing.executed < drawing.calls.size(); ++drawing.executed) Execute(drawing.calls[drawing.executed]);
    drawing.backBufferKnown = false;  // part of a frame: no frame's signature
}

bool FinishFrame(uint64_t* signatureOut) {
    const uint64_t whole = FrameSignature();
    bool drew = false;
    if (drawing.executed > 0 || !drawing.backBufferKnown || whole != drawing.backBufferSignature) {
        for (; drawing.executed < drawing.calls.size(); ++drawing.executed) Execute(drawing.calls[drawing.executed]);
        drew = true;
    }
    drawing.backBufferKnown = true;
    drawing.backBufferSignature = whole;
    drawing.calls.clear();
    drawing.executed = 0;
    StartFrameSignature();
    *signatureOut = whole;
    return drew;
}

void ForgetBackBuffer() { drawing.backBufferKnown = false; }

}  // namespace video

int SaveScreenPng(int x1, int y1, int x2, int y2, const char* path) {
    if (!renderer) return -1;
    DrawPending();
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
        std::string temp = target + ".tmp" + std::to_string(ProcessId());
        if (IMG_SavePNG(s, temp.c_str()) == 0 && SyncAndRename(temp.c_str(), target.c_str())) result = 0;
        else std::remove(temp.c_str());
    }
    SDL_FreeSurface(s);
    return result;
}

// ---- test controls -------------------------------------------------------------------

namespace harness {

void FinishLoads() {
    {
        std::unique_lock<std::mutex> lock(drawing.loadMutex);
        drawing.loadDone.wait(lock, [] { return drawing.loadsInFlight - int(drawing.loadResults.size()) <= 0; });
    }
    CollectLoads();
}

std::vector<uint32_t> ReadBackBuffer() {
    std::vector<uint32_t> pixels(size_t(kScreenW) * kScreenH, 0);
    if (renderer) {
        DrawPending();
        SDL_Rect r{0, 0, kScreenW, kScreenH};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, pixels.data(), kScreenW * 4);
    }
    return pixels;
}
uint32_t BackBufferPixel(int x, int y) {
    uint32_t p = 0;
    if (renderer && x >= 0 && y >= 0 && x < kScreenW && y < kScreenH) {
        DrawPending();
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_ARGB8888, &p, 4);
    }
    return p;
}
}  // namespace harness
