// The level an effect is heard at: what SDL_mixer really mixes, and what
// reaches the sound card (the disk driver's output file).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/assets.h"
#include "core/sound_tables.h"
#include "platform/harness.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

namespace {

// This stays below the 16-bit limit of 32767, so the wave is not clipped.
constexpr int kAmplitude = 30000;

// One second of a 441 Hz square wave at +-kAmplitude, 44.1 kHz stereo, so the
// mixer neither resamples nor converts it.
std::string SquareWav() {
    const uint32_t frames = 44100;
    // Each frame is 4 bytes: two channels of 16 bits.
    const uint32_t dataBytes = frames * 4;
    std::string w = "RIFF";
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(char(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { w.push_back(char(v)); w.push_back(char(v >> 8)); };
    put32(36 + dataBytes);
    w += "WAVEfmt ";
    // The fmt chunk gives PCM format 1, two channels, 44100 Hz, 44100 × 4 bytes per second, 4-byte
    // blocks and 16 bits, matching the mixer's output so it neither resamples nor converts the
    // sound.
    put32(16); put16(1); put16(2); put32(44100); put32(44100 * 4); put16(4); put16(16);
    w += "data";
    put32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        // The sign flips every 50 frames, giving a 100-frame period: 44100 / 100 = 441 Hz.
        const int16_t v = (i / 50) % 2 ? kAmplitude : -kAmplitude;
        put16(uint16_t(v));
        put16(uint16_t(v));
    }
    return w;
}

class SoundLevel : public test::GameFixture {
protected:
    void WriteSounds() {
        const std::string wav = SquareWav();
        // The same wave is written under each effect's file name, so every effect has the same
        // known peak.
        for (const char* f : {"data/ok.wav", "data/cansel.wav", "data/click.wav", "data/bu.wav", "data/end.wav",
                              "data/bomb1.wav", "data/bomb2.wav"})
            folder.Write(f, wav);
    }
};

TEST_F(SoundLevel, EffectLevelIsAppliedOnce) {
    WriteSounds();
    ASSERT_EQ(PlatformInit(), 0);
    started = true;
    LoadSoundEffects();
    const int ok = soundEffectHandles[SE_OK];
    const int click = soundEffectHandles[SE_CLICK];
    ASSERT_GT(ok, 0);
    for (int percent : {100, 50, 25, 0}) {
        SCOPED_TRACE(percent);
        SetSoundEffectVolume(percent);
        ASSERT_EQ(PlaySound(ok, PlayType::Loop), 0);
        // The effect level runs 0..255 and the mixer's volume 0..128, with integer division: a
        // level of 255 gives 128, and 0 gives 0.
        const int expected = SoundEffectLevel(percent) * 128 / 255;
        EXPECT_EQ(harness::EffectiveVolumeOf(ok), expected);
        StopSound(ok);
    }
    // Changed while it plays, and on a channel another sound left louder.
    SetSoundVolume(255, click);
    ASSERT_EQ(PlaySound(click, PlayType::Loop), 0);
    // A sound set to 255 plays at the mixer's full 128. The OK sound, started next on the same
    // channel, must still get its own effect level.
    EXPECT_EQ(harness::EffectiveVolumeOf(click), 128);
    StopSound(click);
    SetSoundEffectVolume(100);
    ASSERT_EQ(PlaySound(ok, PlayType::Loop), 0);
    EXPECT_EQ(harness::EffectiveVolumeOf(ok), SoundEffectLevel(100) * 128 / 255);
    SetSoundEffectVolume(50);
    // Changing the effect setting while the sound plays changes its effective volume at once.
    EXPECT_EQ(harness::EffectiveVolumeOf(ok), SoundEffectLevel(50) * 128 / 255);
    StopSound(ok);
    // Once stopped, the sound reports -1 instead of a volume.
    EXPECT_EQ(harness::EffectiveVolumeOf(ok), -1);
}

// What the player hears: the mixed output written by SDL's disk driver, its
// loudest sample as a share of the sound's own.
TEST_F(SoundLevel, DiskOutputFollowsTheLevel) {
    WriteSounds();
    const std::string out = (folder.path() / "out.raw").string();
    const char* before = std::getenv("SDL_AUDIODRIVER");
    // The earlier driver setting is saved so it can be put back after the test.
    const std::string previous = before ? before : "";
    // The disk driver writes the mixed output to the file named in SDL_DISKAUDIOFILE rather than
    // to a sound card.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    for (int percent : {100, 50}) {
        SCOPED_TRACE(percent);
        // The platform is started again for each percentage and ended before the file is read.
        ASSERT_EQ(PlatformInit(), 0);
        started = true;
        LoadSoundEffects();
        SetSoundEffectVolume(percent);
        ASSERT_EQ(PlaySound(soundEffectHandles[SE_OK], PlayType::Loop), 0);
        // The sound loops for a quarter second so the file holds enough mixed samples.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        StopSound(soundEffectHandles[SE_OK]);
        PlatformEnd();
        started = false;
        std::ifstream f(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 4000u) << "the disk driver wrote next to nothing";
        int peak = 0;
        // The output is read as signed 16-bit little-endian samples, and the peak is the largest
        // absolute value.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const int16_t v = int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8);
            peak = std::max(peak, std::abs(int(v)));
        }
        // The peak is taken as a share of the wave's own 30000. A level of 255 should give a share
        // near 1, and each level's share is allowed to differ by at most 0.01.
        const double heard = double(peak) / kAmplitude;
        const double wanted = double(SoundEffectLevel(percent)) / 255.0;
        std::printf("SEVolume %d: output peak %.1f%% of the sound's own (level %d/255 = %.1f%%)\n", percent,
                    100 * heard, SoundEffectLevel(percent), 100 * wanted);
        EXPECT_NEAR(heard, wanted, 0.01);
    }
    if (previous.empty()) unsetenv("SDL_AUDIODRIVER");
    else setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
    unsetenv("SDL_DISKAUDIOFILE");
}

}  // namespace
