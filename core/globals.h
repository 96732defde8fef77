// The one process-wide record every scene shares. A scene changes the current
// scene by storing a new SceneId here; the change takes effect at the next
// dispatch.
#pragma once

#include <cstdint>
#include <string>

enum SceneId : int { SCENE_LOADING = 0, SCENE_TITLE = 1, SCENE_PLAY = 2, SCENE_GAMEOVER = 3 };
enum GameMode : int { MODE_STANDARD = 0, MODE_RESPECT = 1 };

class CLoading;
class CFrame;
class CBlock;
class CPlayer;
class CTitle;
class CGameover;

struct GameGlobals {
    int scene = SCENE_LOADING;
    int mode = MODE_STANDARD;         // GameMode
    int character = 0;                // 0 Ivo, 1 Pellar
    bool quitRequested = false;       // the loop ends after the current frame
    int32_t frameCount = 0;           // update dispatches since start-up
    std::string playerName;           // validated name from config.txt
    int bgmVolume = 100;              // percent, last applied
    int seVolume = 100;               // percent, last applied
    std::string productCode;          // "qz41": agent name of our HTTP requests
    uint32_t randomState[4] = {123456789u, 362436069u, 521288629u, 88675123u};

    // The six scene objects: created once, alive until the process ends.
    CLoading* loading = nullptr;
    CFrame* frame = nullptr;
    CBlock* block = nullptr;
    CPlayer* player = nullptr;
    CTitle* title = nullptr;
    CGameover* gameover = nullptr;
};

extern GameGlobals globals;
