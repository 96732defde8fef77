// Our own message box: line breaking, text cleaning, the font it picks, the
// glyphs it draws, and every way of dismissing it. The box runs on the dummy
// driver here; events reach it through SDL's queue as they would from X11.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace {

// Ten pixels per code point: enough to reason about breaks by hand.
int TenPerCharacter(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n * 10;
}

TEST(MessageBoxText, WrapsAtSpacesBetweenCjkAndInsideLongRuns) {
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world foo", 110, {"hello world", "foo"}},
        {"hello world foo", 100, {"hello", "world foo"}},
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"", 100, {""}},
        // Never before 。 nor after 「.
        {"あいうえお。かき", 50, {"あいうえ", "お。かき"}},
        {"あいう「えお」", 40, {"あいう", "「えお」"}},
        // A Latin word next to Japanese breaks at the script change.
        {"設定config.txtが", 60, {"設定", "config", ".txtが"}},
        {"one  two", 30, {"one", "two"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WrapText(c.text, c.width, TenPerCharacter), c.lines);
    }
}

TEST(MessageBoxText, CleansWhatCannotBeDrawn) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"エラー", "エラー"},
        {"a\xff" "b", "a?b"},
        {"\xc0\xaf", "??"},              // overlong '/'
        {"\xed\xa0\x80", "???"},         // a surrogate
        {"\xe3\x81", "??"},              // cut short at the end
        {"a\r\nb\rc\td", "a\nb\nc d"},
        {std::string("x\0y", 3), "x y"},
        // C1 controls (NEL, CSI) and DEL.
        {"a\xc2\x85" "b\xc2\x9b" "c\x7f", "a b c "},
        // Marks that turn text around: "txt.exe" shown as "exe.txt".
        {"file\xe2\x80\xaetxt.exe", "file txt.exe"},
        {"\xe2\x80\x8f\xe2\x81\xa6x\xe2\x81\xa9\xd8\x9c", "  x  "},
        // Printable neighbours stay.
        {"\xc2\xa0\xc2\xa9\xe2\x80\x94", "\xc2\xa0\xc2\xa9\xe2\x80\x94"},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanText(c.in), c.out) << c.in;
    EXPECT_EQ(CleanText(std::string(20000, 'z')).size(), 8192u) << "a runaway text is cut";
}

TEST(MessageBoxText, FontCoversEveryCharacter) {
    const std::string text = "設定ファイルに登録されているNameが長すぎます。OK";
    const FontChoice choice = FindFontCovering(text);
    ASSERT_FALSE(choice.path.empty()) << "fontconfig found no font for Japanese (fonts-noto-cjk)";
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFontIndex(choice.path.c_str(), 16, choice.index);
    ASSERT_NE(font, nullptr) << choice.path;
    for (char32_t c : std::u32string(U"設定ファイルに登録されているNameが長すぎます。OK"))
        EXPECT_TRUE(TTF_GlyphIsProvided32(font, Uint32(c))) << "no glyph for U+" << std::hex << uint32_t(c);
    TTF_CloseFont(font);
    TTF_Quit();
}

class MessageBoxWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER), 0); }
    void TearDown() override { SDL_Quit(); }

    // Runs the box; `act` runs once it is drawn. A box that is still up after
    // a few seconds is closed by a timer, and the test learns it did.
    bool RunWithGuard(const std::string& text, const std::function<void(const MessageBoxView&)>& act,
                      bool* guardFired, Uint32 guardMs = 4000) {
        static std::atomic<bool> fired;
        fired = false;
        const SDL_TimerID guard = SDL_AddTimer(
            guardMs,
            [](Uint32, void*) -> Uint32 {
                fired = true;
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                return 0;
            },
            nullptr);
        const bool shown = RunMessageBox("エラー", text, act, true);
        SDL_RemoveTimer(guard);
        *guardFired = fired;
        return shown;
    }
};

SDL_Event Key(SDL_Keycode key, Uint32 window) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    return e;
}

SDL_Event Button(Uint32 type, Uint32 window, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event CloseWindow(Uint32 window) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    return e;
}

