// Layout of vkp17.cfg, the launcher's settings file: reading it (the game) and
// writing it (the launcher's stand-in, tools/korva-settings).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Only this many leading bytes of the file are looked at.
constexpr size_t kLauncherReadBytes = 256;
// Offsets 8..114 are scrambled; the writer produces exactly this many bytes.
constexpr size_t kScrambledFirst = 8;
constexpr size_t kScrambledLast = 114;
constexpr size_t kLauncherFileBytes = kScrambledLast + 1;

constexpr size_t kMusicVolumeOffset = 19;
constexpr size_t kEffectVolumeOffset = 20;
constexpr size_t kLinkRequestedOffset = 22;
constexpr size_t kVerifierOffset = 32;
constexpr size_t kVerifierBytes = 16;

struct LauncherSettings {
    int musicVolume;        // percent, 0..100 after clamping
    int effectVolume;       // percent, 0..100 after clamping
    int linkRequested;      // 1 asks for the Twitter link; anything else does not
    char verifier[kVerifierBytes + 1];  // always terminated
};

// Reads the settings out of the file's bytes. A short file reads as if padded
// with zero bytes; bytes past the first 256 are ignored.
LauncherSettings ParseLauncherSettings(const uint8_t* file, size_t size);

// The file as the launcher writes it. Volumes are stored as given (0..255);
// a verifier longer than 16 characters is cut to 16.
std::array<uint8_t, kLauncherFileBytes> BuildLauncherSettingsFile(int musicVolume, int effectVolume,
                                                                   int linkRequested,
                                                                   std::string_view verifier);
