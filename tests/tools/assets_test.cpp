// The shipped pictures and sounds: every file the game names is there, has
// the size and tile grid the drawing code cuts it by, the frames leave the
// board visible, painted buttons sit on their hit rectangles, and every sound
// decodes with a sane length and headroom.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Root() {
    const char* env = std::getenv("KORVA_SOURCE_DIR");
    return std::string(env && *env ? env : KORVA_SOURCE_DIR) + "/game/";
}

struct Rgba {
    uint8_t r, g, b, a;
};

// A decoded picture as plain RGBA pixels.
struct Picture {
    int w = 0, h = 0;
    std::vector<Rgba> px;
    const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

bool LoadPicture(const std::string& rel, Picture& out) {
    SDL_Surface* raw = IMG_Load((Root() + rel).c_str());
    if (!raw) return false;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    if (!s) return false;
    out.w = s->w;
    out.h = s->h;
    out.px.resize(static_cast<size_t>(s->w) * s->h);
    SDL_LockSurface(s);
    for (int y = 0; y < s->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
        for (int x = 0; x < s->w; ++x)
            out.px[static_cast<size_t>(y) * s->w + x] = {row[4 * x], row[4 * x + 1], row[4 * x + 2],
                                                          row[4 * x + 3]};
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return true;
}

struct Rect {
    int l, t, r, b;  // inclusive, as the game's hit test
};

struct PictureSpec {
    const char* path;
    int w, h;
};

// Sizes the game's drawing depends on. The spinner, banner, now-loading card
// and icon have no size of their own in the game; theirs are checked for
// fitting where they are drawn (SizesFitWhereDrawn).
const PictureSpec kPictures[] = {
    {"data/ascii.png", 384, 144},    {"data/loadback.png", 640, 480}, {"data/back.png", 432, 432},
    {"data/obj.png", 240, 24},       {"data/shadow.png", 240, 24},    {"data/obj_p.png", 96, 24},
    {"data/frame1.png", 640, 480},   {"data/frame2.png", 640, 480},   {"data/gameover.png", 640, 480},
    {"data/hint.png", 136, 64},
    {"data/title.png", 640, 480},    {"data/logo.png", 640, 480},     {"data/arasuji.png", 640, 480},
    {"data/start.png", 640, 480},    {"data/rule1.png", 640, 480},    {"data/rule2.png", 640, 480},
    {"data/rule3.png", 640, 480},    {"data/rule4.png", 640, 480},    {"data/rule5.png", 640, 480},
    {"data/rank1.png", 640, 480},    {"data/rank2.png", 640, 480},
    {"data/ranklocal1.png", 640, 480}, {"data/ranklocal2.png", 640, 480},
};

TEST(AssetPictures, EveryPictureLoadsWithItsSize) {
    for (const auto& picture : kPictures) {
        Picture p;
        ASSERT_TRUE(LoadPicture(picture.path, p)) << picture.path << ": " << IMG_GetError();
        EXPECT_EQ(p.w, picture.w) << picture.path;
        EXPECT_EQ(p.h, picture.h) << picture.path;
    }
}

TEST(AssetPictures, SizesFitWhereDrawn) {
    Picture spinner, banner, card, icon;
    ASSERT_TRUE(LoadPicture("data/loading.png", spinner));
    ASSERT_TRUE(LoadPicture("data/ready.png", banner));
    ASSERT_TRUE(LoadPicture("data/nl.png", card));
    ASSERT_TRUE(LoadPicture("data/icon.png", icon));
    // Turned about (576, 416): its corners must stay on the screen at any angle.
    EXPECT_EQ(spinner.w, spinner.h);
    EXPECT_LE(std::hypot(spinner.w / 2.0, spinner.h / 2.0), 480 - 416);
    // At scale 1 the banner lies inside the hidden board round (240, 240).
    EXPECT_LE(banner.w, 432);
    EXPECT_LE(banner.h, 432);
    EXPECT_GE(banner.w, 120) << "too small to read";
    // Centred at (320, 240) on the ranking page.
    EXPECT_LE(card.w, 640);
    EXPECT_LE(card.h, 480);
    EXPECT_EQ(icon.w, 64);
    EXPECT_EQ(icon.h, 64);
}

int OpaqueCount(const Picture& p, int x0, int y0, int w, int h, int minAlpha = 128) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            if (p.at(x, y).a >= minAlpha) ++n;
    return n;
}

TEST(AssetPictures, TileSheetsHoldADrawingInEveryTile) {
    Picture obj, shadow, wild;
    ASSERT_TRUE(LoadPicture("data/obj.png", obj));
    ASSERT_TRUE(LoadPicture("data/shadow.png", shadow));
    ASSERT_TRUE(LoadPicture("data/obj_p.png", wild));
    for (int k = 1; k <= 9; ++k) {
        EXPECT_GE(OpaqueCount(obj, 24 * k, 0, 24, 24), 100) << "piece " << k;
        EXPECT_GE(OpaqueCount(shadow, 24 * k, 0, 24, 24, 8), 100) << "shadow " << k;
        // A shadow is a shadow: dark and never fully opaque.
        for (int y = 0; y < 24; ++y)
            for (int x = 24 * k; x < 24 * k + 24; ++x) {
                const Rgba& c = shadow.at(x, y);
                if (c.a == 0) continue;
                ASSERT_LT(c.a, 255) << "shadow " << k;
                ASSERT_LT(c.r + c.g + c.b, 120) << "shadow " << k;
            }
    }
    // The empty cell is quiet: nothing in it is near opaque.
    EXPECT_EQ(OpaqueCount(obj, 0, 0, 24, 24, 96), 0);
    // Four different animation frames.
    for (int f = 0; f < 4; ++f) {
        EXPECT_GE(OpaqueCount(wild, 24 * f, 0, 24, 24), 150) << "wild frame " << f;
        int differing = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                const Rgba& a = wild.at(24 * f + x, y);
                const Rgba& b = wild.at(24 * ((f + 1) % 4) + x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differing;
            }
        EXPECT_GE(differing, 20) << "wild frames " << f << " and " << (f + 1) % 4;
    }
}

TEST(AssetPictures, FontGlyphsStayInsideTheirAdvance) {
    Picture font;
    ASSERT_TRUE(LoadPicture("data/ascii.png", font));
    for (int code = 32; code < 128; ++code) {
        const int cx = 24 * ((code - 32) % 16), cy = 24 * ((code - 32) / 16);
        int inkLeft = 24, inkRight = -1, ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                if (font.at(cx + x, cy + y).a > 0) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                    ++ink;
                }
        if (code == 32 || code == 127) {
            EXPECT_EQ(ink, 0) << "code " << code;
            continue;
        }
        EXPECT_GT(ink, 10) << "code " << code << " has no glyph";
        EXPECT_GE(inkLeft, 2) << "code " << code;
        EXPECT_LE(inkRight, 21) << "code " << code;
    }
}

