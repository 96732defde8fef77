#include "app/recording.h"

#include "core/notice.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/globals.h"
#include "core/assets.h"
#include "core/text.h"
#include "core/ticket.h"
#include "front/ranked_ticket.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/translate.h"
#include "play/game_state.h"
#include "play/replay.h"
#include "front/replay_files.h"

namespace {

ReplayRecorder recorder;
uint32_t wordsBeforeTitle[4];
int sceneBefore = SCENE_LOADING;
std::vector<unsigned char> encoded;  // reused: one allocation, at a game's end

// Playback state.
bool playbackLoaded = false;
bool playbackRunning = false;
Replay playback;
size_t playbackNext = 0;
int playbackAimX = 0;  // the last recorded aim, where the pointer rests between presses
int playbackAimY = 0;
int32_t savedBest[2];
int gameOverFrames = 0;
constexpr int PLAYBACK_LINGER_FRAMES = 180;  // game-over screen shown before exit

bool InPlayPhase() {
    const CPlayer* player = globals.game != nullptr ? &globals.game->player : nullptr;
    return player != nullptr && player->readyCountdown == 0 && player->endCountdown == 0 &&
           player->clearedHold == 0;
}

void StartPlayback() {
    GameState& game = *globals.game;
    game.mode = playback.mode;
    game.character = playback.character;
    std::memcpy(game.randomState, playback.randomWords, sizeof game.randomState);
    std::memcpy(savedBest, game.player.bestScore, sizeof savedBest);
    DealNewGame(game);
    game.player.watching = true;
    globals.scene = SCENE_PLAY;
    StopAllBgm();
    playbackNext = 0;
    playbackAimX = game.input.mouseX;
    playbackAimY = game.input.mouseY;
    playbackRunning = true;
}

// The recorded presses go where the rules read input, as a re-play on the
// server puts them: the same record the devices fill in a game.
void FeedPlayback() {
    GameState& game = *globals.game;
    game.input.leftPressed = game.input.rightPressed = game.input.escapeDown = false;
    game.input.mouseX = playbackAimX;
    game.input.mouseY = playbackAimY;
    CPlayer& player = game.player;
    // The recorded game's best score is not the watcher's: what the end phase
    // saves is what was there before.
    if (player.endCountdown > 0) std::memcpy(player.bestScore, savedBest, sizeof savedBest);
    if (!InPlayPhase()) return;
    while (playbackNext < playback.events.size() && playback.events[playbackNext].frame == player.playFrame) {
        const ReplayEvent& event = playback.events[playbackNext++];
        if (event.kind == REPLAY_ESCAPE) {
            game.input.escapeDown = true;
            continue;
        }
        (event.kind == REPLAY_LEFT ? game.input.leftPressed : game.input.rightPressed) = true;
        game.input.mouseX = playbackAimX = CellPixel(event.column, BOARD_LEFT);
        game.input.mouseY = playbackAimY = CellPixel(event.row, BOARD_TOP);
    }
}

}  // namespace

bool LoadPlayback(const std::string& path, std::string& why) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        why = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > REPLAY_MAX_BYTES) break;
    }
    const ReplayError error = DecodeReplay(bytes.data(), bytes.size(), playback);
    if (error != ReplayError::None) {
        why = path + ": " + ReplayErrorText(error);
        return false;
    }
    // A game of older rules plays back under these unless their difference
    // may have changed its ending; watching cannot re-play it first.
    if (ReplayMayEndChanged(playback)) {
        why = path + ": " + ReplayErrorText(ReplayError::OtherRules);
        return false;
    }
    playbackLoaded = true;
    // The recorded presses are the only input; the watcher's mouse and keys
    // must not change the game.
    harness::InjectInput(true);
    return true;
}

bool PlaybackActive() { return playbackLoaded; }

void DrawReplayMark() {
    // Bottom left, in the margin under the board (which ends at y 456): says
    // what is being watched without covering any of it.
    constexpr int x = 24, y = 456;
    const char* mark = Tr("リプレイ");
    SetBlend(BlendMode::Alpha, 200);
    DrawBox(x - 6, y, x + BitmapTextWidth(mark) + 6, 480, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::None, 255);
    DrawBitmapText(mark, x, y);
}

void StopPlayback() {
    if (!playbackLoaded) return;
    playbackLoaded = playbackRunning = false;
    gameOverFrames = 0;
    harness::InjectInput(false);
}

void RecordBeforeUpdate() {
    const bool settled = PendingLoads() == 0;
    sceneBefore = settled ? globals.scene : SCENE_LOADING;
    GameState* game = globals.game;
    if (playbackLoaded) {
        if (game != nullptr) game->pressHook = nullptr;  // nothing watched is recorded
        // Escape, from the person watching, ends the replay.
        if (TakeWatcherEscape()) globals.quitRequested = true;
        if (settled && !playbackRunning && globals.scene == SCENE_TITLE) StartPlayback();
        if (playbackRunning && globals.scene == SCENE_PLAY && settled) FeedPlayback();
        sceneBefore = SCENE_LOADING;
        return;
    }
    if (game == nullptr) return;
    // The rules tell the recorder each press they act on; it keeps those
    // only between a game's Begin and its Finish.
    game->pressHook = &recorder;
    if (sceneBefore == SCENE_TITLE) std::memcpy(wordsBeforeTitle, game->randomState, sizeof wordsBeforeTitle);
}

void RecordAfterUpdate() {
    if (playbackLoaded) {
        if (playbackRunning && globals.scene != SCENE_PLAY) {
            // Stays on the game-over screen (or the title, for an abandoned
            // game) for a moment, then ends the process.
            if (++gameOverFrames >= PLAYBACK_LINGER_FRAMES) globals.quitRequested = true;
        }
        return;
    }
    if (sceneBefore == SCENE_TITLE && globals.scene == SCENE_PLAY) {
        // The title dealt this frame, from the words it found, or from its
        // ticket's words for a ranked game.
        const uint8_t* ticket = CurrentGameTicket();
        Ticket dealt;
        const bool ranked = ticket != nullptr && UnpackTicket(ticket, kTicketBytes, dealt);
        recorder.Begin(ranked ? dealt.words : wordsBeforeTitle, globals.game->mode, globals.game->character,
                       static_cast<uint32_t>(globals.frameCount) + 1u);
        if (ranked) recorder.SetTicket(ticket);
        return;
    }
    if (sceneBefore == SCENE_PLAY && globals.scene != SCENE_PLAY && recorder.Recording()) {
        const CPlayer* player = &globals.game->player;
        const bool finished = globals.scene == SCENE_GAMEOVER;
        encoded.clear();
        recorder.Finish(finished ? REPLAY_GAME_OVER : REPLAY_ABANDONED, player->playFrame, player->score,
                        encoded);
        if (!KeepReplay(encoded, finished, globals.game->mode == MODE_RESPECT ? 1 : 0, player->score))
            PostNotice("Replay not kept");
    }
}
