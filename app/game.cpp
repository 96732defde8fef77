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
#include "front/leave_question.h"
#include "front/title.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/translate.h"
#include "core/notice.h"
#include "core/text.h"
#include "core/paths.h"
#include "core/remembered.h"
#include "play/board.h"
#include "play/frame.h"
#include "play/player.h"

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
        if (globals.player) globals.player->ApplyKeys();
        break;
    case SCENE_GAMEOVER:
        if (globals.gameover) globals.gameover->ApplyKeys();
        break;
    default:
        break;
    }
}

}  // namespace

void UpdateScene() {
    SampleInput();
    // The question before a game that has scored is thrown away takes the
    // frame's keys first; while it is open the game stands still.
    if (globals.scene == SCENE_PLAY && PendingLoads() == 0 && !PlaybackActive() && UpdateLeaveQuestion()) {
        globals.frameCount += 1;
        return;
    }
    if (!leaveQuestion.leaving) ApplyKeys();
    RecordBeforeUpdate();
    if (globals.scene == SCENE_LOADING || PendingLoads() > 0) {
        if (globals.loading) UpdateLoading(globals.loading);
    } else {
        switch (globals.scene) {
        case SCENE_TITLE:
            if (globals.title) globals.title->Update();
            break;
        case SCENE_PLAY:
            if (globals.block) globals.block->Tick();
            if (globals.player) globals.player->Update();
            break;
        case SCENE_GAMEOVER:
            if (globals.gameover) globals.gameover->Update();
            break;
        default:
            break;
        }
    }
    RecordAfterUpdate();
    FinishLeaveQuestion();
    globals.frameCount += 1;
}

void DrawScene() {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    switch (globals.scene) {
    case SCENE_PLAY:
        if (globals.block) globals.block->Draw();
        if (globals.player) globals.player->Draw();
        if (globals.frame) globals.frame->Draw();
        DrawLeaveQuestion();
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
    if (PlaybackActive() && globals.scene != SCENE_LOADING) DrawReplayMark();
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
    // First, before any other thread runs and before any text is chosen
    // (the player's first config.txt is copied in their language).
    StartTranslations();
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
    Remembered remembered = ReadRemembered();
    if (remembered.hasWindow) {
        SetStartPlacement({remembered.windowX, remembered.windowY, remembered.windowWidth, remembered.windowHeight});
    }
    if (StartUp() == -1) return -1;
    while (RunFrame()) {
    }
    // Kept for the next start: the window as the player left it, and the
    // character and mode the Start page should offer first.
    WindowPlacement placement;
    if (GetWindowPlacement(&placement)) {
        remembered.hasWindow = true;
        remembered.windowX = placement.x;
        remembered.windowY = placement.y;
        remembered.windowWidth = placement.width;
        remembered.windowHeight = placement.height;
    }
    remembered.character = globals.character == 1 ? 1 : 0;
    remembered.mode = globals.mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD;
    if (!PlaybackActive()) WriteRemembered(remembered);
    ShutDown();
    return 0;
}
