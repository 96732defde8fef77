// Text in the 24x24 bitmap font of data/ascii.png: 18-pixel advance, 28-pixel line.
#pragma once

void LoadFont();
void DrawBitmapText(const char* text, float x, float y);
