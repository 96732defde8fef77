// Short lines over whatever scene is up, for what the player must not miss
// but need not answer: a best score or replay that could not be written, a
// screenshot saved or not. Each stays NOTICE_FRAMES frames; the newest few
// are shown, newest at the bottom.
#pragma once

constexpr int NOTICE_FRAMES = 150;
constexpr int NOTICE_LINES = 3;
constexpr int NOTICE_CAPACITY = 40;  // bytes of one line, terminator included
// Where the bottom line's text starts (bitmap font, 28-pixel lines).
constexpr int NOTICE_X = 12;
constexpr int NOTICE_BOTTOM_Y = 444;

// Plain ASCII text (the bitmap font's characters); longer text is cut.
void PostNotice(const char* text);
// Draws the notices still up and counts their frames down; once a frame,
// after the scene (and after any screenshot, which should show the game, not
// the notice about it).
void DrawNotices();
// The line at `index` from the bottom, or "" when there is none.
const char* NoticeLine(int index);
void ClearNotices();
