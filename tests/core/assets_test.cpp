// The volume rules of the music and effect tables.
#include <gtest/gtest.h>

#include "core/assets.h"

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

}  // namespace