TEST(AssetPictures, FramesLeaveTheBoardClear) {
    for (const char* path : {"data/frame1.png", "data/frame2.png"}) {
        Picture f;
        ASSERT_TRUE(LoadPicture(path, f)) << path;
        int covered = 0;
        for (int y = 24; y <= 455; ++y)
            for (int x = 24; x <= 455; ++x)
                if (f.at(x, y).a != 0) ++covered;
        EXPECT_EQ(covered, 0) << path;
        // ...and really frame it: the border and the read-out panel are opaque.
        EXPECT_EQ(OpaqueCount(f, 0, 0, 640, 24, 255), 640 * 24) << path;
        EXPECT_EQ(OpaqueCount(f, 0, 456, 640, 24, 255), 640 * 24) << path;
        EXPECT_EQ(OpaqueCount(f, 456, 24, 184, 432, 255), 184 * 432) << path;
    }
}

int ColourDistance(const Rgba& a, const Rgba& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A painted button's edge lies where the picture changes between 2 pixels
// inside and 3 pixels outside the hit rectangle, along most of every side.
// A plate 3 or more pixels too large or too small shows no such change.
bool EdgeAt(const Picture& p, const Rect& r, std::string* why) {
    struct Side {
        const char* name;
        int x0, y0, dx, dy, len, nx, ny;  // start, step along, length, outward normal
    };
    const int w = r.r - r.l + 1, h = r.b - r.t + 1;
    const Side sides[] = {
        {"left", r.l, r.t, 0, 1, h, -1, 0},
        {"right", r.r, r.t, 0, 1, h, 1, 0},
        {"top", r.l, r.t, 1, 0, w, 0, -1},
        {"bottom", r.l, r.b, 1, 0, w, 0, 1},
    };
    bool ok = true;
    for (const Side& s : sides) {
        int tested = 0, changed = 0;
        // the middle 80 % of the side, clear of rounded corners
        for (int i = s.len / 10; i < s.len - s.len / 10; ++i) {
            const int ex = s.x0 + s.dx * i, ey = s.y0 + s.dy * i;
            const int ix = ex - 2 * s.nx, iy = ey - 2 * s.ny;
            const int ox = std::clamp(ex + 3 * s.nx, 0, p.w - 1), oy = std::clamp(ey + 3 * s.ny, 0, p.h - 1);
            ++tested;
            if (ColourDistance(p.at(ix, iy), p.at(ox, oy)) >= 60) ++changed;
        }
        if (changed * 10 < tested * 9) {
            ok = false;
            if (why) *why += std::string(s.name) + " edge: " + std::to_string(changed) + "/" +
                             std::to_string(tested) + " ";
        }
    }
    return ok;
}

struct ButtonCase {
    const char* path;
    std::vector<Rect> painted;
    std::vector<Rect> absent;  // arrows that do not react on that page
};

const Rect kBack{92, 378, 146, 408};
const Rect kForward{492, 378, 546, 408};

std::vector<ButtonCase> ButtonCases() {
    std::vector<ButtonCase> cases;
    ButtonCase title{"data/title.png", {}, {}};
    for (int k = 0; k < 5; ++k) title.painted.push_back({427, 220 + 48 * k, 587, 260 + 48 * k});
    cases.push_back(title);
    cases.push_back({"data/start.png",
                     {{232, 202, 312, 226}, {328, 202, 408, 226}, {232, 256, 312, 280},
                      {328, 256, 408, 280}, {280, 303, 360, 327}},
                     {}});
    cases.push_back({"data/gameover.png", {{396, 196, 612, 220}, {396, 228, 612, 252}}, {}});
    cases.push_back({"data/rule1.png", {kForward}, {kBack}});
    cases.push_back({"data/rule2.png", {kBack, kForward}, {}});
    cases.push_back({"data/rule3.png", {kBack, kForward}, {}});
    cases.push_back({"data/rule4.png", {kBack, kForward}, {}});
    cases.push_back({"data/rule5.png", {kBack}, {kForward}});
    cases.push_back({"data/rank1.png", {kForward}, {kBack}});
    cases.push_back({"data/rank2.png", {kBack}, {kForward}});
    cases.push_back({"data/ranklocal1.png", {kForward}, {kBack}});
    cases.push_back({"data/ranklocal2.png", {kBack}, {kForward}});
    return cases;
}

TEST(AssetPictures, PaintedButtonsLineUpWithTheirHitRectangles) {
    for (const ButtonCase& c : ButtonCases()) {
        Picture p;
        ASSERT_TRUE(LoadPicture(c.path, p)) << c.path;
        for (const Rect& r : c.painted) {
            std::string why;
            EXPECT_TRUE(EdgeAt(p, r, &why)) << c.path << " button " << r.l << "," << r.t << ": " << why;
            // Shifting the rectangle by 4 pixels must lose the edge on that side,
            // or the test would pass for a plate that is off by as much.
            EXPECT_FALSE(EdgeAt(p, {r.l - 4, r.t, r.r - 4, r.b}, nullptr)) << c.path << " " << r.l;
            EXPECT_FALSE(EdgeAt(p, {r.l, r.t + 4, r.r, r.b + 4}, nullptr)) << c.path << " " << r.t;
        }
        for (const Rect& r : c.absent)
            EXPECT_FALSE(EdgeAt(p, r, nullptr)) << c.path << ": an arrow that does nothing is painted at "
                                                << r.l << "," << r.t;
    }
}

// ---- sounds --------------------------------------------------------------------------

class AssetSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_MP3);
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    struct Decoded {
        double seconds = 0;
        double peak = 0;                 // 0..1 of full scale
        double loudest = 0;              // RMS of the loudest 100 ms
        double headRms = 0, tailRms = 0; // first and last 250 ms
    };

    static bool Decode(const std::string& rel, Decoded& d) {
        Mix_Chunk* c = Mix_LoadWAV((Root() + rel).c_str());
        if (!c) return false;
        int freq = 0, channels = 0;
        Uint16 format = 0;
        Mix_QuerySpec(&freq, &format, &channels);
        EXPECT_EQ(format, AUDIO_S16SYS);
        const auto* s = reinterpret_cast<const int16_t*>(c->abuf);
        const size_t n = c->alen / sizeof(int16_t);
        const size_t frames = n / channels;
        d.seconds = static_cast<double>(frames) / freq;
        int pk = 0;
        for (size_t i = 0; i < n; ++i) pk = std::max(pk, std::abs(static_cast<int>(s[i])));
        d.peak = pk / 32768.0;
        auto rms = [&](size_t from, size_t count) {
            double acc = 0;
            for (size_t i = from; i < from + count && i < n; ++i) acc += static_cast<double>(s[i]) * s[i];
            return count ? std::sqrt(acc / count) / 32768.0 : 0.0;
        };
        const size_t win = std::min(n, static_cast<size_t>(freq / 10) * channels);
        for (size_t at = 0; win && at + win <= n; at += std::max<size_t>(1, win / 2))
            d.loudest = std::max(d.loudest, rms(at, win));
        const size_t quarter = static_cast<size_t>(freq / 4) * channels;
        if (n > 2 * quarter) {
            d.headRms = rms(0, quarter);
            d.tailRms = rms(n - quarter, quarter);
        }
        Mix_FreeChunk(c);
        return true;
    }
};

