/*
 * Reads vkp17.cfg from the player's data folder and applies it: both volumes always, and the
 * Twitter link set-up only when the file asks for it.
 */
#include "net/launcher_settings.h"

#include <cstring>
#include <string>

#include "core/globals.h"
#include "net/launcher_file.h"
#include "net/twitter_link.h"
#include "core/assets.h"
#include "core/paths.h"

namespace {
const char kLauncherName[] = "vkp17.cfg";
}

bool ReadLauncherSettings() {
    const std::string path = PlayerDataFile(kLauncherName);
    if (!AssetExists(path.c_str())) return false;
    // A read error leaves the buffer zero, which is then applied like content.
    uint8_t buffer[kLauncherReadBytes] = {};
    ReadAssetInto(path.c_str(), buffer, sizeof buffer);
    LauncherSettings launcher = ParseLauncherSettings(buffer, sizeof buffer);

    SetBgmVolume(launcher.musicVolume);
    SetSoundEffectVolume(launcher.effectVolume);
    // An empty verifier would give nothing to exchange, so the link is not tried.
    if (launcher.linkRequested == 1 && launcher.verifier[0] != '\0') {
        if (SetUpTwitterLink(launcher.verifier)) globals.quitRequested = true;
    }
    // Zeroes this copy of the verifier; SetUpTwitterLink has already copied it into twitterLink.
    std::memset(launcher.verifier, 0, sizeof launcher.verifier);
    return true;
}
