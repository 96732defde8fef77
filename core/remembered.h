// What the game keeps of the player's last run besides the scores: where the
// window was and how large, and the character and mode last chosen on the
// Start page. A small text file in the player's data folder, one
// "key value..." line each, so that a player can read or delete it.
#pragma once

#include <string>

constexpr const char* REMEMBERED_PATH = "remembered.txt";

struct Remembered {
    bool hasWindow = false;
    // The inside of the window, and the window manager's frame round it.
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
    int character = 0;  // 0 Ivo, 1 Pellar
    int mode = 0;       // GameMode
};

std::string EncodeRemembered(const Remembered& remembered);
// Lines it does not know, or whose values are out of range, are skipped and
// leave their defaults: an edited or damaged file never stops the game.
Remembered DecodeRemembered(const std::string& text);

// The file as this run's paths place it; defaults when it is missing.
Remembered ReadRemembered();
// Whole and atomically; false when it could not be written (the game goes on).
bool WriteRemembered(const Remembered& remembered);