// Mean difference per channel between the box and `text` rendered on its own
// in the box's font, laid over the box's background where the box puts it.
double DifferenceFromReference(const MessageBoxView& view, const std::string& text) {
    TTF_Font* font = TTF_OpenFontIndex(view.fontPath.c_str(), view.fontSize, view.fontIndex);
    if (!font) return 1e9;
    const SDL_Color ink{Uint8(kMessageBoxInk >> 16), Uint8(kMessageBoxInk >> 8), Uint8(kMessageBoxInk),
                        Uint8(kMessageBoxInk >> 24)};
    SDL_Surface* raw = TTF_RenderUTF8_Blended(font, text.c_str(), ink);
    TTF_CloseFont(font);
    if (!raw) return 1e9;
    SDL_Surface* ref = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    if (!ref) return 1e9;
    double total = 0;
    int count = 0;
    for (int y = 0; y < ref->h; ++y) {
        for (int x = 0; x < ref->w; ++x) {
            const int bx = view.textX + x, by = view.textY + y;
            if (bx >= view.width || by >= view.height) return 1e9;
            const uint32_t src = static_cast<const uint32_t*>(ref->pixels)[y * ref->pitch / 4 + x];
            const uint32_t got = view.pixels[size_t(by) * view.width + bx];
            const int a = int(src >> 24);
            for (int shift : {16, 8, 0}) {
                const int s = int(src >> shift) & 0xFF, d = int(view.background >> shift) & 0xFF;
                const int want = (s * a + d * (255 - a)) / 255;
                total += std::abs(want - (int(got >> shift) & 0xFF));
                ++count;
            }
        }
    }
    SDL_FreeSurface(ref);
    return count ? total / count : 1e9;
}

TEST_F(MessageBoxWindow, DrawsTheJapaneseGlyphs) {
    ASSERT_EQ(TTF_Init(), 0);
    const std::string text = "設定ファイルに登録されているNameが長すぎます。";
    double same = -1, other = -1, tofu = -1;
    int ink = 0;
    bool covered = true;
    bool guard = false;
    const bool shown = RunWithGuard(text, [&](const MessageBoxView& view) {
        // The font the box used has every glyph, so the reference is no tofu.
        if (TTF_Font* font = TTF_OpenFontIndex(view.fontPath.c_str(), view.fontSize, view.fontIndex)) {
            for (char32_t c : std::u32string(U"設定ファイル登録長すぎ。"))
                covered = covered && TTF_GlyphIsProvided32(font, Uint32(c));
            TTF_CloseFont(font);
        } else {
            covered = false;
        }
        same = DifferenceFromReference(view, text);
        // Same length, two characters changed: the comparison must see it.
        other = DifferenceFromReference(view, "設定ファイルに登録されているNameが短すぎます。");
        // What SDL's own box showed: the bytes as Latin-1 garbage.
        tofu = DifferenceFromReference(view, "XRE1032:%U%!%$%k'config.txt'$,3+$1^$;$s!#");
        for (uint32_t p : view.pixels) ink += (p & 0xFF) < 0x80;
        SDL_Event e = Key(SDLK_RETURN, view.windowId);
        SDL_PushEvent(&e);
    }, &guard);
    TTF_Quit();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(guard) << "Return did not dismiss the box";
    EXPECT_TRUE(covered) << "the box's font lacks some of the characters";
    std::printf("difference from the same text %.2f, from a changed text %.2f, from SDL's garbage %.2f\n", same,
                other, tofu);
    EXPECT_GT(ink, 200) << "hardly any text was drawn";
    EXPECT_LT(same, 0.8) << "the box's text differs from the same text rendered alone";
    EXPECT_GT(other, same + 1.0) << "a different text would have passed too";
    EXPECT_GT(tofu, same + 1.0);
}

