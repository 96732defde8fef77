// The sound and picture calls the rules made before they left their cues in
// the game state: each sound is written down in the order it was asked for,
// so the kept replays' sounds can be compared with the cues the rules leave.
#include "tests/cues/cue_log.h"

#include "core/assets.h"
#include "platform/platform.h"

std::vector<std::string> heardSounds;

void FreeImage(int) {}
int LoadImageAsync(const char*) { return -1; }
int LoadImageTilesAsync(const char*, int count, int, int, int, int, int* handles) {
    for (int k = 0; k < count; ++k) handles[k] = -1;
    return -1;
}
void PlayBgm(int track) { heardSounds.push_back("music " + std::to_string(track)); }
void StopAllBgm() { heardSounds.push_back("stop music"); }
void PlaySoundEffect(int effect) { heardSounds.push_back("effect " + std::to_string(effect)); }
