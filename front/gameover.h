// The game-over scene: the score over the game-over picture, a button that
// registers it with the ranking server and one that shares it; a right click
// goes back to the title. One object lives for the whole run (globals.gameover).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/score_record.h"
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

// What became of this game's registration. Verified and Refused are for a
// server that checks the game and says so.
// Retrying: not through yet, being sent again in the background; GaveUp:
// its time ran out first.
enum class RegisterResult : int { None, Sent, Unreachable, Verified, Refused, NoServer, Retrying, GaveUp };
// What became of the last share of this game.
enum class ShareResult : int { None, Opened, OpenedNoClipboard, NoBrowser, NoBrowserOrClipboard };

// The two lines shown for a result (empty strings for None).
struct NoteLines {
    const char* first;
    const char* second;
};
NoteLines RegisterNote(RegisterResult result);
NoteLines ShareNote(ShareResult result);
// The game-over headline for a CPlayer endReason (nullptr for none).
const char* EndHeadline(int32_t endReason);
// Sorts an answer from register.cgi: no answer at all, a success, or a refusal.
RegisterResult RegisterResultOf(long httpStatus);

// The record sent to the ranking server (core/score_record.h). A name longer
// than 8 bytes (the set-up never lets one through) is cut at 8.
PackedScoreRecord MakeScoreRecord(const std::string& name, int32_t score, int32_t frameCount,
                                 int character, int mode);
// The full registration address under the ranking server's base address.
std::string RegisterAddress(const std::string& rankingServer, const PackedScoreRecord& record);

// Where the game's replay goes after the registration: the record, then the
// replay, in one POST of at most REPLAY_BODY_MAX bytes.
std::string ReplayAddress(const std::string& rankingServer);
// Posts record + replay with at most timeLeftMs for the whole request; returns
// the HTTP status (0: not sent or no answer) and the answer's Retry-After.
int SendReplay(const std::string& rankingServer, const PackedScoreRecord& record,
               const std::vector<unsigned char>& replay, long timeLeftMs, int* retryAfterSeconds = nullptr);
// The record followed by the replay, signed with the player's key when the
// game is ranked; empty when there is no replay or it is too large.
std::vector<unsigned char> SignedReplayBody(const PackedScoreRecord& record, const std::vector<unsigned char>& replay);

// The Twitter share-page address for a score, its status text in
// percent-encoded UTF-8. rankingServer gives the product page's host; the
// text carries no link when ShareableServer says nobody else could open it.
std::string ShareAddress(int mode, int character, int32_t score, const std::string& rankingServer);
// Host (and port) of a base address, without scheme, user:password@ or path.
std::string HostOfAddress(const std::string& address);
// Whether a ranking server's product page is worth a link in a public post:
// false for no server, and for one on this computer or a private network
// (loopback, private, link-local and shared IPv4 and IPv6 ranges, localhost,
// single-label and local-only names), which the post's readers cannot reach.
bool ShareableServer(const std::string& rankingServer);

// Puts text on the system clipboard; false when it could not.
bool CopyTextToClipboard(const char* text);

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
    ShareResult shareResult = ShareResult::None;

    RegisterResult CurrentRegisterResult() const;
    ShareResult CurrentShareResult() const;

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
