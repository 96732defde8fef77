// A recorded game: everything the rules need to play it again exactly. The
// rules are deterministic: the deal follows from the generator's four words,
// and a frame's outcome from the presses the rules read in it. So a replay is
// the state at the deal plus every play frame in which the player pressed
// something that the rules looked at.
//
// Layout (little-endian):
//   "KVRP"  format version (1)  rules version (1)  mode (1)  character (1)
//   random words at the deal (4 x u32)  frameCount at the start of play (u32)
//   ending (1: 0 game over, 1 abandoned with Escape)  play frames (u16)
//   score (i32)  event count (varint)  events...  CRC-32 of all before (u32)
// An event is varint(frame delta << 2 | kind) followed by, for a left press,
// its column and row (0..17), for a right press column and row + 3 (the special
// move aims anywhere, -3..20 covers every aim that can touch the board), and
// nothing for Escape. Events of one frame come in the order the rules read
// them: Escape, left, right.
//
// The decoder is outside input on the ranking server: it never reads past its
// input and refuses anything that the game could not have written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/score_record.h"
#include "core/ticket.h"
#include "play/game_state.h"

// Version 2 is a ranked game: after the events come the server's ticket
// (113 bytes, see core/ticket.h) and the player's Ed25519 signature (64 bytes)
// over the 18-byte score record sent with it followed by every replay byte
// before the signature; then the CRC. Version 1 (no ticket) still decodes;
// such games are never verified.
constexpr uint8_t REPLAY_FORMAT_VERSION = 2;
constexpr uint8_t REPLAY_FORMAT_UNTICKETED = 1;
constexpr size_t REPLAY_TICKET_BYTES = kTicketBytes;
constexpr size_t REPLAY_SIGNATURE_BYTES = kPlayerSignatureBytes;
// Raise whenever a change to play/ could make an old replay play out
// differently; replays of other rules are refused, not mis-verified.
// 2: a Respect board left without pairs stays on the screen as long as a
// cleared one before the end phase.
constexpr uint8_t REPLAY_RULES_VERSION = 2;
// The oldest rules a replay may carry: a game of older rules is re-played
// under these, and refused only when their difference changed how it ended
// (ReplayEndingChanged).
constexpr uint8_t REPLAY_RULES_OLDEST = 1;

constexpr int REPLAY_PLAY_FRAMES = GAME_FRAMES;
// Start phase, play, the cleared board's hold (Respect), end phase.
constexpr int REPLAY_MAX_FRAMES = READY_FRAMES + GAME_FRAMES + CLEARED_HOLD_FRAMES + END_FRAMES;
// One left press per play frame at the very most, plus the special move and
// Escape.
constexpr int REPLAY_MAX_EVENTS = REPLAY_PLAY_FRAMES + 2;
// The registration body is the score record and the replay.
constexpr size_t REPLAY_MAX_BYTES = REPLAY_BODY_MAX - SCORE_RECORD_SIZE;
constexpr size_t REPLAY_HEADER_BYTES = 35;
constexpr int REPLAY_AIM_MIN = -3;  // right-press cells are kept in -3..20
constexpr int REPLAY_AIM_MAX = 20;

enum ReplayEventKind : uint8_t { REPLAY_ESCAPE = PRESS_ESCAPE, REPLAY_LEFT = PRESS_LEFT, REPLAY_RIGHT = PRESS_RIGHT };
enum ReplayEnding : uint8_t { REPLAY_GAME_OVER = 0, REPLAY_ABANDONED = 1 };

struct ReplayEvent {
    uint16_t frame;  // play frame (the player's playFrame when the rules read it)
    uint8_t kind;    // ReplayEventKind
    int8_t column;
    int8_t row;
};

struct Replay {
    uint8_t rulesVersion = REPLAY_RULES_VERSION;
    uint8_t mode = 0;
    uint8_t character = 0;
    uint32_t randomWords[4] = {};
    uint32_t startFrame = 0;  // the game's frame count when the first Play frame began
    uint8_t ending = REPLAY_GAME_OVER;
    uint16_t playFrames = 0;  // play frames run (1..4620)
    int32_t score = 0;
    std::vector<ReplayEvent> events;
    // Ranked games only (format 2): the ticket as the server sent it and the
    // player's signature.
    bool ticketed = false;
    uint8_t ticket[REPLAY_TICKET_BYTES] = {};
    uint8_t signature[REPLAY_SIGNATURE_BYTES] = {};
};

enum class ReplayError {
    None,
    TooShort,
    TooLong,
    BadMagic,
    UnknownVersion,
    OtherRules,
    BadHeader,
    BadChecksum,
    TooManyEvents,
    BadEvent,
    OutOfOrder,
    OffBoard,
    AfterEnd,
    TrailingBytes,
};
const char* ReplayErrorText(ReplayError error);

uint32_t Crc32(const unsigned char* data, size_t size);

// Appends the encoding to out (format 2 when the replay is ticketed, else
// 1). The replay must be one Decode accepts.
void EncodeReplay(const Replay& replay, std::vector<unsigned char>& out);
// For a ticketed encoding: how many leading bytes the player's signature
// covers (0 when the bytes are not a ticketed replay of the right shape).
size_t ReplaySignedBytes(const unsigned char* data, size_t size);
// Puts the signature into a ticketed encoding and renews its checksum.
bool SetReplaySignature(std::vector<unsigned char>& encoded, const uint8_t signature[REPLAY_SIGNATURE_BYTES]);
// Fills out (cleared first) or says why not; never reads outside [data, data+size).
ReplayError DecodeReplay(const unsigned char* data, size_t size, Replay& out);

// After a re-play under these rules that ended with endReason (the player's
// EndReason): true when the rules the replay was made under would have ended
// it otherwise, so the re-play is not the game that was played.
bool ReplayEndingChanged(const Replay& replay, int32_t endReason);
// Before any re-play: false when the replay's game cannot have ended
// otherwise under these rules.
bool ReplayMayEndChanged(const Replay& replay);

// Collects one game as it is played: hooked to the game's state, it is told
// each press the rules act on and keeps exactly that. Fixed storage, so
// recording costs no heap allocation per frame; Finish encodes once at the end.
class ReplayRecorder final : public PressHook {
public:
    ReplayRecorder();
    // A new game dealt from these words, in this mode and character.
    void Begin(const uint32_t randomWords[4], int mode, int character, uint32_t startFrame);
    // The game was dealt from a server's ticket (its text, as received);
    // the encoding will be format 2 with an empty signature to fill in.
    void SetTicket(const uint8_t ticket[REPLAY_TICKET_BYTES]);
    bool Recording() const { return recording_; }
    // Presses the rules read in play frame `frame`. Ignored when not recording
    // or when full; out-of-order frames are dropped.
    void Escape(int frame);
    void Left(int frame, int column, int row);
    void Right(int frame, int column, int row);
    // The hook's door: a press as the rules acted on it.
    void OnPress(const Press& press) override;
    // Ends the game; the encoding goes to out. Returns false when nothing was
    // being recorded.
    bool Finish(ReplayEnding ending, int playFrames, int32_t score, std::vector<unsigned char>& out);
    void Cancel() { recording_ = false; }

private:
    void Add(int frame, uint8_t kind, int column, int row);
    Replay header_;
    ReplayEvent events_[REPLAY_MAX_EVENTS];
    int count_ = 0;
    bool recording_ = false;
};
