// A player for the headless rules: plays one whole game through the same
// Tick/Update frames the re-play runs, choosing clicks that clear pieces (and
// now and then one that does not), and records it as the game does: the
// recorder hooked to the presses the rules act on.
// Gives the verifier tests and benchmark real games without a window.
#pragma once

#include <cstdint>
#include <vector>

struct HeadlessGame {
    std::vector<unsigned char> replay;
    int32_t score = 0;
    int frames = 0;       // Play frames, start to game over
    int clicks = 0;
};

// seed picks the deal and the player's choices; every `clickEvery` play frames
// the player clicks. Plays on a game state of its own.
// With a ticket (its 113 bytes), the game is dealt from the ticket's words
// and recorded as a ranked game (format 2, signature left empty).
// How the player's hand moves between clicks: Fixed clicks wherever it
// likes every clickEvery frames; Mouse waits, besides, the time Fitts' law
// gives an ordinary hand (the published means: twice what the press rules
// allow); Keys walks the key cursor there with the game's own key repeat.
enum class BotPace { Fixed, Mouse, Keys };
HeadlessGame PlayHeadless(uint32_t seed, int mode, int character, int clickEvery = 12,
                          const uint8_t* ticket = nullptr, BotPace pace = BotPace::Fixed);

// An 18-byte score record as the game builds it.
std::vector<unsigned char> ScoreRecordBytes(const char* name, int32_t score, uint32_t frameCount,
                                            int character, int mode);
