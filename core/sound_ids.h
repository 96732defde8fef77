// The music tracks and sound effects by number: what the rules name in their
// cues and the front end plays.
#pragma once

enum BgmTrack : int { BGM_TITLE = 0, BGM_MAIN = 1 };
enum SoundEffect : int {
    SE_OK = 0, SE_CANCEL = 1, SE_CLICK = 2, SE_BU = 3, SE_END = 4, SE_BOMB1 = 5, SE_BOMB2 = 6,
};
