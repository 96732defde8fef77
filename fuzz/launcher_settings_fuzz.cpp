// vkp17.cfg of any length and content: the volumes stay within 0-100, the
// verifier is always terminated within 16 characters, and nothing past the
// first 256 bytes has any effect.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/launcher_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const LauncherSettings s = ParseLauncherSettings(data, size);
    if (s.musicVolume < 0 || s.musicVolume > 100) std::abort();
    if (s.effectVolume < 0 || s.effectVolume > 100) std::abort();
    if (s.linkRequested < 0 || s.linkRequested > 255) std::abort();
    if (s.verifier[kVerifierBytes] != '\0' || std::strlen(s.verifier) > kVerifierBytes) std::abort();

    if (size > kLauncherReadBytes) {
        const LauncherSettings head = ParseLauncherSettings(data, kLauncherReadBytes);
        if (head.musicVolume != s.musicVolume || head.effectVolume != s.effectVolume ||
            head.linkRequested != s.linkRequested || std::strcmp(head.verifier, s.verifier) != 0) {
            std::abort();
        }
    }

    // What the writer makes of these values reads back the same.
    const auto file = BuildLauncherSettingsFile(s.musicVolume, s.effectVolume, s.linkRequested, s.verifier);
    const LauncherSettings again = ParseLauncherSettings(file.data(), file.size());
    if (again.musicVolume != s.musicVolume || again.effectVolume != s.effectVolume ||
        again.linkRequested != s.linkRequested || std::strcmp(again.verifier, s.verifier) != 0) {
        std::abort();
    }
    return 0;
}
