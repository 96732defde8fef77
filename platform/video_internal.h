// What the window (platform/window.cpp) and the drawing (platform/draw.cpp)
// share; nothing outside platform/ includes it.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace video {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;

extern SDL_Window* window;
extern SDL_Renderer* renderer;
extern SDL_Texture* backBuffer;  // 640x480 render target every draw lands on

void ImagesStart();   // starts the background decoder (PlatformInit)
void ImagesEnd();     // stops it and frees every picture (PlatformEnd)
void CollectLoads();  // turns finished decodes into textures; game thread only

// What has been drawn into the back buffer since the last StartFrameSignature:
// every draw mixes in what decides its pixels (picture and its generation,
// rectangles, colour, blending, filter). The game clears the whole screen
// each frame, so two frames with one signature hold the same pixels, and
// the second need not be scaled and shown again.
uint64_t FrameSignature();
void StartFrameSignature();

// Carries out the draws recorded so far (before the back buffer is read).
void DrawPending();
// At the end of a frame: carries out its draws unless the back buffer already
// holds a frame with the same signature; true when it drew. Gives the
// frame's signature.
bool FinishFrame(uint64_t* signature);
// The back buffer's content is no longer known (a render target reset).
void ForgetBackBuffer();

}  // namespace video
