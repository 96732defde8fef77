// The byte scrambling of the two small files the launcher leaves for the game
// (vkp17.cfg and oauth.cfg). Not encryption: it only keeps the values from
// being read or edited at a glance. The launcher's writer (tools/korva-settings)
// uses the same constants.
#pragma once

#include <cstddef>
#include <cstdint>

// vkp17.cfg: mask and additive constant.
constexpr uint8_t kSettingsMask = 0x5A;
constexpr uint8_t kSettingsAdd = 0x2D;
// oauth.cfg: the one constant of the credential file.
constexpr uint8_t kCredentialKey = 0xA7;

// vkp17.cfg byte at file offset p: plain = (stored ^ M) + (p + A).
inline uint8_t UnscrambleSettingsByte(uint8_t stored, size_t offset) {
    return static_cast<uint8_t>((stored ^ kSettingsMask) + ((offset + kSettingsAdd) & 0xFF));
}
inline uint8_t ScrambleSettingsByte(uint8_t plain, size_t offset) {
    return static_cast<uint8_t>(static_cast<uint8_t>(plain - ((offset + kSettingsAdd) & 0xFF)) ^ kSettingsMask);
}

// oauth.cfg byte at record position i: stored = (plain + (i + K)) ^ K.
inline uint8_t ScrambleCredentialByte(uint8_t plain, size_t position) {
    return static_cast<uint8_t>(static_cast<uint8_t>(plain + ((position + kCredentialKey) & 0xFF)) ^
                                kCredentialKey);
}
inline uint8_t UnscrambleCredentialByte(uint8_t stored, size_t position) {
    return static_cast<uint8_t>((stored ^ kCredentialKey) - ((position + kCredentialKey) & 0xFF));
}
