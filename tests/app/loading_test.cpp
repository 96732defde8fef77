// The loading scene and the one-time set-up, through whole frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/globals.h"
#include "core/sound_tables.h"
#include "app/loading.h"
#include "core/savedata.h"
#include "net/credential_file.h"
#include "net/launcher_file.h"
#include "platform/harness.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "play/board.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

constexpr int64_t CLOCK = 1700000000;  // the fixture's calendar clock

// Counts the board's cells per piece kind and compares each kind from 1 upward with pieceCounts
// for the mode; kind 0 is not checked. Each cell type must be below PIECE_KINDS to index counts.
void ExpectDealtFor(int mode, const CBlock& block) {
    int counts[PIECE_KINDS] = {};
    for (const Cell& cell : block.cells) ++counts[cell.type];
    for (int kind = 1; kind < PIECE_KINDS; ++kind) {
        EXPECT_EQ(counts[kind], pieceCounts[mode][kind]) << "mode " << mode << " kind " << kind;
    }
}

// Always names the player "tester"; extra lines go after the two volumes, so added keys can be
// tested alongside them.
void WriteConfig(const test::ScratchFolder& folder, const std::string& extra = "",
                 int bgm = 100, int se = 100) {
    folder.Write("config.txt", "Name : \"tester\";\nBGMVolume : " + std::to_string(bgm) +
                                   ";\nSEVolume : " + std::to_string(se) + ";\n" + extra);
}

// Writes the launcher settings exactly as BuildLauncherSettingsFile encodes them, byte for byte.
void WriteLauncher(const test::ScratchFolder& folder, int music, int effects, int link,
                   const std::string& verifier) {
    const auto file = BuildLauncherSettingsFile(music, effects, link, verifier);
    folder.Write("vkp17.cfg", std::string(file.begin(), file.end()));
}

using LoadingScene = FrontFixture;

// Timeline: 32 fade-in frames, then the set-up frame (33rd), then 32 more frames before the title.
// Here nothing is pending, so loadsDoneAt equals the ticks value in the set-up frame.
TEST_F(LoadingScene, WithNothingLeftToLoadTheTitleComes32FramesAfterTheSetUp) {
    // No pictures at all: every load has "arrived" in the set-up frame.
    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES));
    EXPECT_EQ(globals.game, nullptr) << "no set-up during the fade-in";
    EXPECT_EQ(globals.loading->ticks, 32);

    ASSERT_TRUE(RunFrames(1));
    ASSERT_NE(globals.game, nullptr);
    ASSERT_NE(globals.playView, nullptr);
    ASSERT_NE(globals.title, nullptr);
    ASSERT_NE(globals.gameover, nullptr);
    EXPECT_EQ(globals.loading->loadsDoneAt, 32);
    EXPECT_EQ(globals.playerName, "tester");

    // Whatever happens meanwhile, the hand-over brings the mode the set-up
    // chose (nothing remembered: the standard one), a reset player and a
    // fresh deal.
    globals.game->mode = MODE_RESPECT;
    globals.game->player.score = 55;
    // Emptying every cell means ExpectDealtFor at the hand-over can only pass after a fresh deal.
    for (Cell& cell : globals.game->block.cells) cell.type = PIECE_EMPTY;
    // The set-up frame plus 31 makes 32 frames: still loading and the title music not yet started.
    ASSERT_TRUE(RunFrames(31));
    EXPECT_EQ(globals.scene, SCENE_LOADING);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 0);

    ASSERT_TRUE(RunFrames(1));
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_EQ(globals.game->mode, MODE_STANDARD);
    EXPECT_EQ(globals.game->player.score, 0);
    ExpectDealtFor(MODE_STANDARD, globals.game->block);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    EXPECT_EQ(globals.title->timer, 0);
    // 32 fade-in frames, 1 set-up frame and 32 waiting frames make 65.
    EXPECT_EQ(globals.frameCount, 65) << "every frame counts, loading ones too";

    // The loading scene keeps counting only while loads are pending.
    ASSERT_TRUE(RunFrames(10));
    // ticks stays at its hand-over value of 65, while the title timer and frameCount both advance
    // by 10.
    EXPECT_EQ(globals.loading->ticks, 65);
    EXPECT_EQ(globals.title->timer, 10);
    EXPECT_EQ(globals.frameCount, 75);
}

