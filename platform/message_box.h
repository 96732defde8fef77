// Our own message box, and telling the player when there is no display at all.
//
// SDL's built-in box on X11 draws with core X fonts in the C locale, which
// turns every Japanese message into garbage. This box is a second SDL window
// that draws its text with SDL2_ttf in a font fontconfig finds to cover every
// character. Nothing outside platform/ includes this file; the game reaches the
// box through ShowMessageBox (platform/seams.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// X11, Wayland and Windows put a window in front of the player; offscreen and
// dummy do not.
bool IsRealVideoDriver(const char* name);

// Starts SDL's video and events. Unless a driver was asked for by name
// (SDL_VIDEODRIVER), only X11 or Wayland will do, in SDL's own order: left to
// itself SDL falls back to a driver that draws nowhere. False with SDL's
// reason when none could be opened.
bool InitRealVideo(std::string* reason);

// "no display" and SDL's reason on standard error, and as a desktop
// notification when notify-send is there to carry it.
void ReportNoDisplay(const std::string& reason);

// Runs notify-send (found on PATH, no shell) and waits for it a moment. False
// when it could not be run or did not succeed.
bool NotifyDesktop(const std::string& summary, const std::string& body);

// Splits text into lines no wider than `width` as `measure` reports it. Breaks
// at spaces, between CJK characters (never before closing punctuation or
// after an opening bracket), at '\n', and inside a run that would not fit on
// a line of its own.
std::vector<std::string> WrapText(const std::string& text, int width,
                                  const std::function<int(const std::string&)>& measure);

// Replaces bytes that are not UTF-8 with '?', and control characters other
// than '\n' (C0, DEL, C1) and the bidirectional marks with spaces, so that
// any text can be measured and drawn and shows as what it says. Every path a
// message takes (our box, SDL's, standard error) shows it cleaned.
std::string CleanText(const std::string& text);

// The text's code points; bytes that are not UTF-8 count as '?'.
std::vector<int32_t> Utf8CodePoints(const std::string& text);

// A font file (and face index within it) covering every character of text,
// or an empty path when fontconfig knows none.
struct FontChoice {
    std::string path;
    int index = 0;
};
FontChoice FindFontCovering(const std::string& text);

// The title the box's window gets: the caption on one line, or "KORVAMOSS"
// when the caption is empty.
std::string MessageBoxTitle(const std::string& caption);

// Where everything in the box goes, from the text alone: `measure` gives a
// line's width in pixels and lineSkip the distance between lines.
struct MessageBoxLayout {
    std::vector<std::string> lines;  // wrapped, at most 24 (the last then ends in "…")
    int width = 0, height = 0;
    int lineHeight = 1;
    int textX = 0, textY = 0;
    int buttonX = 0, buttonY = 0, buttonW = 0, buttonH = 0;
};
MessageBoxLayout LayOutMessageBox(const std::string& body, const std::function<int(const std::string&)>& measure,
                                  int lineSkip);

// What a test sees of the box once it is drawn: its pixels as 0xAARRGGBB,
// where the first line of text starts, and the OK button.
struct MessageBoxView {
    uint32_t windowId = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    int textX = 0, textY = 0;  // top-left of the first line's rendered surface
    int buttonX = 0, buttonY = 0, buttonW = 0, buttonH = 0;
    std::string fontPath;
    int fontIndex = 0;
    int fontSize = 0;
    uint32_t background = 0;
};
// Colours the text is drawn in, for tests that render a reference.
constexpr uint32_t kMessageBoxInk = 0xFF202020;

// Shows the box and returns once it is dismissed: Return, Space or Escape,
// a click on OK, or closing its window. False when it could not be shown
// (no real display, no font, no window). `shown`, for tests, runs once after
// the first drawing; it may push events to dismiss the box. `anyDriver`
// lets tests run it on the dummy driver.
bool RunMessageBox(const std::string& caption, const std::string& text,
                   const std::function<void(const MessageBoxView&)>& shown = {}, bool anyDriver = false);
