// Screenshots are numbered after the highest number already in ss/. Numbers
// are read as the run of digits right before ".png", whatever its length, so
// the count goes on past 999 instead of overwriting ss/1000.png forever.
#include "app/screenshot.h"

#include <cstdio>
#include <cstring>

#include "core/notice.h"
#include "core/paths.h"
#include "platform/folders.h"
#include "platform/platform.h"

std::vector<std::string> ListFiles(const char* folder, const char* suffix) {
    std::vector<std::string> names;
    const size_t suffixLength = std::strlen(suffix);
    for (std::string& name : FolderEntries(folder)) {
        if (name.size() >= suffixLength && name.compare(name.size() - suffixLength, suffixLength, suffix) == 0)
            names.push_back(std::move(name));
    }
    return names;
}

int NextScreenshotNumber(const std::vector<std::string>& names) {
    long long highest = 0;
    for (const std::string& name : names) {
        size_t dot = name.find(".png");
        if (dot == std::string::npos || dot + 4 != name.size()) continue;
        size_t start = dot;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        if (start == dot || dot - start > 9) continue;  // no digits, or beyond any count we reach
        long long n = std::stoll(name.substr(start, dot - start));
        if (n > highest) highest = n;
    }
    return int(highest + 1);
}

bool SaveScreenshot() {
    const std::string folder = ScreenshotFolder();
    if (folder.empty()) {
        PostNotice("Screenshot not saved");
        return false;
    }
    // Installed, ss/ sits in the player's private data folder.
    if (CurrentGamePaths().installed) EnsurePlayerDataFolder();
    MakeFolder(folder, CurrentGamePaths().installed ? 0700 : 0755);
    const int number = NextScreenshotNumber(ListFiles(folder.c_str(), ".png"));
    // Room for any int, so the notice below can always hold the whole name.
    char name[16];
    std::snprintf(name, sizeof name, "%03d.png", number);
    // Said both ways: a silent failure looks like a saved picture.
    if (SaveScreenPng(0, 0, 640, 480, (folder + "/" + name).c_str()) != 0) {
        PostNotice("Screenshot not saved");
        return false;
    }
    char saved[NOTICE_CAPACITY];
    std::snprintf(saved, sizeof saved, "ss/%s saved", name);
    PostNotice(saved);
    return true;
}
