// What the rules ask of the platform, answered without one: no pictures and
// no sound. Input never comes from here: a re-play fills its own state's
// input record. Nothing here keeps state, so re-plays on several threads
// share nothing through it.
#include "rules/null_platform.h"

#include "core/assets.h"
#include "platform/platform.h"

void FreeImage(int) {}
int LoadImageAsync(const char*) { return -1; }
int LoadImageTilesAsync(const char*, int count, int, int, int, int, int* handles) {
    for (int k = 0; k < count; ++k) handles[k] = -1;
    return -1;
}
void PlayBgm(int) {}
void StopAllBgm() {}
void PlaySoundEffect(int) {}
