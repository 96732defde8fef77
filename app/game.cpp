// The frame loop and its one scene dispatch. Every frame: sample the mouse,
// update the current scene (or the loading scene while images are still
// arriving), draw it, take a screenshot on a fresh press of P, present.
#include "app/game.h"

#include <cstdio>
#include <string>

#include "app/config.h"
#include "app/first_start.h"
#include "core/globals.h"
#include "app/loading.h"
#include "app/options.h"
#include "app/recording.h"
#include "app/screenshot.h"
#include "core/assets.h"
#include "front/gameover.h"
#include "front/leave_question.h"
#include "front/player_keys.h"
#include "front/upload_queue.h"
#include "front/title.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "platform/translate.h"
#include "core/notice.h"
#include "core/text.h"
#include "core/paths.h"
#include "core/remembered.h"
#include "front/play_view.h"
#include "play/game_state.h"
#include "core/local_scores.h"
#include "core/savedata.h"

namespace {

bool screenshotKeyWasDown = false;

// The play scene: the game's state, the score frame around it, and the
// question before a game that has scored is thrown away.
class CPlayScene final : public CScene {
public:
    void ApplyKeys() override {
        // While the question is open the keys answer it; the cursor stays.
        if (globals.game && !question.Open()) ApplyPlayKeys(globals.game->player);
    }
    void Update() override {
        if (!globals.game) return;
        // A replay's Escape is the recorded one, never a question.
        if (!PlaybackActive() && question.Update(*globals.game)) return;  // the game stands still
        RunPlayFrame(*globals.game);
    }
    void Draw() const override {
        if (!globals.game) return;
        if (globals.playView) globals.playView->Draw(*globals.game);
        question.Draw();
    }

    LeaveQuestion question;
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
    playScene.question.Reset();
    ClearNotices();
    if (!globals.loading) globals.loading = new CLoading();
    LoadFont();
    return 0;
}

const LeaveQuestion& PlayLeaveQuestion() { return playScene.question; }

// The frame's input record as the rules read it, from the devices' record
// (already aimed at the key cursor).
void ReadPlayInput(PlayInput& out) {
    out.mouseX = input.mouseX;
    out.mouseY = input.mouseY;
    out.leftPressed = MousePressed(MOUSE_LEFT);
    out.rightPressed = MousePressed(MOUSE_RIGHT);
    // The pad's Back is its Escape, in a game as on the title pages.
    out.escapeDown = IsKeyDown(KEY_ESCAPE) != 0 || IsPadButtonDown(PAD_BACK) != 0;
    out.keyCursor = input.keyCursor;
}

// What the end of a frame of play means for the rest of the game: the rules
// only say it; saving and changing scenes happen here.
void ApplyPlayStep(GameState& game, PlayStep step) {
    switch (step) {
    case PlayStep::GameOver:
        WriteSaveData(game.player.bestScore);
        // A finished game (not one left with Escape) goes into the top ten
        // kept on this computer; a watched replay is nobody's new score.
        if (!PlaybackActive()) RecordLocalScore(game.mode, game.player.score, game.character);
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

// The sounds a frame of play asked for, in its order, before the step it
// ended in changes the scene (the title's own music comes after Escape's).
void PlayCuesAloud(const PlayCues& cues) {
    for (int k = 0; k < cues.count; ++k) {
        const Cue& cue = cues.list[k];
        switch (cue.kind) {
        case CUE_EFFECT: PlaySoundEffect(cue.id); break;
        case CUE_MUSIC: PlayBgm(cue.id); break;
        case CUE_STOP_MUSIC: StopAllBgm(); break;
        default: break;
        }
    }
}

void RunPlayFrame(GameState& game) {
    const PlayStep step = PlayFrame(game);
    PlayCuesAloud(game.cues);
    ApplyPlayStep(game, step);
}

void UpdateScene() {
    SampleInput();
    if (CScene* scene = RunningScene()) scene->ApplyKeys();
    if (globals.game) ReadPlayInput(globals.game->input);
    // Playback may start a game here, so the scene to run is asked again.
    RecordBeforeUpdate();
    if (CScene* scene = RunningScene()) scene->Update();
    RecordAfterUpdate();
    // Registrations and ranked replays that did not get through, sent again
    // in the background whatever the scene (never while watching a replay).
    if (!PlaybackActive()) PumpUploads();
    globals.frameCount += 1;
}

void DrawScene() {
    DrawBox(0, 0, 640, 480, MakeColor(0, 0, 0), true);
    if (globals.scene != SCENE_LOADING) {
        if (const CScene* scene = SceneOf(globals.scene)) scene->Draw();
    }
    if (globals.loading) globals.loading->Draw();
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
    if (options.hasRankingServer) OverrideRankingServer(options.rankingServer);
    if (options.watch) {
        std::string why;
        if (!LoadPlayback(options.replay, why)) {
            std::fprintf(stderr, "korvamoss: %s\n", why.c_str());
            return 1;
        }
    }
    // Chosen here rather than in StartUp(): the tests start the game in
    // scratch folders and stay in working-folder mode whatever they hold.
    const GamePaths paths = ResolveGamePaths(ReadPathEnvironment());
    if (!UseGamePaths(paths)) return -1;
    // An unpacked game (the Windows zip) writes its player's config.txt in
    // their language at the first start, as an installed one copies it. A
    // failure shows when the file is read.
    if (!paths.installed) WriteFirstConfig(".", JapaneseTexts());
    Remembered remembered = ReadRemembered();
    if (remembered.hasWindow) {
        SetStartPlacement({remembered.windowX, remembered.windowY, remembered.windowWidth, remembered.windowHeight,
                           remembered.frameLeft, remembered.frameTop, remembered.frameRight, remembered.frameBottom});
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
        remembered.frameLeft = placement.frameLeft;
        remembered.frameTop = placement.frameTop;
        remembered.frameRight = placement.frameRight;
        remembered.frameBottom = placement.frameBottom;
    }
    // A run that never got past its set-up, or only watched a replay, has
    // made no choice of the player's.
    if (globals.game != nullptr && globals.exitCode == 0 && !PlaybackActive()) {
        remembered.character = globals.game->character == 1 ? 1 : 0;
        remembered.mode = globals.game->mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD;
    }
    if (!PlaybackActive()) WriteRemembered(remembered);
    ShutDown();
    return globals.exitCode;
}
