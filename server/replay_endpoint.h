// POST /product/qz41/replay.cgi: the 18-byte score record followed by the
// game's replay. The record is checked as register.cgi checks it, the replay
// is re-played with the game's own rules, and only a game that reproduces its
// record marks that record verified. Pure: bytes in, answer out; the HTTP
// layer bounds the body and the store applies markVerified.
#pragma once

#include <cstddef>
#include <string>

#include "server/record.h"

struct ReplayPostAnswer {
    int status = 400;          // 200 verified; 400 refused; 413 body too large
    std::string body;          // short text for the client
    bool markVerified = false; // the store marks `record` verified (200 only)
    ScoreRecord record;        // the decoded record (valid when markVerified)
    std::string log;           // one line for the access log on refusal; empty on 200
    // A refusal of a replay that was read whole but does not reproduce its
    // record (a tampered one), as against one that could not be read.
    bool tampered = false;
    int frames = 0;            // Play frames the re-play ran (200 only)
};

ReplayPostAnswer HandleReplayPost(const unsigned char* body, size_t size);
