// Replay encoding and its strict decoder; see replay.h for the layout.
#include "play/replay.h"

#include <algorithm>
#include <cstring>

#include "core/little_endian.h"

namespace {

const unsigned char kMagic[4] = {'K', 'V', 'R', 'P'};

void PutU32(std::vector<unsigned char>& out, uint32_t value) {
    uint8_t bytes[4];
    PutLittleEndian(bytes, value, 4);
    out.insert(out.end(), bytes, bytes + 4);
}

void PutVarint(std::vector<unsigned char>& out, uint32_t value) {
    while (value >= 0x80u) {
        out.push_back(static_cast<unsigned char>(value | 0x80u));
        value >>= 7;
    }
    out.push_back(static_cast<unsigned char>(value));
}

uint32_t GetU32(const unsigned char* p) { return static_cast<uint32_t>(GetLittleEndian(p, 4)); }

// Reads within [at, end); false when the bytes run out or the number would not
// fit the 32 bits any valid field needs (at most five bytes, minimal form).
bool GetVarint(const unsigned char*& at, const unsigned char* end, uint32_t& value) {
    value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at == end) return false;
        const unsigned char byte = *at++;
        if (shift == 28 && (byte & 0xF0u) != 0) return false;
        value |= uint32_t(byte & 0x7Fu) << shift;
        if ((byte & 0x80u) == 0) {
            // A longer spelling of the same number is not what the encoder
            // writes; refusing it keeps one byte string per replay.
            return !(byte == 0 && shift > 0);
        }
    }
    return false;
}

bool OnBoardCell(int value) { return value >= 0 && value < 18; }
bool AimCell(int value) { return value >= REPLAY_AIM_MIN && value <= REPLAY_AIM_MAX; }

}  // namespace

const char* ReplayErrorText(ReplayError error) {
    switch (error) {
    case ReplayError::None: return "ok";
    case ReplayError::TooShort: return "too short";
    case ReplayError::TooLong: return "too long";
    case ReplayError::BadMagic: return "not a replay";
    case ReplayError::UnknownVersion: return "unknown format version";
    case ReplayError::OtherRules: return "made by other rules";
    case ReplayError::BadHeader: return "bad header field";
    case ReplayError::BadChecksum: return "checksum mismatch";
    case ReplayError::TooManyEvents: return "too many events";
    case ReplayError::BadEvent: return "bad event";
    case ReplayError::OutOfOrder: return "events out of order";
    case ReplayError::OffBoard: return "press outside the board";
    case ReplayError::AfterEnd: return "press after the game's end";
    case ReplayError::TrailingBytes: return "bytes after the events";
    }
    return "unknown error";
}

