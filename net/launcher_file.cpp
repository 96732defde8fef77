/*
 * Reads and writes the launcher settings file. The parser copies the head of the file into a
 * zeroed buffer and unscrambles a fixed byte range. It then takes two volumes capped at 100, a
 * link byte and a zero-terminated verifier. The builder puts the same fields at the same offsets
 * and scrambles the same range, undoing each step the parser takes.
 */
#include "net/launcher_file.h"

#include <algorithm>
#include <cstring>

#include "net/scramble.h"

LauncherSettings ParseLauncherSettings(const uint8_t* file, size_t size) {
    uint8_t buffer[kLauncherReadBytes] = {};
    // Bytes past kLauncherReadBytes are never copied and so cannot change the result; a null file
    // leaves the buffer all zero.
    if (file != nullptr) std::memcpy(buffer, file, std::min(size, kLauncherReadBytes));
    // Missing bytes of a short file are zero before unscrambling, like the rest.
    for (size_t p = kScrambledFirst; p <= kScrambledLast; ++p) buffer[p] = UnscrambleSettingsByte(buffer[p], p);

    LauncherSettings settings{};
    // Stored values above 100 read as 100: a stored 250 gives a volume of 100.
    settings.musicVolume = std::min<int>(buffer[kMusicVolumeOffset], 100);
    settings.effectVolume = std::min<int>(buffer[kEffectVolumeOffset], 100);
    settings.linkRequested = buffer[kLinkRequestedOffset];
    std::memcpy(settings.verifier, buffer + kVerifierOffset, kVerifierBytes);
    // The verifier keeps one byte beyond kVerifierBytes, so it ends even when every stored byte is
    // nonzero.
    settings.verifier[kVerifierBytes] = '\0';
    return settings;
}

std::array<uint8_t, kLauncherFileBytes> BuildLauncherSettingsFile(int musicVolume, int effectVolume,
                                                                   int linkRequested,
                                                                   std::string_view verifier) {
    std::array<uint8_t, kLauncherFileBytes> file{};
    // The first eight bytes are never read by the game; they name the file.
    std::memcpy(file.data(), "KVMSVKP1", kScrambledFirst);
    // Only the low byte of each value is stored.
    file[kMusicVolumeOffset] = static_cast<uint8_t>(musicVolume);
    file[kEffectVolumeOffset] = static_cast<uint8_t>(effectVolume);
    file[kLinkRequestedOffset] = static_cast<uint8_t>(linkRequested);
    // A verifier longer than kVerifierBytes is cut; a shorter one leaves zero bytes after it.
    std::memcpy(file.data() + kVerifierOffset, verifier.data(), std::min(verifier.size(), kVerifierBytes));
    for (size_t p = kScrambledFirst; p <= kScrambledLast; ++p) file[p] = ScrambleSettingsByte(file[p], p);
    return file;
}