TEST_F(MessageBoxWindow, EachWayOfDismissing) {
    struct Way {
        const char* what;
        std::function<std::vector<SDL_Event>(const MessageBoxView&)> events;
    } ways[] = {
        {"Return", [](const MessageBoxView& v) { return std::vector<SDL_Event>{Key(SDLK_RETURN, v.windowId)}; }},
        {"keypad Enter", [](const MessageBoxView& v) { return std::vector<SDL_Event>{Key(SDLK_KP_ENTER, v.windowId)}; }},
        {"Space", [](const MessageBoxView& v) { return std::vector<SDL_Event>{Key(SDLK_SPACE, v.windowId)}; }},
        {"Escape", [](const MessageBoxView& v) { return std::vector<SDL_Event>{Key(SDLK_ESCAPE, v.windowId)}; }},
        {"click on OK",
         [](const MessageBoxView& v) {
             const int x = v.buttonX + v.buttonW / 2, y = v.buttonY + v.buttonH / 2;
             return std::vector<SDL_Event>{Button(SDL_MOUSEBUTTONDOWN, v.windowId, x, y),
                                           Button(SDL_MOUSEBUTTONUP, v.windowId, x, y)};
         }},
        {"closing the window", [](const MessageBoxView& v) { return std::vector<SDL_Event>{CloseWindow(v.windowId)}; }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        bool guard = false;
        EXPECT_TRUE(RunWithGuard("短い知らせ", [&](const MessageBoxView& v) {
            for (SDL_Event e : way.events(v)) SDL_PushEvent(&e);
        }, &guard));
        EXPECT_FALSE(guard) << way.what << " did not dismiss the box";
    }
}

TEST_F(MessageBoxWindow, OtherInputLeavesItUp) {
    bool guard = false;
    EXPECT_TRUE(RunWithGuard("短い知らせ", [&](const MessageBoxView& v) {
        std::vector<SDL_Event> events = {
            Key(SDLK_a, v.windowId),
            Button(SDL_MOUSEBUTTONDOWN, v.windowId, 2, 2),  // outside OK
            Button(SDL_MOUSEBUTTONUP, v.windowId, 2, 2),
            // Pressed on OK, released off it: a change of mind.
            Button(SDL_MOUSEBUTTONDOWN, v.windowId, v.buttonX + 4, v.buttonY + 4),
            Button(SDL_MOUSEBUTTONUP, v.windowId, v.buttonX - 10, v.buttonY + 4),
            // Released on OK without a press there.
            Button(SDL_MOUSEBUTTONUP, v.windowId, v.buttonX + 4, v.buttonY + 4),
            // Another window's click on the same spot.
            Button(SDL_MOUSEBUTTONDOWN, v.windowId + 100, v.buttonX + 4, v.buttonY + 4),
            Button(SDL_MOUSEBUTTONUP, v.windowId + 100, v.buttonX + 4, v.buttonY + 4),
        };
        SDL_Event repeat = Key(SDLK_RETURN, v.windowId);
        repeat.key.repeat = 1;  // a key held from before the box opened
        events.push_back(repeat);
        for (SDL_Event& e : events) SDL_PushEvent(&e);
    }, &guard, 500));
    EXPECT_TRUE(guard) << "the box went away on input that should not dismiss it";
}

TEST_F(MessageBoxWindow, GameWindowCloseIsKeptForTheGame) {
    SDL_Window* game = SDL_CreateWindow("game", 0, 0, 64, 48, 0);
    ASSERT_NE(game, nullptr);
    const Uint32 gameId = SDL_GetWindowID(game);
    bool guard = false;
    EXPECT_TRUE(RunWithGuard("短い知らせ", [&](const MessageBoxView& v) {
        SDL_Event close = CloseWindow(gameId);
        SDL_PushEvent(&close);
        SDL_Event esc = Key(SDLK_ESCAPE, v.windowId);
        SDL_PushEvent(&esc);
    }, &guard));
    EXPECT_FALSE(guard);
    bool seen = false;
    SDL_Event e;
    // Two rounds: SDL may end one round of polling early at its own marker.
    for (int round = 0; round < 2; ++round)
        while (SDL_PollEvent(&e))
            seen = seen || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE &&
                            e.window.windowID == gameId);
    EXPECT_TRUE(seen) << "the game window's close was swallowed by the box";
    SDL_DestroyWindow(game);
}

TEST(MessageBoxLayout, WrapsSizesAndPlacesTheButtonFromTheTextAlone) {
    const MessageBoxLayout one = LayOutMessageBox("short", TenPerCharacter, 20);
    EXPECT_EQ(one.lines, std::vector<std::string>{"short"});
    EXPECT_EQ(one.width, 200 + 2 * 20) << "at least the narrowest text width";
    EXPECT_EQ(one.height, 20 + 20 + 20 + one.buttonH + 20);
    EXPECT_EQ(one.buttonX, (one.width - one.buttonW) / 2) << "OK is centred";
    EXPECT_EQ(one.buttonY + one.buttonH + 20, one.height);

    const MessageBoxLayout wide = LayOutMessageBox(std::string(100, 'w'), TenPerCharacter, 20);
    ASSERT_EQ(wide.lines.size(), 3u) << "44 characters a line";
    EXPECT_EQ(wide.width, 440 + 2 * 20);
    EXPECT_EQ(wide.height, 20 + 3 * 20 + 20 + wide.buttonH + 20);

    std::string many;
    for (int i = 0; i < 40; ++i) many += "line\n";
    const MessageBoxLayout tall = LayOutMessageBox(many, TenPerCharacter, 0);
    ASSERT_EQ(tall.lines.size(), 24u);
    EXPECT_EQ(tall.lines.back(), "line…");
    EXPECT_EQ(tall.lineHeight, 1) << "a font without a line skip still advances";
}

TEST(MessageBoxLayout, AnEmptyCaptionIsTheGamesName) {
    EXPECT_EQ(MessageBoxTitle(""), "KORVAMOSS");
    EXPECT_EQ(MessageBoxTitle("  "), "KORVAMOSS");
    EXPECT_EQ(MessageBoxTitle("エラー"), "エラー");
    EXPECT_EQ(MessageBoxTitle("a\nb\xe2\x80\xae"), "a b ");
}

TEST(MessageBoxFallback, RefusesADriverThatShowsNothing) {
    // The suite runs on the dummy driver: the box must not wait there for a
    // key nobody can press, so the caller falls back to standard error.
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    if (IsRealVideoDriver(SDL_GetCurrentVideoDriver())) GTEST_SKIP() << "run with SDL_VIDEODRIVER=dummy";
    EXPECT_FALSE(RunMessageBox("", "見えない箱"));
    SDL_Quit();
}

}  // namespace
