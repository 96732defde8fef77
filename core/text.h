// Text in the 24x24 bitmap font of data/ascii.png (ASCII, 18-pixel advance)
// and data/wide.png (kana and the kanji of the game's Japanese texts, listed
// in data/wide.txt; 24-pixel advance), 28-pixel line. Text is UTF-8; a byte
// with no glyph leaves an 18-pixel gap.
#pragma once

void LoadFont();
void DrawBitmapText(const char* text, float x, float y);
// Pixel width of the widest line as DrawBitmapText lays it out.
int BitmapTextWidth(const char* text);
