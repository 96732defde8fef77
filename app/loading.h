// The first scene: fades the loading background in, runs the one-time set-up,
// waits for the background image loads, fades out and hands over to the
// title. Afterwards it only turns the spinner whenever a load is pending.
#pragma once

#include <cstdint>

#include "core/scene.h"

constexpr int32_t LOADING_FADE_FRAMES = 32;  // fade-in, then set-up; fade-out length
constexpr float SPINNER_X = 576.0f;
constexpr float SPINNER_Y = 416.0f;

class CLoading;

// Runs in every frame in which the scene is Loading or a load is pending.
void UpdateLoading(CLoading* loading);
// Runs in every frame, after the current scene has drawn.
void DrawLoading(const CLoading* loading);
class CLoading : public CScene {
public:
    CLoading();  // starts the backdrop and the spinner loading
    ~CLoading() override;

    void Update() override { UpdateLoading(this); }
    // Over every scene: the fades, and the spinner while a load is pending.
    void Draw() const override { DrawLoading(this); }

    int backdropImage;
    int spinnerImage;
    int32_t ticks;        // UpdateLoading calls so far
    int32_t loadsDoneAt;  // ticks when no load was pending any more; 0 until then
    int32_t startMode = 0;  // GameMode the title starts in: the one last chosen
};

// The one-time set-up: seeds the board, creates the other five scene objects,
// takes the character and mode last chosen (remembered.txt), loads the
// sounds, reads config.txt, the launcher settings and save.dat.
// False when config.txt ends the run (the rest is not set up).
bool SetUpGame(CLoading& loading);

// Spinner angle in radians for a tick count: 6 degrees counter-clockwise a tick.
float SpinnerAngle(int32_t ticks);
