/*
 * Turns the 24-character text of a score record into a ScoreRecord. The checks run in a fixed
 * order (length, alphabet, name bytes, then score, character and mode), and the first one that
 * fails names the error. The other two functions give the reverse encoding and the refusal
 * messages.
 */
#include "server/record.h"

#include "core/player_name.h"

RecordError DecodeScoreRecord(std::string_view text, ScoreRecord& out) {
    if (text.size() != SCORE_RECORD_TEXT_SIZE) return RecordError::Length;
    PackedScoreRecord bytes;
    if (!ScoreRecordFromText(text, bytes)) return RecordError::Alphabet;

    size_t nameLength = 0;
    // The name runs up to its first zero byte and is never longer than PLAYER_NAME_MAX.
    while (nameLength < PLAYER_NAME_MAX && bytes[RECORD_NAME_AT + nameLength] != 0) {
        if (!IsPlayerNameCharacter(char(bytes[RECORD_NAME_AT + nameLength]))) return RecordError::Name;
        ++nameLength;
    }
    if (nameLength == 0) return RecordError::Name;
    // Every byte after the name's end must be zero, so a name field holding "AB", a zero byte and
    // then "C" is refused.
    for (size_t i = nameLength; i < PLAYER_NAME_MAX; ++i) {
        if (bytes[RECORD_NAME_AT + i] != 0) return RecordError::Name;
    }

    const ScoreRecord record = UnpackScoreRecord(bytes.data());
    if (record.score < 0) return RecordError::Score;
    if (record.character > 1) return RecordError::Character;
    if (record.mode > 1) return RecordError::Mode;
    // out is assigned only after every check has passed.
    out = record;
    return RecordError::None;
}

std::string EncodeScoreRecord(const ScoreRecord& record) { return ScoreRecordText(PackScoreRecord(record).data()); }

const char* DescribeRecordError(RecordError error) {
    switch (error) {
        case RecordError::None: return "ok";
        case RecordError::Length: return "data must be 24 characters";
        case RecordError::Alphabet: return "data is not URL-safe Base64";
        case RecordError::Name: return "name must be 1 to 8 letters or digits";
        case RecordError::Score: return "score must not be negative";
        case RecordError::Character: return "character must be 0 or 1";
        case RecordError::Mode: return "mode must be 0 or 1";
    }
    return "bad record";
}
