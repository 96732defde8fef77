// Whole games through the real scenes and frames, with the shipped art: the
// bot opens the Start page, picks a character and a mode, plays, and goes
// back to the title from game over. The long run of this is the soak
// benchmark; here a few games, each with both the rules and the files checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/globals.h"
#include "play/player.h"
#include "tests/support/harness.h"
#include "tests/support/scene_bot.h"

namespace {

class SceneSoak : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        std::filesystem::copy(std::filesystem::path(KORVA_SOURCE_DIR) / "game", folder.path(),
                              std::filesystem::copy_options::recursive);
        WriteDefaultConfig();
    }
};

int32_t ReadLe32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(bytes[at + size_t(k)]);
    return int32_t(v);
}

TEST_F(SceneSoak, GamesInBothModesWithBothCharactersEndAndReturnToTheTitle) {
    StartGame();
    bot::SceneBot player(20240613u);
    ASSERT_TRUE(player.ReachTitleMenu());
    struct Choice {
        int character, mode;
    };
    const Choice games[] = {{0, MODE_STANDARD}, {1, MODE_RESPECT}, {1, MODE_STANDARD}};
    int32_t best[2] = {0, 0};
    for (const Choice& choice : games) {
        SCOPED_TRACE(testing::Message() << "character " << choice.character << " mode " << choice.mode);
        bot::GameResult game;
        ASSERT_TRUE(player.PlayGame(choice.character, choice.mode, game))
            << "stuck: game over reached " << game.reachedGameOver << ", play frames " << game.playFrames;
        EXPECT_EQ(globals.game->character, choice.character);
        EXPECT_EQ(globals.game->mode, choice.mode);
        // A whole game unless a Respect board was cleared early.
        if (choice.mode == MODE_STANDARD) EXPECT_EQ(game.playFrames, READY_FRAMES + GAME_FRAMES + END_FRAMES);
        else EXPECT_LE(game.playFrames, READY_FRAMES + GAME_FRAMES + END_FRAMES);
        EXPECT_GT(game.clicks, 60) << "the bot really played";
        // Sane scores: earned, and far from anything a wrap-around would give.
        EXPECT_GT(game.score, 200);
        std::printf("character %d mode %d: score %d, %d clicks\n", choice.character, choice.mode, game.score,
                    game.clicks);
        EXPECT_LT(game.score, 200000);
        best[choice.mode] = std::max(best[choice.mode], game.score);
        EXPECT_EQ(game.best, best[choice.mode]);
        // The end of every game wrote both best scores.
        const std::string saved = folder.Read("save.dat");
        ASSERT_EQ(saved.size(), 8u);
        EXPECT_EQ(ReadLe32(saved, 0), best[0]);
        EXPECT_EQ(ReadLe32(saved, 4), best[1]);
    }
    EXPECT_TRUE(messageBoxes.empty());
}

}  // namespace
