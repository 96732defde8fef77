// P saves the frame just drawn as ss/NNN.png in the player's data folder
// (ScreenshotFolder()).
#pragma once

#include <string>
#include <vector>

void SaveScreenshot();
// The number the next screenshot takes, given the names found in ss/.
int NextScreenshotNumber(const std::vector<std::string>& names);
// Bare names of the regular entries of folder whose names end in suffix.
std::vector<std::string> ListFiles(const char* folder, const char* suffix);
