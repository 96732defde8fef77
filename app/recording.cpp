#include "app/recording.h"

#include "core/notice.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/globals.h"
#include "core/assets.h"
#include "core/text.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play/local_scores.h"
#include "play/board.h"
#include "play/player.h"
#include "play/replay.h"
#include "play/replay_files.h"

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
int32_t savedBest[2];
int gameOverFrames = 0;
constexpr int PLAYBACK_LINGER_FRAMES = 180;  // game-over screen shown before exit

bool InPlayPhase() {
    const CPlayer* player = globals.player;
    return player != nullptr && player->readyCountdown == 0 && player->endCountdown == 0 &&
           player->clearedHold == 0;
}

int PixelOf(int cell, int origin) {
    return cell >= 0 ? origin + CELL_PIXELS * cell + CELL_PIXELS / 2
                     : origin + CELL_PIXELS * cell - CELL_PIXELS / 2;
}

void StartPlayback() {
    globals.mode = playback.mode;
    globals.character = playback.character;
    std::memcpy(globals.randomState, playback.randomWords, sizeof globals.randomState);
    std::memcpy(savedBest, globals.player->bestScore, sizeof savedBest);
    globals.player->Reset();
    globals.block->Deal();
    globals.scene = SCENE_PLAY;
    StopAllBgm();
    playbackNext = 0;
    playbackRunning = true;
}

void FeedPlayback() {
    // After the frame's sample: the key must count in this very frame.
    harness::SetKeyNow(KEY_ESCAPE, false);
    for (int b = 0; b < 3; ++b) input.mouseDown[b] = input.mouseDownPrev[b] = input.clicked[b] = 0;
    CPlayer* player = globals.player;
    // The recorded game's best score is not the watcher's: what the end phase
    // saves is what was there before.
    if (player->endCountdown > 0) std::memcpy(player->bestScore, savedBest, sizeof savedBest);
    if (!InPlayPhase()) return;
    while (playbackNext < playback.events.size() &&
           playback.events[playbackNext].frame == player->playFrame) {
        const ReplayEvent& event = playback.events[playbackNext++];
        if (event.kind == REPLAY_ESCAPE) {
            harness::SetKeyNow(KEY_ESCAPE, true);
            continue;
        }
        const int button = event.kind == REPLAY_LEFT ? MOUSE_LEFT : MOUSE_RIGHT;
        input.mouseDown[button] = 1;
        input.mouseX = PixelOf(event.column, BOARD_LEFT);
        input.mouseY = PixelOf(event.row, BOARD_TOP);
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
    playbackLoaded = true;
    // The recorded presses are the only input; the watcher's mouse and keys
    // must not change the game.
    harness::InjectInput(true);
    return true;
}

bool PlaybackActive() { return playbackLoaded; }

void DrawReplayMark() {
    // Bottom left, in the margin under the board: says what is being watched
    // without covering any of it.
    constexpr int x = 24, y = 456;
    SetBlend(BlendMode::Alpha, 200);
    DrawBox(x - 6, y - 2, x + 18 * 5 + 24 + 6, 480, MakeColor(12, 20, 16), true);
    SetBlend(BlendMode::None, 255);
    DrawBitmapText("REPLAY", x, y);
}

void StopPlayback() {
    if (!playbackLoaded) return;
    playbackLoaded = playbackRunning = false;
    gameOverFrames = 0;
    harness::SetKey(KEY_ESCAPE, false);
    harness::InjectInput(false);
}

void RecordBeforeUpdate() {
    const bool settled = PendingLoads() == 0;
    sceneBefore = settled ? globals.scene : SCENE_LOADING;
    if (playbackLoaded) {
        // Escape, from the person watching, ends the replay.
        if (TakeWatcherEscape()) globals.quitRequested = true;
        if (settled && !playbackRunning && globals.scene == SCENE_TITLE) StartPlayback();
        if (playbackRunning && globals.scene == SCENE_PLAY && settled) FeedPlayback();
        sceneBefore = SCENE_LOADING;  // nothing watched is recorded
        return;
    }
    if (sceneBefore == SCENE_TITLE) std::memcpy(wordsBeforeTitle, globals.randomState, sizeof wordsBeforeTitle);
    if (sceneBefore != SCENE_PLAY || !recorder.Recording() || !InPlayPhase()) return;

    // What the player's Update reads, under the conditions it reads it.
    const CPlayer* player = globals.player;
    const int frame = player->playFrame;
    const int x = input.mouseX, y = input.mouseY;
    if (IsKeyDown(KEY_ESCAPE)) recorder.Escape(frame);
    if (MousePressed(MOUSE_LEFT) && player->lockout == 0 && x > BOARD_LEFT &&
        x < BOARD_LEFT + BOARD_SIZE * CELL_PIXELS && y > BOARD_TOP &&
        y < BOARD_TOP + BOARD_SIZE * CELL_PIXELS) {
        recorder.Left(frame, (x - BOARD_LEFT) / CELL_PIXELS, (y - BOARD_TOP) / CELL_PIXELS);
    }
    if (MousePressed(MOUSE_RIGHT) && player->specialReady && globals.mode != MODE_RESPECT) {
        recorder.Right(frame, (x - BOARD_LEFT) / CELL_PIXELS, (y - BOARD_TOP) / CELL_PIXELS);
    }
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
        // The title dealt this frame, from the words it found.
        recorder.Begin(wordsBeforeTitle, globals.mode, globals.character,
                       static_cast<uint32_t>(globals.frameCount) + 1u);
        return;
    }
    if (sceneBefore == SCENE_PLAY && globals.scene == SCENE_GAMEOVER && globals.player != nullptr) {
        // A finished game (not one left with Escape) goes into the top ten
        // kept on this computer.
        RecordLocalScore(globals.mode == MODE_RESPECT ? MODE_RESPECT : MODE_STANDARD, globals.player->score,
                         globals.character);
    }
    if (sceneBefore == SCENE_PLAY && globals.scene != SCENE_PLAY && recorder.Recording()) {
        const CPlayer* player = globals.player;
        const bool finished = globals.scene == SCENE_GAMEOVER;
        encoded.clear();
        recorder.Finish(finished ? REPLAY_GAME_OVER : REPLAY_ABANDONED, player->playFrame, player->score,
                        encoded);
        if (!KeepReplay(encoded, finished, globals.mode == MODE_RESPECT ? 1 : 0, player->score))
            PostNotice("Replay not kept");
    }
}
