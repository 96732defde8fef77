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
#include "front/title.h"
#include "front/watch_lists.h"
#include "core/score_record.h"
#include "core/settings.h"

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
// A replay file (--replay) ends the process; a game watched from the
// Ranking page goes back to its list, one watched from a link to the title.
enum class PlaybackEnd { Quit, ToList, ToTitle };
PlaybackEnd playbackEnd = PlaybackEnd::Quit;
// What a game watched within the running game borrows from the player's
// own: the Start page's choice and the generator the next game is dealt from.
struct Borrowed {
    int mode = 0;
    int character = 0;
    uint32_t randomState[4] = {};
} borrowed;
// A kept replay asked for by its id at start-up (the browser's watch link).
std::string watchAtStart;
CWatchFetch startWatch;
std::vector<unsigned char> watchedBody;  // reused: one allocation per watched game

bool InPlayPhase() {
    const CPlayer* player = globals.game != nullptr ? &globals.game->player : nullptr;
    return player != nullptr && player->readyCountdown == 0 && player->endCountdown == 0 &&
           player->clearedHold == 0;
}

void StartPlayback() {
    GameState& game = *globals.game;
    borrowed.mode = game.mode;
    borrowed.character = game.character;
    std::memcpy(borrowed.randomState, game.randomState, sizeof borrowed.randomState);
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
    // The recorded presses are the mouse's: no key cursor of the watcher's.
    game.input.keyCursor = false;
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
    ReplayError error = DecodeReplay(bytes.data(), bytes.size(), playback);
    // A kept replay as the server hands it out (watch.cgi) is the score
    // record followed by the replay; it plays the same.
    if (error != ReplayError::None && bytes.size() > SCORE_RECORD_SIZE &&
        DecodeReplay(bytes.data() + SCORE_RECORD_SIZE, bytes.size() - SCORE_RECORD_SIZE, playback) ==
            ReplayError::None)
        error = ReplayError::None;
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
    playbackEnd = PlaybackEnd::Quit;
    // The recorded presses are the only input; the watcher's mouse and keys
    // must not change the game.
    harness::InjectInput(true);
    return true;
}

namespace {

// A checked watch.cgi body (the record, then the replay) played at once
// within the running game.
void BeginWatch(const std::vector<unsigned char>& body, PlaybackEnd end) {
    if (body.size() <= SCORE_RECORD_SIZE ||
        DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, playback) != ReplayError::None)
        return;
    playbackLoaded = true;
    playbackRunning = false;
    gameOverFrames = 0;
    playbackEnd = end;
}

// Back from a game watched within the running game: to the list it was
// chosen from (the page as it was left), or to the title's menu.
void EndWatch() {
    const PlaybackEnd end = playbackEnd;
    const bool ran = playbackRunning;
    playbackLoaded = playbackRunning = false;
    gameOverFrames = 0;
    playbackEnd = PlaybackEnd::Quit;
    if (globals.game != nullptr && ran) {
        GameState& game = *globals.game;
        game.player.watching = false;
        game.mode = borrowed.mode;
        game.character = borrowed.character;
        std::memcpy(game.randomState, borrowed.randomState, sizeof game.randomState);
    }
    if (globals.title != nullptr) {
        if (end == PlaybackEnd::ToList) {
            globals.title->page = TITLE_RANKING;
            if (globals.title->timer < TITLE_INTRO_FRAMES) globals.title->timer = TITLE_INTRO_FRAMES;
        } else {
            globals.title->Reset();
        }
    }
    globals.scene = SCENE_TITLE;
    PlayBgm(BGM_TITLE);
}

// Within the running game the window's input is not cut off, so the
// watcher's clicks and keys are taken out of the frame's record before any
// scene sees them: nothing on the play or game-over screen answers them.
void HoldWatcherInput() {
    std::memcpy(input.mouseDownPrev, input.mouseDown, sizeof input.mouseDown);
    std::memset(input.clicked, 0, sizeof input.clicked);
}

// Pulls a replay to watch that has come in: from the Ranking page's WATCH,
// or the one asked for at start-up once the title is up.
void TakeReadyWatch(bool settled) {
    if (!settled || globals.scene != SCENE_TITLE || globals.title == nullptr) return;
    if (!watchAtStart.empty() && startWatch.State() == WatchState::Idle) {
        const std::string id = watchAtStart;
        watchAtStart.clear();
        startWatch.Start(settings.rankingServer, id, nullptr);
    }
    startWatch.Poll();
    if (startWatch.State() == WatchState::Failed) {
        const char* said = Tr(startWatch.Problem());
        bool ascii = true;
        for (const char* c = said; *c; ++c) ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
        PostNotice(ascii ? said : "Replay could not be watched");
        startWatch.Forget();
    }
    if (startWatch.Take(watchedBody)) {
        BeginWatch(watchedBody, PlaybackEnd::ToTitle);
        return;
    }
    if (globals.title->page == TITLE_RANKING && RankingBoard().Watch().Take(watchedBody))
        BeginWatch(watchedBody, PlaybackEnd::ToList);
}

}  // namespace

void WatchAtStart(const std::string& id) { watchAtStart = id; }

bool WatchingWithinGame() { return playbackLoaded && playbackEnd != PlaybackEnd::Quit; }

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
    if (playbackEnd != PlaybackEnd::Quit) {
        EndWatch();
        return;
    }
    playbackLoaded = playbackRunning = false;
    gameOverFrames = 0;
    harness::InjectInput(false);
}

void RecordBeforeUpdate() {
    const bool settled = PendingLoads() == 0;
    sceneBefore = settled ? globals.scene : SCENE_LOADING;
    GameState* game = globals.game;
    if (!playbackLoaded) TakeReadyWatch(settled);
    if (playbackLoaded) {
        if (game != nullptr) game->pressHook = nullptr;  // nothing watched is recorded
        // Escape, from the person watching, ends the replay.
        if (playbackEnd == PlaybackEnd::Quit) {
            if (TakeWatcherEscape()) globals.quitRequested = true;
        } else {
            const bool leave = NavPressed(NAV_ESCAPE);
            HoldWatcherInput();
            if (leave) {
                EndWatch();
                sceneBefore = SCENE_LOADING;
                return;
            }
        }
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
            // game) for a moment, then ends the process (or the watch).
            if (++gameOverFrames >= PLAYBACK_LINGER_FRAMES) {
                if (playbackEnd == PlaybackEnd::Quit) globals.quitRequested = true;
                else EndWatch();
            }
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
