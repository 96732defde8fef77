// What a frame of play asks the player to hear, left in the game state for
// the front end to act on once the frame is over. The rules play nothing
// themselves, so a re-play with no sound runs exactly the game's code.
#pragma once

#include <cstdint>

enum CueKind : uint8_t {
    CUE_EFFECT = 0,      // a sound effect (SoundEffect)
    CUE_MUSIC = 1,       // a music track starts (BgmTrack)
    CUE_STOP_MUSIC = 2,  // all music stops
};

struct Cue {
    uint8_t kind;  // CueKind
    uint8_t id;    // the effect or track; 0 for CUE_STOP_MUSIC
};

// The cues of one frame, in the order the rules gave them. A frame gives at
// most eight (Escape's two, a miss, the special move, a removal sound, the
// last seconds' tick and the end phase's two); the room is twice that, and
// a cue past it is dropped rather than written out of bounds.
struct PlayCues {
    static constexpr int CAPACITY = 16;
    Cue list[CAPACITY] = {};
    int count = 0;

    void Clear() { count = 0; }
    void Add(CueKind kind, int id) {
        if (count < CAPACITY) list[count++] = Cue{kind, static_cast<uint8_t>(id)};
    }
};
