// The game-over scene: the score over the game-over picture, a button that
// registers it with the ranking server and one that shares it; a right click
// goes back to the title. One object lives for the whole run (globals.gameover).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/score_record.h"
#include "front/register.h"
#include "front/share.h"
#include "front/title.h"

constexpr ButtonRect REGISTER_BUTTON_RECT = {396, 196, 612, 220};
constexpr ButtonRect SHARE_BUTTON_RECT = {396, 228, 612, 252};
constexpr int GAMEOVER_FADE_FRAMES = 32;

// Keys and pad do nothing for this long after a game ends: presses aimed at
// the last seconds of play must not register or share (the mouse is not held
// back, as a click is aimed).
constexpr int GAMEOVER_KEYS_WAIT_FRAMES = 60;

// Where the score is drawn.
constexpr int GAMEOVER_SCORE_X = 420;
constexpr int GAMEOVER_SCORE_Y = 128;
// Where the lines saying what REGISTER and SHARE did are drawn (two lines of
// at most 13 characters each: the last glyph of a 14th would cross the
// panel's edge), and the note on a new best score.
constexpr int GAMEOVER_NOTE_X = 386;
constexpr int GAMEOVER_REGISTER_NOTE_Y = 262;
constexpr int GAMEOVER_SHARE_NOTE_Y = 322;
// The headline on how the game ended, centred under the picture's heading.
constexpr int GAMEOVER_HEADLINE_MIDDLE = 188;
constexpr int GAMEOVER_HEADLINE_Y = 138;
constexpr int GAMEOVER_BEST_X = 420;
constexpr int GAMEOVER_BEST_Y = 164;
// After a daily game, under the headline: the day, the place once the game
// is verified, and the streak of days played in a row on this computer.
constexpr int GAMEOVER_DAILY_Y = 172;
constexpr int GAMEOVER_DAILY_LINES = 3;
constexpr int GAMEOVER_DAILY_LINE_BYTES = 96;

// The two lines shown for a result (empty strings for None).
struct NoteLines {
    const char* first;
    const char* second;
};
NoteLines RegisterNote(RegisterResult result);
NoteLines ShareNote(ShareResult result);
// The game-over headline for a CPlayer endReason (nullptr for none).
const char* EndHeadline(int32_t endReason);
// The register note when the game's commitment did not get through: the
// game stays unranked, whatever the registration did.
NoteLines UncommittedNote(RegisterResult result);

class CGameover : public CScene {
public:
    CGameover();  // starts the picture loading
    virtual ~CGameover();

    int gameoverImage;
    int32_t timer;  // frames spent in this scene over the whole run; never reset
    int32_t keyChoice;  // the key cursor: -1 on no button, 0 REGISTER, 1 SHARE
    // The game whose game-over screen the keys last saw, and for how many
    // frames: keys still held down or mashed from play must not press a button.
    int32_t keysGame = -1;
    int32_t keysFrames = 0;
    // Results belong to the game whose player serial they carry; a new game
    // starts with none.
    int32_t resultGame = -1;
    RegisterResult registerResult = RegisterResult::None;
    int uploadId = 0;  // while Retrying: the queued upload (front/upload_queue)
    // The commitment of the game on screen (front/commitment), 0 unranked.
    int32_t commitGame = -1;
    int commitment = 0;
    // The game on screen was today's daily deal: its day, mode and the
    // lines drawn for it (made when they change, not every frame).
    bool dailyGame = false;
    std::string dailyDate;
    int dailyMode = 0;
    int dailyStreak = 0;
    bool dailyPlaced = false;
    char dailyLines[GAMEOVER_DAILY_LINES][GAMEOVER_DAILY_LINE_BYTES] = {};
    // The daily lines for the current facts.
    void MakeDailyLines();
    ShareResult shareResult = ShareResult::None;

    RegisterResult CurrentRegisterResult() const;
    ShareResult CurrentShareResult() const;
    // The game on screen was ranked and its commitment did not get through.
    bool CommitFailed() const;

    // Before Update: Up/Down choose REGISTER or SHARE, Return/Space/A press
    // it, X/Backspace/B go back to the title, all as clicks in the input record.
    // The key cursor starts each game over on no button.
    void ApplyKeys() override;
    void Update() override;
    void Draw() const override;
    // Sends this game's record to the ranking server, once per game: the
    // answer's status says sent, refused or not reached.
    void RegisterScore();
    // Opens the share page in the browser and copies its address, once per
    // game: each press would open another browser tab.
    void ShareScore();
};
