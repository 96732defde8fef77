// P saves the frame just drawn as ss/NNN.png in the player's data folder
// (ScreenshotFolder()), and a notice says so, or says that it could not.
#pragma once

#include <string>
#include <vector>

// True when saved; either way a notice says what became of it.
bool SaveScreenshot();
// The number the next screenshot takes, given the names found in ss/.
int NextScreenshotNumber(const std::vector<std::string>& names);
// Bare names of the regular entries of folder whose names end in suffix.
std::vector<std::string> ListFiles(const char* folder, const char* suffix);
