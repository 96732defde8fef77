// The command line: launchers add arguments of their own, so only --replay,
// --ranking-server, --help and --version are read; anything else is passed over with a note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game.h"
#include "app/options.h"

namespace {

// One command line and what ReadGameOptions must make of it.
struct Case {
    std::vector<const char*> args;  // after the program name
    bool stop;
    int status;
    bool watch;
    // "" when no --replay was read.
    const char* replay;
    const char* outStarts;   // standard output begins with this ("" for nothing)
    const char* errHas;      // standard error holds this ("" for nothing)
    // The default nullptr lets cases written without this field mean "none given".
    const char* rankingServer = nullptr;  // --ranking-server's address, nullptr: none given
};

// Unknown arguments only add a note to err and never stop the run. The --replay and
// --ranking-server options without a value stop with status 2. --help and --version stop with
// status 0 after writing to out, and an unknown argument before --version is still noted. A
// trailing slash is dropped from the server address. An empty address still counts as given, with
// value "".
TEST(GameOptions, OnlyTheGamesOwnOptionsAreRead) {
    const Case cases[] = {
        {{}, false, 0, false, "", "", ""},
        {{"foo"}, false, 0, false, "", "", "ignoring the argument 'foo'"},
        {{"%U", "--fullscreen"}, false, 0, false, "", "", "'--fullscreen'"},
        {{"--replay", "a.rpl"}, false, 0, true, "a.rpl", "", ""},
        {{"x", "--replay", "b.rpl", "y"}, false, 0, true, "b.rpl", "", "'y'"},
        {{"--replay"}, true, 2, false, "", "", "--replay needs a file name"},
        {{"--help"}, true, 0, false, "", "usage: korvamoss", ""},
        {{"foo", "--version"}, true, 0, false, "", "korvamoss ", "'foo'"},
        {{"--ranking-server", "http://127.0.0.1:8417/"}, false, 0, false, "", "", "", "http://127.0.0.1:8417"},
        {{"--ranking-server", ""}, false, 0, false, "", "", "", ""},
        {{"--ranking-server"}, true, 2, false, "", "", "--ranking-server needs an address"},
    };
    for (const Case& c : cases) {
        // The program name comes first, as main would pass it, so ReadGameOptions sees an
        // argc/argv pair laid out as usual.
        std::vector<const char*> argv{"korvamoss"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string out, err;
        const GameOptions o = ReadGameOptions(int(argv.size()), argv.data(), out, err);
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(o.stop, c.stop) << name;
        // status is only compared for stopping cases; for the others it is not checked.
        if (c.stop) {
            EXPECT_EQ(o.status, c.status) << name;
        }
        EXPECT_EQ(o.watch, c.watch) << name;
        EXPECT_EQ(o.replay, c.replay) << name;
        EXPECT_EQ(o.hasRankingServer, c.rankingServer != nullptr) << name;
        if (c.rankingServer) {
            EXPECT_EQ(o.rankingServer, c.rankingServer) << name;
        }
        // An empty expectation means the stream must stay empty, not just lack some text.
        if (*c.outStarts) {
            EXPECT_EQ(out.rfind(c.outStarts, 0), 0u) << name << ": " << out;
        } else {
            EXPECT_EQ(out, "") << name;
        }
        if (*c.errHas) {
            EXPECT_NE(err.find(c.errHas), std::string::npos) << name << ": " << err;
        } else {
            EXPECT_EQ(err, "") << name;
        }
    }
}

// The argv arrays end in nullptr, as main's do. RunGame must return 0 for both options without
// opening a window.
TEST(GameOptions, HelpAndVersionEndBeforeAnyWindowWithStatusZero) {
    const char* help[] = {"korvamoss", "--help", nullptr};
    EXPECT_EQ(RunGame(2, const_cast<char**>(help)), 0);
    const char* version[] = {"korvamoss", "--version", nullptr};
    EXPECT_EQ(RunGame(2, const_cast<char**>(version)), 0);
    // The build must supply a real version string instead of the "unknown" fallback.
    EXPECT_STRNE(GameVersion(), "unknown") << "the build gives the package's version";
}

}  // namespace
