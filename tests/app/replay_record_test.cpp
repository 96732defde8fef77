// A game played through the real frames by the scene bot is recorded, kept in
// replays/, sent after REGISTER, verified by the ranking server's verifier,
// and plays back with --replay to the same score on the game-over screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/recording.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/ticket.h"
#include "front/ranked_ticket.h"
#include "front/title.h"
#include "front/gameover.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "play/player.h"
#include "play/replay.h"
#include "front/replay_files.h"
#include "tests/front/front_support.h"
#include "tests/support/harness.h"
#include "tests/support/scene_bot.h"

namespace {

namespace fs = std::filesystem;

// The real ranking server on a free loopback port, listing only verified
// records, so its ranking answer shows whether the game's replay convinced it.
class VerifyingServer {
public:
    // Deals ranked games with the secret in secretPath. Its calendar clock is
    // the real one shifted by the seconds in clockFile (libfaketime reads the
    // file at every call), so a test can let a game's minute and a half pass
    // for the server in an instant; its timeouts run on the real monotonic
    // clock.
    bool Start(const std::string& database, const std::string& secretPath, const std::string& clockFile) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return false;
        const std::string binary = std::string(KORVA_BINARY_DIR) + "/server/korvamoss-server";
        pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            setenv("LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1", 1);
            setenv("FAKETIME_TIMESTAMP_FILE", clockFile.c_str(), 1);
            setenv("FAKETIME_NO_CACHE", "1", 1);
            setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
            // A sanitized server is fine with the preload coming first.
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            execl(binary.c_str(), binary.c_str(), "--port", "0", "--bind", "127.0.0.1", "--db", database.c_str(),
                  "--access-log", "off", "--verified-only", "--ticket-secret", secretPath.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // The first line names the port: "... listening on http://127.0.0.1:PORT ...".
        FILE* out = fdopen(pipeFds[0], "r");
        char line[256] = {};
        const bool read = out != nullptr && std::fgets(line, sizeof line, out) != nullptr;
        if (out != nullptr) std::fclose(out);
        const char* at = read ? std::strstr(line, "http://127.0.0.1:") : nullptr;
        if (at == nullptr) return false;
        url.assign(at, std::strcspn(at, " \n"));
        return true;
    }
    ~VerifyingServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int status;
        waitpid(pid, &status, 0);
    }
    std::string url;

private:
    pid_t pid = -1;
};

class ReplayRecording : public test::GameFixture {
protected:
    fronttest::EnglishTexts english;  // REPLAY and the ticket's line are read back from the screen
    void SetUp() override {
        GameFixture::SetUp();
        fs::copy(fs::path(KORVA_SOURCE_DIR) / "game", folder.path(), fs::copy_options::recursive);
        WriteDefaultConfig();
        // Plain pictures and a font the test can read the score back in.
        fronttest::WriteFrontArt();
        UseSeams();
    }
    void UseSeams() {
        SetHttpSeam([](const std::string&, const HttpOptions&) { return std::string(); });
        SetHttpPostSeam([this](const std::string& url, const std::string& body) {
            posts.push_back({url, body});
            return HttpPostAnswer{postStatus, ""};
        });
    }
    void TearDown() override {
        StopPlayback();
        SetHttpPostSeam(nullptr);
        SetHttpSeam(nullptr);
        GameFixture::TearDown();
    }

    // Runs korva-verify on bytes written to a file; its first output line.
    std::string Verify(const std::string& bytes, const char* option = "") {
        const std::string path = (fs::path(folder.path()) / "verify-input.bin").string();
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        const std::string command =
            std::string(KORVA_BINARY_DIR) + "/tools/korva-verify " + option + " '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        char line[256] = {};
        if (pipe == nullptr || std::fgets(line, sizeof line, pipe) == nullptr) line[0] = 0;
        if (pipe) pclose(pipe);
        return line;
    }

    struct Post {
        std::string url, body;
    };
    std::vector<Post> posts;
    int postStatus = 200;
};

