// What the rules ask of the platform, answered without one: no pictures, no
// sound, no files. Input comes from the re-play driver (SetNullEscape and the
// input record it fills), never from a device.
#include "rules/null_platform.h"

#include "front/title.h"
#include "platform/platform.h"
#include "core/assets.h"
#include "play/savedata.h"

namespace {
bool escapeDown = false;
}

void SetNullEscape(bool down) { escapeDown = down; }

// No devices to look at: the driver fills the input record itself.
void SampleDevices() {}
int IsKeyDown(int scanCode) { return scanCode == KEY_ESCAPE && escapeDown ? 1 : 0; }
int GetMouseButtons() { return 0; }
int IsPadButtonDown(int) { return 0; }
int PadCount() { return 0; }
void GetMousePosition(int* x, int* y) {
    if (x) *x = 0;
    if (y) *y = 0;
}
bool TakePressPosition(int*, int*) { return false; }
void FreeImage(int) {}
int LoadImageAsync(const char*) { return -1; }
int LoadImageTilesAsync(const char*, int count, int, int, int, int, int* handles) {
    for (int k = 0; k < count; ++k) handles[k] = -1;
    return -1;
}
void PlayBgm(int) {}
void StopAllBgm() {}
void PlaySoundEffect(int) {}
// The re-play's best scores are nobody's: nothing is saved.
bool WriteSaveData() { return true; }
// There is no title to go back to; the driver sees the scene change. Its
// destructor is here for the class's type information, which the sanitizers'
// checks on player.cpp ask for.
void CTitle::Reset() {}
CTitle::~CTitle() {}
