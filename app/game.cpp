// The frame loop and its two dispatchers. Every frame: sample the mouse,
// update the current scene (or the loading scene while images are still
// arriving), draw it, take a screenshot on a fresh press of P, present.
#include "app/game.h"

#include <cstdio>
#include <string>

#include "app/config.h"
#include "core/globals.h"
#include "app/loading.h"
#include "app/options.h"
#include "app/recording.h"
#include "app/screenshot.h"
#include "front/gameover.h"
#include "front/title.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "core/notice.h"
#include "core/text.h"
#include "core/paths.h"
#include "play/frame.h"
#include "play/game_state.h"
#include "play/savedata.h"

namespace {
bool screenshotKeyWasDown = false;
}

int StartUp() {
    StartScriptEngine();
    globals.productCode = "qz41";
    SetWindowed(true);
    SetLogOutput(false);
    SetWindowStyle(9);
    SetWindowTitle("KORVAMOSS");
    SetWindowIcon(101);
    SetScreenMode(640, 480, 32, 60);
    if (PlatformInit() == -1) return -1;
    // Assets are plain files in data/, so there is no archive key to set.
    UseArchives(true);
    SetArchiveExtension("dat");
    SetArchiveKey("");
    SetDrawTarget(DrawTarget::BackBuffer);
    SetDrawFilter(DrawFilter::Bilinear);
    SeedRandom(int(CalendarTimeSeconds()));
    globals.scene = SCENE_LOADING;
    globals.frameCount = 0;
    screenshotKeyWasDown = false;
    ClearNotices();
    if (!globals.loading) globals.loading = new CLoading();
    LoadFont();
    return 0;
}

namespace {

// Keys and pad aim the frame's input record at the current scene's key
// cursor, before anything reads the record (the rules, the recorder).
void ApplyKeys() {
    if (globals.scene == SCENE_LOADING || PendingLoads() > 0) return;
    switch (globals.scene) {
    case SCENE_TITLE:
        if (globals.title) globals.title->ApplyKeys();
        break;
    case SCENE_PLAY:
        if (globals.game) globals.game->player.ApplyKeys();
        break;
    case SCENE_GAMEOVER:
        if (globals.gameover) globals.gameover->ApplyKeys();
        break;
    default:
        break;
    }
}

}  // namespace

// The frame's input record as the rules read it, from the devices' record
// (already aimed at the key cursor).
void ReadPlayInput(PlayInput& out) {
    out.mouseX = input.mouseX;
    out.mouseY = input.mouseY;
    out.leftPressed = MousePressed(MOUSE_LEFT);
    out.rightPressed = MousePressed(MOUSE_RIGHT);
    out.escapeDown = IsKeyDown(KEY_ESCAPE) != 0;
    out.keyCursor = input.keyCursor;
}

// What the end of a frame of play means for the rest of the game: the rules
// only say it; saving and changing scenes happen here.
void ApplyPlayStep(GameState& game, PlayStep step) {
    switch (step) {
    case PlayStep::GameOver:
        WriteSaveData(game.player.bestScore);
        globals.scene = SCENE_GAMEOVER;
        break;
    case PlayStep::BackToTitle:
        if (globals.title) globals.title->Reset();
        globals.scene = SCENE_TITLE;
        break;
    case PlayStep::Playing:
        break;
    }
}

void RunPlayFrame(GameState& game) { ApplyPlayStep(game, PlayFrame(game)); }

void UpdateScene() {
    SampleInput();
    ApplyKeys();
    if (globals.game) ReadPlayInput(globals.game->input);
    RecordBeforeUpdate();
    if (globals.scene == SCENE_LOADING || PendingLoads() > 0) {
        if (globals.loading) UpdateLoading(globals.loading);
    } else {
        switch (globals.scene) {
        case SCENE_TITLE:
            if (globals.title) globals.title->Update();
            break;
        case SCENE_PLAY:
            if (globals.game) RunPlayFrame(*globals.game);
            break;
        case SCENE_GAMEOVER:
            if (globals.gameover) globals.gameover->Update();
            break;
        default:
            break;
        }
    }
    RecordAfterUpdate();
    globals.frameCount += 1;
}

void DrawScene() {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    switch (globals.scene) {
    case SCENE_PLAY:
        if (globals.game) {
            globals.game->block.Draw();
            globals.game->player.Draw(*globals.game);
            if (globals.frame) globals.frame->Draw(*globals.game);
        }
        break;
    case SCENE_TITLE:
        if (globals.title) globals.title->Draw();
        break;
    case SCENE_GAMEOVER:
        if (globals.gameover) globals.gameover->Draw();
        break;
    default:
        break;
    }
    if (globals.loading) DrawLoading(globals.loading);
}

bool RunFrame() {
    UpdateScene();
    DrawScene();
    bool down = IsKeyDown(KEY_P) != 0;
    if (down && !screenshotKeyWasDown) SaveScreenshot();
    screenshotKeyWasDown = down;
    DrawNotices();
    PresentFrame();
    if (globals.quitRequested) return false;
    if (PumpMessages() == -1) return false;
    return true;
}

void ShutDown() {
    PlatformEnd();
    StopScriptEngine();
}

int RunGame(int argc, char** argv) {
    std::string out, err;
    const GameOptions options = ReadGameOptions(argc, argv, out, err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    if (options.stop) return options.status;
    if (options.watch) {
        std::string why;
        if (!LoadPlayback(options.replay, why)) {
            std::fprintf(stderr, "korvamoss: %s\n", why.c_str());
            return 1;
        }
    }
    // Chosen here rather than in StartUp(): the tests start the game in
    // scratch folders and stay in working-folder mode whatever they hold.
    if (!UseGamePaths(ResolveGamePaths(ReadPathEnvironment()))) return -1;
    if (StartUp() == -1) return -1;
    while (RunFrame()) {
    }
    ShutDown();
    return 0;
}
