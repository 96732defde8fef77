// The volume rules of the music and effect tables, and which picture a
// language gets.
#include <gtest/gtest.h>

#include "core/assets.h"
#include "tests/support/harness.h"

namespace {

TEST(VolumeRules, PercentToLevel) {
    struct Case {
        int percent, music, effects;
    } cases[] = {
        {0, 0, 0}, {50, 63, 42}, {100, 127, 84}, {200, 255, 168}, {304, 387, 255}, {-10, -12, -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BgmLevel(c.percent), c.music) << c.percent;
        EXPECT_EQ(SoundEffectLevel(c.percent), c.effects) << c.percent;
    }
}

// Under Japanese a picture with words comes from data/ja/ when the file is
// there; anything else, and every picture under English, stays as named.
TEST(PicturePath, JapaneseTakesTheJapanesePictureWhereThereIsOne) {
    test::ScratchFolder folder;
    folder.Write("data/title.png", "en");
    folder.Write("data/ja/title.png", "ja");
    folder.Write("data/back.png", "no words");
    struct Case {
        const char* path;
        bool japanese;
        const char* chosen;
    } cases[] = {
        {"data/title.png", false, "data/title.png"},
        {"data/title.png", true, "data/ja/title.png"},
        {"data/back.png", true, "data/back.png"},
        {"data/missing.png", true, "data/missing.png"},
        {"bgm_main.mp3", true, "bgm_main.mp3"},
        {"datax/title.png", true, "datax/title.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PicturePath(c.path, c.japanese), c.chosen) << c.path << " " << c.japanese;
    }
    EXPECT_EQ(PicturePath(nullptr, true), "");
}

}  // namespace
