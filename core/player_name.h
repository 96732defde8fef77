// What a player name may be, the one rule the game, its settings and the
// server all apply: 1 to 8 ASCII letters or digits. Header-only, so the
// server takes it as it is.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t PLAYER_NAME_MAX = 8;

inline bool IsPlayerNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool IsPlayerName(std::string_view name) {
    if (name.empty() || name.size() > PLAYER_NAME_MAX) return false;
    for (char c : name) {
        if (!IsPlayerNameCharacter(c)) return false;
    }
    return true;
}
