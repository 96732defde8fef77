// The ranking server's record decoder on arbitrary query text. Whatever it
// accepts must be a record the game could have sent, and must be the one
// and only text for that record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/player_name.h"
#include "server/record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ScoreRecord record;
    std::memset(&record, 0xA5, sizeof record);
    const ScoreRecord untouched = record;

    if (DecodeScoreRecord(text, record) != RecordError::None) {
        // Refused: the caller's record is left as it was.
        if (std::memcmp(&record, &untouched, sizeof record) != 0) std::abort();
        return 0;
    }

    if (size != SCORE_RECORD_TEXT_SIZE) std::abort();
    const size_t nameLength = strnlen(record.name, sizeof record.name);
    if (nameLength < 1 || nameLength > size_t(PLAYER_NAME_MAX)) std::abort();
    for (size_t i = 0; i < nameLength; ++i) {
        if (!IsPlayerNameCharacter(record.name[i])) std::abort();
    }
    if (record.score < 0 || record.character > 1 || record.mode > 1) std::abort();

    // Canonical: the record encodes back to exactly the accepted text.
    if (EncodeScoreRecord(record) != text) std::abort();
    return 0;
}
