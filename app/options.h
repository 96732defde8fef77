// The game's command line. The game has always ignored what it is given, and
// launchers and file managers add arguments of their own, so only the few
// options below are read and anything else is passed over with a note.
#pragma once

#include <string>

struct GameOptions {
    // Ends the program before any window opens, with this status.
    bool stop = false;
    int status = 0;
    bool watch = false;  // --replay FILE: watch a recorded game, then end
    std::string replay;
    // --ranking-server URL: this run's ranking server, over config.txt's
    // (scripts/play points the game at the server it starts beside it).
    bool hasRankingServer = false;
    std::string rankingServer;
};

// `out` receives what standard output should show (help, version), `err`
// what standard error should (ignored arguments, a missing file name).
GameOptions ReadGameOptions(int argc, const char* const* argv, std::string& out, std::string& err);

const char* GameVersion();
