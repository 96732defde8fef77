// The one process-wide record every scene shares. A scene changes the current
// scene by storing a new SceneId here; the change takes effect at the next
// dispatch. The game in play (board, player, generator, mode, character) is
// not here but in the GameState `game` points to: the rules are given that
// state and never read this record.
#pragma once

#include <cstdint>
#include <string>

enum SceneId : int { SCENE_LOADING = 0, SCENE_TITLE = 1, SCENE_PLAY = 2, SCENE_GAMEOVER = 3 };

class CLoading;
class PlayView;
class CTitle;
class CGameover;
struct GameState;

struct GameGlobals {
    int scene = SCENE_LOADING;
    bool quitRequested = false;       // the loop ends after the current frame
    int exitCode = 0;                 // what main returns once the loop has ended
    int32_t frameCount = 0;           // update dispatches since start-up
    std::string playerName;           // validated name from config.txt
    int bgmVolume = 100;              // percent, last applied
    int seVolume = 100;               // percent, last applied
    std::string productCode;          // "qz41": agent name of our HTTP requests

    // The game's state and the scene objects: created once, alive until the
    // process ends.
    GameState* game = nullptr;
    CLoading* loading = nullptr;
    PlayView* playView = nullptr;
    CTitle* title = nullptr;
    CGameover* gameover = nullptr;
};

extern GameGlobals globals;
