/*
 * Turns the command line into a GameOptions value plus the text to print, reading arguments left
 * to right after the program name. Help or version stops the scan at once with status 0. A flag
 * that lacks its value stops it with status 2. Any other unknown argument is noted in err and
 * skipped.
 */
#include "app/options.h"

#ifndef KORVA_VERSION_TEXT
// Builds that define no version text report "unknown" for --version.
#define KORVA_VERSION_TEXT "unknown"
#endif

namespace {

constexpr const char* kHelp =
    "usage: korvamoss [--replay FILE] [--ranking-server URL]\n"
    "  --replay FILE             watch a recorded game (a file from replays/), then end\n"
    "  --ranking-server URL      use this ranking server instead of config.txt's RankingServer\n"
    "  --help                    show this and end\n"
    "  --version                 show the version and end\n"
    "Other arguments are ignored.\n";

}  // namespace

const char* GameVersion() { return KORVA_VERSION_TEXT; }

GameOptions ReadGameOptions(int argc, const char* const* argv, std::string& out, std::string& err) {
    GameOptions options;
    // The null check stops at a null entry even when argc claims more arguments.
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            out += kHelp;
            options.stop = true;
            options.status = 0;
            return options;
        }
        if (option == "--version") {
            out += std::string("korvamoss ") + GameVersion() + "\n";
            options.stop = true;
            options.status = 0;
            return options;
        }
        if (option == "--replay") {
            if (i + 1 >= argc || !argv[i + 1]) {
                err += "korvamoss: --replay needs a file name\n";
                options.stop = true;
                options.status = 2;
                return options;
            }
            options.watch = true;
            // The pre-increment consumes the file name so it is not read as an option; a later
            // --replay replaces an earlier one.
            options.replay = argv[++i];
            continue;
        }
        if (option == "--ranking-server") {
            if (i + 1 >= argc || !argv[i + 1]) {
                err += "korvamoss: --ranking-server needs an address\n";
                options.stop = true;
                options.status = 2;
                return options;
            }
            options.hasRankingServer = true;
            options.rankingServer = argv[++i];
            while (!options.rankingServer.empty() && options.rankingServer.back() == '/')
                options.rankingServer.pop_back();
            continue;
        }
        err += "korvamoss: ignoring the argument '" + option + "'\n";
    }
    return options;
}