// The backdrop is finished first so the fade-in can be measured. Its low byte ramps about 8 per
// frame: frame 31 gives 248, and frame 32 shows LOADBACK in full.
TEST_F(LoadingScene, FadesInWaitsForThePicturesAndFadesOut) {
    WriteFrontArt();
    StartGame();
    harness::FinishLoads();  // the backdrop itself
    for (int k = 1; k < LOADING_FADE_FRAMES; ++k) {
        ASSERT_TRUE(RunFrames(1));
        EXPECT_NEAR(int(Pixel(10, 10) & 0xFF), 8 * k, 1) << "fade-in frame " << k;
    }
    ASSERT_TRUE(RunFrames(1));
    EXPECT_EQ(Pixel(10, 10), LOADBACK);
    ASSERT_TRUE(RunFrames(1));  // the set-up frame
    EXPECT_EQ(Pixel(10, 10), LOADBACK);
    // The spinner is checked only if loads are still pending, since the fixture may have finished
    // them all.
    if (PendingLoads() > 0) {
        // Still pending now, so pending when the frame was drawn.
        EXPECT_EQ(Pixel(576, 416), SPINNER);
    }

    harness::FinishLoads();
    ASSERT_TRUE(RunFrames(1));
    const int doneAt = globals.loading->loadsDoneAt;
    // Loads finished one frame after the set-up, so loadsDoneAt is 33, not 32, and this first
    // fade-out frame has already dropped to 247.
    EXPECT_EQ(doneAt, 33);
    EXPECT_NE(Pixel(576, 416), SPINNER) << "no spinner once nothing is pending";
    EXPECT_NEAR(int(Pixel(10, 10) & 0xFF), 247, 1);
    for (int j = 2; j <= 32; ++j) {
        ASSERT_TRUE(RunFrames(1));
        EXPECT_EQ(globals.scene, SCENE_LOADING);
        // Fade-out frame j gives 255 - 8j clamped at 0: j = 31 gives 7, and j = 32 gives -1,
        // clamped to 0.
        EXPECT_NEAR(int(Pixel(10, 10) & 0xFF), std::max(0, 255 - 8 * j), 1) << "fade-out frame " << j;
    }
    EXPECT_EQ(Pixel(10, 10), 0u);
    ASSERT_TRUE(RunFrames(1));
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    // 66 frames in all: 32 fade-in, the set-up, the frame that saw no loads pending, 31 more
    // fade-out frames and the switch. In both tests, ticks at the title equals loadsDoneAt + 33.
    EXPECT_EQ(globals.loading->ticks, doneAt + 33);
}

TEST_F(LoadingScene, SetUpSeedsFromTheClockAndReadsSettingsInOrder) {
    WriteConfig(folder, "", 30, 40);
    // Launcher music 70 replaces the configured 30, and launcher effects 255 ends up as a volume
    // of 100.
    WriteLauncher(folder, 70, 255, 0, "");
    // A negative best score checks that signs survive the save encoding.
    const int32_t best[2] = {1234, -5};
    unsigned char save[8];
    EncodeSaveData(best, save);
    folder.Write("save.dat", std::string(reinterpret_cast<char*>(save), 8));
    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES + 1));

    // The launcher's volumes replace the configured ones; save.dat went into
    // the player made in the same set-up.
    EXPECT_EQ(globals.bgmVolume, 70);
    EXPECT_EQ(globals.seVolume, 100);
    EXPECT_EQ(globals.game->player.bestScore[0], 1234);
    EXPECT_EQ(globals.game->player.bestScore[1], -5);
    // With no remembered.txt, character and mode are both 0.
    EXPECT_EQ(globals.game->character, 0);
    EXPECT_EQ(globals.game->mode, 0);

    // The board was dealt from the generator seeded with the clock's seconds.
    const std::string dealt = [&] {
        std::string s;
        for (const Cell& cell : globals.game->block.cells) s += char('0' + cell.type);
        return s;
    }();
    // Reseeding with the clock and dealing again must give the same board. This proves the set-up
    // seeded from the clock and dealt once from that fresh seed.
    SeedBoardRandom(globals.game->randomState, static_cast<uint32_t>(CLOCK));
    globals.game->block.Deal(globals.game->mode, globals.game->randomState);
    std::string again;
    for (const Cell& cell : globals.game->block.cells) again += char('0' + cell.type);
    EXPECT_EQ(dealt, again);
}