const double kPeakLimit = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS

TEST_F(AssetSounds, EffectsAreShortLevelledAndBalanced) {
    const char* effects[] = {"data/ok.wav", "data/cansel.wav", "data/click.wav", "data/bu.wav",
                             "data/end.wav", "data/bomb1.wav", "data/bomb2.wav"};
    std::vector<double> loudness;
    for (const char* path : effects) {
        Decoded d;
        ASSERT_TRUE(Decode(path, d)) << path << ": " << Mix_GetError();
        EXPECT_GE(d.seconds, 0.03) << path;
        EXPECT_LE(d.seconds, 3.0) << path;
        EXPECT_LE(d.peak, kPeakLimit) << path;
        EXPECT_GE(d.peak, 0.1) << path << " is nearly silent";
        loudness.push_back(20 * std::log10(d.loudest));
    }
    std::vector<double> sorted = loudness;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    for (size_t i = 0; i < loudness.size(); ++i)
        EXPECT_NEAR(loudness[i], median, 7.0) << effects[i] << " stands out from the others";
}

TEST_F(AssetSounds, MusicLoopsAreLongAndSeamless) {
    for (const char* path : {"data/bgm_title.mp3", "bgm_main.mp3"}) {
        Decoded d;
        ASSERT_TRUE(Decode(path, d)) << path << ": " << Mix_GetError();
        EXPECT_GE(d.seconds, 60.0) << path;
        EXPECT_LE(d.seconds, 120.0) << path;
        EXPECT_LE(d.peak, kPeakLimit) << path;
        // A loop that fades out or in (tens of dB) would dip where it wraps
        // round; a phrase ending and the next beginning differ far less.
        ASSERT_GT(d.headRms, 0.0) << path;
        ASSERT_GT(d.tailRms, 0.0) << path;
        EXPECT_NEAR(20 * std::log10(d.headRms / d.tailRms), 0.0, 10.0) << path;
    }
}

}  // namespace