uint32_t Crc32(const unsigned char* data, size_t size) {
    // Reflected CRC-32 (polynomial 0xEDB88320), the one zlib and PNG use.
    static const auto table = [] {
        struct Table { uint32_t v[256]; } t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t.v[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table.v[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void EncodeReplay(const Replay& replay, std::vector<unsigned char>& out) {
    const size_t start = out.size();
    out.insert(out.end(), kMagic, kMagic + 4);
    out.push_back(replay.ticketed ? REPLAY_FORMAT_VERSION : REPLAY_FORMAT_UNTICKETED);
    out.push_back(replay.rulesVersion);
    out.push_back(replay.mode);
    out.push_back(replay.character);
    for (uint32_t word : replay.randomWords) PutU32(out, word);
    PutU32(out, replay.startFrame);
    out.push_back(replay.ending);
    out.push_back(static_cast<unsigned char>(replay.playFrames));
    out.push_back(static_cast<unsigned char>(replay.playFrames >> 8));
    PutU32(out, static_cast<uint32_t>(replay.score));
    PutVarint(out, static_cast<uint32_t>(replay.events.size()));
    int previous = 0;
    for (const ReplayEvent& event : replay.events) {
        PutVarint(out, uint32_t(event.frame - previous) << 2 | event.kind);
        previous = event.frame;
        if (event.kind == REPLAY_LEFT) {
            out.push_back(static_cast<unsigned char>(event.column));
            out.push_back(static_cast<unsigned char>(event.row));
        } else if (event.kind == REPLAY_RIGHT) {
            out.push_back(static_cast<unsigned char>(event.column - REPLAY_AIM_MIN));
            out.push_back(static_cast<unsigned char>(event.row - REPLAY_AIM_MIN));
        }
    }
    if (replay.ticketed) {
        out.insert(out.end(), replay.ticket, replay.ticket + REPLAY_TICKET_BYTES);
        out.insert(out.end(), replay.signature, replay.signature + REPLAY_SIGNATURE_BYTES);
    }
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}

size_t ReplaySignedBytes(const unsigned char* data, size_t size) {
    const size_t tail = REPLAY_SIGNATURE_BYTES + 4;
    if (data == nullptr || size < REPLAY_HEADER_BYTES + REPLAY_TICKET_BYTES + tail + 1) return 0;
    if (std::memcmp(data, kMagic, 4) != 0 || data[4] != REPLAY_FORMAT_VERSION) return 0;
    return size - tail;
}

bool SetReplaySignature(std::vector<unsigned char>& encoded, const uint8_t signature[REPLAY_SIGNATURE_BYTES]) {
    const size_t signedBytes = ReplaySignedBytes(encoded.data(), encoded.size());
    if (signedBytes == 0) return false;
    std::memcpy(encoded.data() + signedBytes, signature, REPLAY_SIGNATURE_BYTES);
    const size_t body = encoded.size() - 4;
    const uint32_t crc = Crc32(encoded.data(), body);
    PutLittleEndian(encoded.data() + body, crc, 4);
    return true;
}

namespace {

// A ranked game's ticket and signature sit between the events and the CRC.
size_t TicketTail(const unsigned char* data) {
    return data[4] == REPLAY_FORMAT_VERSION ? REPLAY_TICKET_BYTES + REPLAY_SIGNATURE_BYTES : 0;
}

// Size, magic, versions and checksum: whether the bytes are a replay of
// these rules at all.
ReplayError CheckEnvelope(const unsigned char* data, size_t size) {
    if (data == nullptr || size < REPLAY_HEADER_BYTES + 1 + 4) return ReplayError::TooShort;
    if (size > REPLAY_MAX_BYTES) return ReplayError::TooLong;
    if (std::memcmp(data, kMagic, 4) != 0) return ReplayError::BadMagic;
    if (data[4] != REPLAY_FORMAT_VERSION && data[4] != REPLAY_FORMAT_UNTICKETED) return ReplayError::UnknownVersion;
    if (size < REPLAY_HEADER_BYTES + 1 + TicketTail(data) + 4) return ReplayError::TooShort;
    if (Crc32(data, size - 4) != GetU32(data + size - 4)) return ReplayError::BadChecksum;
    if (data[5] < REPLAY_RULES_OLDEST || data[5] > REPLAY_RULES_VERSION) return ReplayError::OtherRules;
    // Ranked games came with version 2: no ticketed game was ever played
    // under older rules.
    if (data[4] == REPLAY_FORMAT_VERSION && data[5] != REPLAY_RULES_VERSION) return ReplayError::OtherRules;
    return ReplayError::None;
}

ReplayError DecodeHeader(const unsigned char* data, Replay& out) {
    out.rulesVersion = data[5];
    out.mode = data[6];
    out.character = data[7];
    for (int k = 0; k < 4; ++k) out.randomWords[k] = GetU32(data + 8 + 4 * k);
    out.startFrame = GetU32(data + 24);
    out.ending = data[28];
    out.playFrames = static_cast<uint16_t>(data[29] | data[30] << 8);
    out.score = static_cast<int32_t>(GetU32(data + 31));
    if (out.mode > 1 || out.character > 1 || out.ending > REPLAY_ABANDONED ||
        out.playFrames < 1 || out.playFrames > REPLAY_PLAY_FRAMES || out.score < 0) {
        return ReplayError::BadHeader;
    }
    // All four words zero is the one state the generator never leaves: every
    // draw is 0, and a deal would wait forever for a free cell. Seeding never
    // makes it.
    if ((out.randomWords[0] | out.randomWords[1] | out.randomWords[2] | out.randomWords[3]) == 0) {
        return ReplayError::BadHeader;
    }
    return ReplayError::None;
}

// The events one after another, each judged against those before it: what
// the game could have recorded, and nothing else.
class EventReader {
public:
    EventReader(const unsigned char* at, const unsigned char* end, Replay& out) : at_(at), end_(end), out_(out) {}

    ReplayError ReadAll() {
        uint32_t count = 0;
        if (!GetVarint(at_, end_, count)) return ReplayError::BadEvent;
        if (count > uint32_t(REPLAY_MAX_EVENTS)) return ReplayError::TooManyEvents;
        // Every event takes at least one byte, so a count beyond what is left
        // is refused before anything is reserved for it.
        if (count > uint32_t(end_ - at_)) return ReplayError::BadEvent;
        out_.events.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            const ReplayError error = ReadOne();
            if (error != ReplayError::None) return error;
        }
        if (at_ != end_) return ReplayError::TrailingBytes;
        if ((out_.ending == REPLAY_ABANDONED) != escaped_) return ReplayError::BadHeader;
        return ReplayError::None;
    }

private:
    ReplayError ReadOne() {
        uint32_t word = 0;
        if (!GetVarint(at_, end_, word)) return ReplayError::BadEvent;
        const uint32_t kind = word & 3u;
        const uint32_t delta = word >> 2;
        if (kind > REPLAY_RIGHT) return ReplayError::BadEvent;
        if (delta > uint32_t(REPLAY_PLAY_FRAMES)) return ReplayError::AfterEnd;
        frame_ += delta;
        // Escape ends the game in its own frame, whose later presses still count.
        if (frame_ >= out_.playFrames || (escaped_ && delta != 0)) return ReplayError::AfterEnd;
        if (delta == 0 && int(kind) <= lastKind_) return ReplayError::OutOfOrder;
        const bool afterLeftThisFrame = delta == 0 && lastKind_ == REPLAY_LEFT;
        lastKind_ = int(kind);

        ReplayEvent event{static_cast<uint16_t>(frame_), static_cast<uint8_t>(kind), 0, 0};
        const ReplayError error =
            kind == REPLAY_ESCAPE ? ReadEscape() : ReadAim(kind, afterLeftThisFrame, event);
        if (error != ReplayError::None) return error;
        out_.events.push_back(event);
        return ReplayError::None;
    }

    ReplayError ReadEscape() {
        escaped_ = true;
        // An abandoned game ends in the frame of its Escape.
        if (frame_ + 1 != out_.playFrames || out_.ending != REPLAY_ABANDONED) return ReplayError::BadEvent;
        return ReplayError::None;
    }

    ReplayError ReadAim(uint32_t kind, bool afterLeftThisFrame, ReplayEvent& event) {
        if (end_ - at_ < 2) return ReplayError::BadEvent;
        int column = at_[0];
        int row = at_[1];
        at_ += 2;
        if (kind == REPLAY_LEFT) {
            if (!OnBoardCell(column) || !OnBoardCell(row)) return ReplayError::OffBoard;
        } else {
            column += REPLAY_AIM_MIN;
            row += REPLAY_AIM_MIN;
            if (!AimCell(column) || !AimCell(row)) return ReplayError::OffBoard;
            // The special move exists once per game, and only in Standard.
            if (special_ || out_.mode != 0) return ReplayError::BadEvent;
            // Both buttons of one frame share the one mouse position.
            if (afterLeftThisFrame && (column != lastColumn_ || row != lastRow_)) return ReplayError::BadEvent;
            special_ = true;
        }
        event.column = static_cast<int8_t>(column);
        event.row = static_cast<int8_t>(row);
        lastColumn_ = column;
        lastRow_ = row;
        return ReplayError::None;
    }

    const unsigned char* at_;
    const unsigned char* end_;
    Replay& out_;
    uint32_t frame_ = 0;
    int lastKind_ = -1;
    int lastColumn_ = 0;
    int lastRow_ = 0;
    bool special_ = false;
    bool escaped_ = false;
};

}  // namespace

ReplayError DecodeReplay(const unsigned char* data, size_t size, Replay& out) {
    out = Replay{};
    ReplayError error = CheckEnvelope(data, size);
    if (error == ReplayError::None) error = DecodeHeader(data, out);
    if (error != ReplayError::None) return error;
    const unsigned char* end = data + size - 4 - TicketTail(data);
    if (end != data + size - 4) {
        // The ticket's own checks (its seal above all) are the server's; the
        // replay only carries it.
        out.ticketed = true;
        std::memcpy(out.ticket, end, REPLAY_TICKET_BYTES);
        std::memcpy(out.signature, end + REPLAY_TICKET_BYTES, REPLAY_SIGNATURE_BYTES);
    }
    return EventReader(data + REPLAY_HEADER_BYTES, end, out).ReadAll();
}

ReplayRecorder::ReplayRecorder() = default;

void ReplayRecorder::Begin(const uint32_t randomWords[4], int mode, int character,
                           uint32_t startFrame) {
    header_ = Replay{};
    std::memcpy(header_.randomWords, randomWords, sizeof header_.randomWords);
    header_.mode = static_cast<uint8_t>(mode == 1 ? 1 : 0);
    header_.character = static_cast<uint8_t>(character == 1 ? 1 : 0);
    header_.startFrame = startFrame;
    header_.ticketed = false;
    count_ = 0;
    recording_ = true;
}

void ReplayRecorder::SetTicket(const uint8_t ticket[REPLAY_TICKET_BYTES]) {
    header_.ticketed = true;
    std::memcpy(header_.ticket, ticket, REPLAY_TICKET_BYTES);
    std::memset(header_.signature, 0, REPLAY_SIGNATURE_BYTES);
}

void ReplayRecorder::Add(int frame, uint8_t kind, int column, int row) {
    if (!recording_ || count_ >= REPLAY_MAX_EVENTS) return;
    if (frame < 0 || frame >= REPLAY_PLAY_FRAMES) return;
    if (count_ > 0) {
        const ReplayEvent& last = events_[count_ - 1];
        if (frame < last.frame || (frame == last.frame && kind <= last.kind)) return;
    }
    events_[count_++] = ReplayEvent{static_cast<uint16_t>(frame), kind, static_cast<int8_t>(column),
                                    static_cast<int8_t>(row)};
}

void ReplayRecorder::Escape(int frame) { Add(frame, REPLAY_ESCAPE, 0, 0); }

void ReplayRecorder::Left(int frame, int column, int row) {
    if (column < 0 || column >= 18 || row < 0 || row >= 18) return;
    Add(frame, REPLAY_LEFT, column, row);
}

void ReplayRecorder::Right(int frame, int column, int row) {
    // Aims further out than two cells off the board touch nothing, exactly
    // like the nearest aim kept.
    Add(frame, REPLAY_RIGHT, std::clamp(column, REPLAY_AIM_MIN, REPLAY_AIM_MAX),
        std::clamp(row, REPLAY_AIM_MIN, REPLAY_AIM_MAX));
}

void ReplayRecorder::OnPress(const Press& press) {
    switch (press.kind) {
    case PRESS_ESCAPE: Escape(press.frame); break;
    case PRESS_LEFT: Left(press.frame, press.column, press.row); break;
    case PRESS_RIGHT: Right(press.frame, press.column, press.row); break;
    default: break;
    }
}

bool ReplayRecorder::Finish(ReplayEnding ending, int playFrames, int32_t score,
                            std::vector<unsigned char>& out) {
    if (!recording_) return false;
    recording_ = false;
    header_.ending = ending;
    header_.playFrames = static_cast<uint16_t>(std::clamp(playFrames, 1, REPLAY_PLAY_FRAMES));
    header_.score = score < 0 ? 0 : score;
    header_.events.assign(events_, events_ + count_);
    EncodeReplay(header_, out);
    return true;
}

bool ReplayEndingChanged(const Replay& replay, int32_t endReason) {
    // 1 -> 2: a Respect board left without pairs is held two seconds before
    // the end phase. Nothing else changed: every Standard game, and every
    // Respect game that ran out of time, was cleared or was left, plays out
    // as it did.
    return replay.rulesVersion < 2 && replay.mode == MODE_RESPECT && endReason == END_NO_PAIRS;
}

bool ReplayMayEndChanged(const Replay& replay) {
    // Only a Respect game that ended before its time can have ended without
    // pairs; telling that from a cleared board takes a re-play.
    return replay.rulesVersion < 2 && replay.mode == MODE_RESPECT && replay.ending == REPLAY_GAME_OVER &&
           replay.playFrames < REPLAY_PLAY_FRAMES;
}
