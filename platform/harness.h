// Controls for tests and tools that drive whole frames without a person at the
// keyboard. The game itself never calls these.
#pragma once

#include <cstdint>
#include <vector>

namespace harness {

// When on, the mouse, keys and pad come from the values set below instead of
// the window system. Turning it on (or off) clears every key and button.
// A change counts as an event would: a press and release set between two
// frames still shows as one press.
void InjectInput(bool on);
void SetMouse(int x, int y);
void SetMouseButtons(int buttons);  // bit 0 left, 1 right, 2 middle
void SetKey(int scanCode, bool down);
void SetPadButton(int button, bool down);  // PadButton
// A key as this frame already sees it, set after the frame's sample (replay
// playback decides what is held once the frame has begun).
void SetKeyNow(int scanCode, bool down);

// Pacing off: PresentFrame returns at once, so tests run as fast as they can.
void SetPacing(bool on);

// Once the platform is closed (PlatformEnd), puts the window's and the
// devices' state back as a fresh process has it: nothing a test set (the
// pacing, a start placement, a window scale, injected input) reaches the next.
// False, and nothing changed, while the platform is open.
bool ResetPlatformState();

// Blocks until every background image load has been decoded and turned into a
// texture (PendingLoads() == 0 afterwards).
void FinishLoads();

// Asks PumpMessages to report the window as closed, as a click on the close
// button would.
void RequestClose();

// The back buffer as 0xAARRGGBB pixels, 640 x 480, row by row.
std::vector<uint32_t> ReadBackBuffer();
uint32_t BackBufferPixel(int x, int y);

// Counters that tests read to check what the game asked of the sound layer.
struct SoundStats {
    int plays = 0;        // PlaySound calls that started a sound
    int lastVolume = -1;  // last level applied with SetSoundVolume
};
SoundStats SoundStatsOf(int handle);
const char* SoundPathOf(int handle);  // the path a handle was loaded from ("" if none)
// The level SDL_mixer really mixes a playing sound at (0..128, chunk volume
// times channel volume), or -1 when it is not playing.
int EffectiveVolumeOf(int handle);

// Presents counted since PlatformInit: every frame, shown or not.
int64_t PresentCount();
// Of those, the frames scaled and shown in the window: only those that
// differ from the one the window shows, or that the window needed again.
int64_t ShownCount();

}  // namespace harness
