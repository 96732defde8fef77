// No sound device: the audio driver does not exist, or it exists but its
// device cannot be opened. The game starts, plays and goes back to the title
// in silence; music and effect calls keep their bookkeeping and do no harm.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "front/title.h"
#include "core/assets.h"
#include "core/sound_tables.h"
#include "platform/platform.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace {

using namespace fronttest;

// Sets environment variables for one test and puts the old values back.
class EnvironmentOverride {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name, value, 1);
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct NoDevice {
    const char* name;
    const char* driver;
    const char* diskFile;  // where the disk driver would write, or nullptr
};

class AudioMissing : public FrontFixture, public ::testing::WithParamInterface<NoDevice> {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
        environment.emplace();
        environment->Set("SDL_AUDIODRIVER", GetParam().driver);
        if (GetParam().diskFile) environment->Set("SDL_DISKAUDIOFILE", GetParam().diskFile);
    }
    void TearDown() override {
        FrontFixture::TearDown();
        environment.reset();
    }

    std::optional<EnvironmentOverride> environment;
};

TEST_P(AudioMissing, TheGameRunsSilently) {
    StartToTitle();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the device must really be missing";
    EXPECT_TRUE(messageBoxes.empty()) << "a missing device is not reported";

    // The tables are filled all the same, and the title music counts as
    // playing, so entering the title again does not restart it.
    ASSERT_GT(bgmHandles[BGM_TITLE], 0);
    ASSERT_GT(soundEffectHandles[SE_CLICK], 0);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    const int titlePlays = BgmPlays(BGM_TITLE);
    PlayBgm(BGM_TITLE);
    EXPECT_EQ(BgmPlays(BGM_TITLE), titlePlays);

    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    const int clicks = Plays(SE_CLICK);
    const ButtonRect start = MenuEntryRect(0);
    Press((start.left + start.right) / 2, (start.top + start.bottom) / 2, 1);
    RunFrames(1);
    EXPECT_EQ(Plays(SE_CLICK), clicks + 1);
    Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, 1);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 0);

    // A whole game with clicks on the board, so removal sounds are due too.
    bool mainMusic = false;
    for (int i = 0; i < READY_FRAMES + GAME_FRAMES + END_FRAMES + 10 && globals.scene == SCENE_PLAY; ++i) {
        const int x = BOARD_LEFT + CELL_PIXELS * ((i / 6) % BOARD_SIZE) + CELL_PIXELS / 2;
        const int y = BOARD_TOP + CELL_PIXELS * ((i / 108) % BOARD_SIZE) + CELL_PIXELS / 2;
        Mouse(x, y, i % 6 == 0 ? 1 : 0);
        ASSERT_TRUE(RunFrames(1));
        mainMusic = mainMusic || IsSoundPlaying(bgmHandles[BGM_MAIN]) == 1;
        // Every effect at full and at no volume, in the middle of play.
        if (i == READY_FRAMES + 50) {
            for (int effect = 0; effect < 256; ++effect) {
                if (soundEffectHandles[effect] <= 0) continue;
                SetSoundEffectVolume(0);
                PlaySoundEffect(effect);
                SetSoundEffectVolume(100);
                PlaySoundEffect(effect);
            }
            SetBgmVolume(0);
            SetBgmVolume(100);
        }
    }
    ASSERT_EQ(globals.scene, SCENE_GAMEOVER);
    EXPECT_TRUE(mainMusic) << "the main music was started after the start phase";
    EXPECT_GT(Plays(SE_END), 0);

    Mouse(10, 470);
    RunFrames(2);
    Press(10, 10, 2);
    ASSERT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_TRUE(RunFrames(TITLE_INTRO_FRAMES + 2));
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    EXPECT_EQ(Pixel(10, 470), TITLE);
    EXPECT_TRUE(messageBoxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    NoDevice, AudioMissing,
    ::testing::Values(NoDevice{"NoSuchDriver", "korva-no-such-audio-driver", nullptr},
                      NoDevice{"DeviceWillNotOpen", "disk", "/nonexistent-korva-folder/audio.raw"}),
    [](const ::testing::TestParamInfo<NoDevice>& info) { return std::string(info.param.name); });

}  // namespace