// Without vkp17.cfg the config's volumes stand; without save.dat the best score stays 0.
TEST_F(LoadingScene, WithoutLauncherSettingsTheConfiguredVolumesStay) {
    WriteConfig(folder, "", 30, 40);
    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES + 1));
    EXPECT_EQ(globals.bgmVolume, 30);
    EXPECT_EQ(globals.seVolume, 40);
    EXPECT_EQ(globals.game->player.bestScore[0], 0);
}

TEST_F(LoadingScene, TheTitleStartsWithTheCharacterAndModeLastChosen) {
    // "mode 1" is expected back as MODE_RESPECT at the title, after the mode was overwritten
    // following set-up.
    folder.Write("remembered.txt", "character 1\nmode 1\n");
    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES + 1));
    globals.game->mode = MODE_STANDARD;  // whatever happens meanwhile
    // Bounded at 34 frames; nothing is pending, so the title should come 32 frames after set-up.
    ASSERT_TRUE(RunUntilScene(SCENE_TITLE, LOADING_FADE_FRAMES + 2));
    EXPECT_EQ(globals.game->character, 1);
    EXPECT_EQ(globals.game->mode, MODE_RESPECT);
    ExpectDealtFor(MODE_RESPECT, globals.game->block);
}

TEST_F(LoadingScene, ABadConfigurationEndsTheProgramInTheSetUpFrame) {
    // The space in the name is what the set-up refuses.
    folder.Write("config.txt", "Name : \"has space\";\nBGMVolume : 1;\nSEVolume : 1;\n");
    folder.Write("save.dat", std::string("\xD2\x04\0\0\0\0\0\0", 8));
    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES));
    // The frame ends, then the loop, and main returns -1.
    EXPECT_FALSE(RunFrames(1));
    EXPECT_EQ(globals.exitCode, -1);
    // save.dat exists, yet the best score stays 0: the configuration is read before save data, and
    // a refusal stops the set-up there.
    EXPECT_EQ(globals.game->player.bestScore[0], 0) << "nothing after the configuration is set up";
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].caption, "エラー");
}

// The launcher asks for a link (flag 1 with a verifier), and the credential file holds a request
// token. The set-up exchanges it for access tokens, shows one message, requests quit, and still
// presents the frame and finishes the rest of the set-up.
TEST_F(LoadingScene, ALinkFinishedDuringSetUpEndsTheProgramAfterThatFrame) {
    WriteConfig(folder, "TwitterConsumerKey : \"ck\";\nTwitterConsumerSecret : \"cs\";\n");
    WriteLauncher(folder, 50, 50, 1, "1234567");
    folder.Write("oauth.cfg", BuildCredentialFile("requesttoken&requestsecret"));
    const int32_t best[2] = {77, 0};
    unsigned char save[8];
    EncodeSaveData(best, save);
    folder.Write("save.dat", std::string(reinterpret_cast<char*>(save), 8));
    // Every HTTP request gets this fixed token reply, so no network is used.
    SetHttpSeam([](const std::string&, const HttpOptions&) {
        return std::string("oauth_token=at&oauth_token_secret=as&user_id=1&screen_name=korva");
    });

    StartGame();
    ASSERT_TRUE(RunFrames(LOADING_FADE_FRAMES));
    // Counted before the set-up frame, so "+1" proves exactly that frame was presented.
    const int64_t presents = harness::PresentCount();
    EXPECT_FALSE(RunFrames(1)) << "the loop ends after the set-up frame";
    EXPECT_TRUE(globals.quitRequested);
    EXPECT_EQ(harness::PresentCount(), presents + 1) << "that frame was still shown";
    EXPECT_EQ(globals.scene, SCENE_LOADING);
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].caption, "初期設定完了") << "the player is told to restart";
    // The rest of the set-up still ran.
    EXPECT_EQ(globals.game->player.bestScore[0], 77);
}

}  // namespace
