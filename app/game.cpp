// The frame loop and its one scene dispatch. Every frame: sample the mouse,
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
    SetWindowTitle("KORVAMOSS");
    SetScreenMode(640, 480, 32, 60);
    if (PlatformInit() == -1) return -1;
    SetDrawTarget(DrawTarget::BackBuffer);
    SetDrawFilter(DrawFilter::Bilinear);
    SeedRandom(int(CalendarTimeSeconds()));
    globals.scene = SCENE_LOADING;
    globals.frameCount = 0;
    globals.exitCode = 0;
    screenshotKeyWasDown = false;
    ClearNotices();
    if (!globals.loading) globals.loading = new CLoading();
    LoadFont();
    return 0;
}

namespace {

// The play scene: the game's state and the score frame around it.
class CPlayScene final : public CScene {
public:
    void ApplyKeys() override {
        if (globals.game) globals.game->player.ApplyKeys();
    }
    void Update() override {
        if (globals.game) RunPlayFrame(*globals.game);
    }
    void Draw() const override {
        if (!globals.game) return;
        globals.game->block.Draw();
        globals.game->player.Draw(*globals.game);
        if (globals.frame) globals.frame->Draw(*globals.game);
    }
};

CPlayScene playScene;

CScene* SceneOf(int scene) {
    switch (scene) {
    case SCENE_LOADING: return globals.loading;
    case SCENE_TITLE: return globals.title;
    case SCENE_PLAY: return &playScene;
    case SCENE_GAMEOVER: return globals.gameover;
    default: return nullptr;
    }
}

// The scene that runs this frame: the loading scene until it hands over, and
// again whenever a picture is still on its way.
CScene* RunningScene() { return PendingLoads() > 0 ? globals.loading : SceneOf(globals.scene); }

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
    if (CScene* scene = RunningScene()) scene->ApplyKeys();
    if (globals.game) ReadPlayInput(globals.game->input);
    // Playback may start a game here, so the scene to run is asked again.
    RecordBeforeUpdate();
    if (CScene* scene = RunningScene()) scene->Update();
    RecordAfterUpdate();
    globals.frameCount += 1;
}

void DrawScene() {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    if (globals.scene != SCENE_LOADING) {
        if (const CScene* scene = SceneOf(globals.scene)) scene->Draw();
    }
    if (globals.loading) globals.loading->Draw();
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
    return globals.exitCode;
}