TEST_F(ReplayRecording, BotGameIsKeptSentVerifiedAndPlaysBack) {
    StartGame();
    bot::SceneBot player(777u);
    ASSERT_TRUE(player.ReachTitleMenu());
    bot::GameResult game;
    ASSERT_TRUE(player.PlayGame(0, MODE_STANDARD, game));
    ASSERT_GT(game.clicks, 20);

    // Kept: the first numbered game and the mode's best, the same bytes.
    const std::string kept = folder.Read("replays/game-000001.kvr");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(folder.Read("replays/best-standard.kvr"), kept);
    EXPECT_LE(kept.size(), 2048u);
    Replay replay;
    ASSERT_EQ(DecodeReplay(reinterpret_cast<const unsigned char*>(kept.data()), kept.size(), replay),
              ReplayError::None);
    EXPECT_EQ(replay.score, game.score);
    EXPECT_EQ(replay.mode, MODE_STANDARD);
    EXPECT_EQ(replay.playFrames, GAME_FRAMES);
    bool special = false;
    for (const ReplayEvent& e : replay.events) special = special || e.kind == REPLAY_RIGHT;
    EXPECT_TRUE(special) << "the bot's special move is in the replay";
    // The headless rules re-play it to the same end.
    char expected[64];
    std::snprintf(expected, sizeof expected, "score %d frames %d", game.score, game.playFrames);
    EXPECT_EQ(Verify(kept, "--replay").rfind(expected, 0), 0u) << Verify(kept, "--replay");

    // REGISTER from the game-over screen: the GET as always, then the POST.
    globals.scene = SCENE_GAMEOVER;
    Mouse((REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2, REGISTER_BUTTON_RECT.top + 4, 1);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, settings.rankingServer + "/product/qz41/replay.cgi");
    ASSERT_EQ(posts[0].body.size(), SCORE_RECORD_SIZE + kept.size());
    EXPECT_EQ(posts[0].body.substr(SCORE_RECORD_SIZE), kept);
    EXPECT_EQ(Verify(posts[0].body).rfind("verified", 0), 0u) << Verify(posts[0].body);
    // The same record with a better score does not verify.
    std::string forged = posts[0].body;
    forged[9] = static_cast<char>(forged[9] + 1);
    EXPECT_EQ(Verify(forged).rfind("score does not match", 0), 0u) << Verify(forged);

    // The server's 200 to the replay is what the player is told.
    EXPECT_EQ(globals.gameover->CurrentRegisterResult(), RegisterResult::Verified);
    // Registered once: a second press sends neither request again.
    Mouse((REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2, REGISTER_BUTTON_RECT.top + 4, 1);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    EXPECT_EQ(posts.size(), 1u);

    // A server without the endpoint (the next game's REGISTER): the score is
    // sent and nothing else changes.
    postStatus = 404;
    globals.game->player.Reset();
    Mouse((REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2, REGISTER_BUTTON_RECT.top + 4, 1);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_EQ(globals.gameover->CurrentRegisterResult(), RegisterResult::Sent);
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);

    // Back to the title, then watch it: same end, same score on screen, exit.
    Mouse(10, 10, 2);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    ASSERT_EQ(globals.scene, SCENE_TITLE);
    globals.game->player.bestScore[MODE_STANDARD] = 0;  // the watched game must not become the best
    std::string why;
    ASSERT_TRUE(LoadPlayback((fs::path(folder.path()) / "replays/best-standard.kvr").string(), why)) << why;
    ASSERT_TRUE(RunUntilScene(SCENE_PLAY, 5));
    RunFrames(READY_FRAMES + 2);
    // What is watched says so, in the margin under the board.
    EXPECT_EQ(fronttest::ReadText(24, 456, 6), "REPLAY");
    ASSERT_TRUE(RunUntilScene(SCENE_GAMEOVER, GAME_FRAMES + END_FRAMES + 2));
    EXPECT_EQ(globals.game->player.score, game.score);
    RunFrames(2);
    char text[16];
    std::snprintf(text, sizeof text, "%06d", game.score);
    EXPECT_EQ(fronttest::ReadText(GAMEOVER_SCORE_X, GAMEOVER_SCORE_Y, 10), text);
    int frames = 0;
    while (RunFrames(1) && frames < 400) ++frames;
    EXPECT_TRUE(globals.quitRequested) << "playback ends the process after its game over";
    EXPECT_LT(frames, 400);
    const std::string save = folder.Read("save.dat");
    ASSERT_EQ(save.size(), 8u);
    EXPECT_EQ(save[0] | save[1] | save[2] | save[3], 0) << "watching saved nothing as a best";
    // Playback records nothing new.
    EXPECT_TRUE(folder.Read("replays/game-000002.kvr").empty());
}

// An honest game played by the scene bot through real frames, with a ticket
// from a real ranking server on loopback: the New Game page gets the ticket
// in the background and says so, the game is dealt from it, and REGISTER's
// replay is verified (the game says "Verified" and the verified list shows
// the score).
TEST_F(ReplayRecording, RankedBotGameIsVerifiedByARealServer) {
    const fs::path dir = folder.path();
    const std::string secret = (dir / "ticket.secret").string();
    {
        std::string bytes(32, '\0');
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = char(k * 37 + 11);
        FILE* file = std::fopen(secret.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    }
    const std::string clockFile = (dir / "server-clock").string();
    auto setServerClock = [&](const char* shift) {
        FILE* file = std::fopen(clockFile.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(shift, file);
        std::fclose(file);
    };
    setServerClock("+0");
    VerifyingServer server;
    ASSERT_TRUE(server.Start((dir / "ranking.db").string(), secret, clockFile));
    SetHttpSeam(nullptr);
    SetHttpPostSeam(nullptr);

    StartGame();
    bot::SceneBot player(4242u);
    ASSERT_TRUE(player.ReachTitleMenu());
    // The server checks a ticket request's time against its own clock: the
    // game's calendar is the real one here, not the fixture's fixed day.
    SetCalendarClock(nullptr);
    settings.rankingServer = server.url;
    EXPECT_EQ(fs::status(dir / "player.key").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the key is made at the first start, for the player's eyes only";

    // The New Game page asks; frames go on while the answer comes.
    Mouse((MenuEntryRect(0).left + MenuEntryRect(0).right) / 2, MenuEntryRect(0).top + 4, 1);
    RunFrames(1);
    Mouse(10, 10, 0);
    ASSERT_EQ(globals.title->page, TITLE_START);
    EXPECT_EQ(fronttest::ReadText(int(RANKED_LINE_CENTRE_X) - 9 * 8, int(RANKED_LINE_Y), 8), kUnrankedLine);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!TicketInHand() && std::chrono::steady_clock::now() < until) {
        RunFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(TicketInHand()) << "no ticket from the loopback server";
    RunFrames(1);
    EXPECT_EQ(fronttest::ReadText(int(RANKED_LINE_CENTRE_X) - 9 * 6, int(RANKED_LINE_Y), 6), kRankedLine);
    Mouse(10, 10, 2);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    ASSERT_EQ(globals.title->page, TITLE_MENU);

    bot::GameResult game;
    player.SetClickEvery(8);  // a person's pace
    player.SetHandPace(true);  // and a hand's across the board
    ASSERT_TRUE(player.PlayGame(0, MODE_STANDARD, game));
    ASSERT_GT(game.clicks, 20);
    ASSERT_NE(CurrentGameTicket(), nullptr) << "START took the ticket";
    Replay replay;
    const std::vector<unsigned char>& kept = LastFinishedReplay();
    ASSERT_EQ(DecodeReplay(kept.data(), kept.size(), replay), ReplayError::None);
    EXPECT_TRUE(replay.ticketed);
    Ticket ticket;
    ASSERT_TRUE(UnpackTicket(replay.ticket, sizeof replay.ticket, ticket));
    EXPECT_EQ(std::memcmp(ticket.words, replay.randomWords, sizeof ticket.words), 0) << "dealt from the ticket";
    EXPECT_EQ(replay.score, game.score);

    // The game took its minute and a half, as far as the server can tell.
    setServerClock("+150");
    globals.scene = SCENE_GAMEOVER;
    Mouse((REGISTER_BUTTON_RECT.left + REGISTER_BUTTON_RECT.right) / 2, REGISTER_BUTTON_RECT.top + 4, 1);
    RunFrames(1);
    Mouse(10, 10, 0);
    RunFrames(1);
    EXPECT_EQ(globals.gameover->CurrentRegisterResult(), RegisterResult::Verified);
    char ranking[512] = {};
    const std::string rankingUrl = server.url + "/product/qz41/ranking.cgi?mode=0";
    ASSERT_GT(HttpFetch(rankingUrl.c_str(), HttpOptions{}, ranking, sizeof ranking), 0);
    const std::string first(ranking, std::strcspn(ranking, "\n"));
    EXPECT_EQ(first, "1," + globals.playerName + "," + std::to_string(game.score) + ",0") << ranking;
    settings.rankingServer.clear();
}

}  // namespace
