// The server's judgement of the 18-byte score record the game sends to
// register.cgi (its layout and text form are core/score_record.h). Kept apart
// from the server so the decoder can be fuzzed and tested on its own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/score_record.h"

enum class RecordError {
    None,
    Length,     // not exactly 24 characters
    Alphabet,   // a character outside A-Z a-z 0-9 - _
    Name,       // not 1..8 letters/digits followed by zero bytes
    Score,      // negative
    Character,  // not 0 or 1
    Mode,       // not 0 or 1
};

// Decodes the URL-safe text into a record. Everything the game cannot have
// sent is refused; out is written only when the result is RecordError::None.
RecordError DecodeScoreRecord(std::string_view text, ScoreRecord& out);

// The record in the same URL-safe form the game sends.
std::string EncodeScoreRecord(const ScoreRecord& record);

const char* DescribeRecordError(RecordError error);
