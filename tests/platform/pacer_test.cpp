// The frame sleep never lets a frame begin early, whatever the system's own
// sleeps do: refuse, or answer at once without sleeping (as an absolute
// sleep did under Wine, which ran the whole game three times too fast).
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/harness.h"
#include "platform/pacer.h"
#include "platform/platform.h"
#include "tests/support/harness.h"

namespace {

constexpr int64_t kFrameNs = 1000000000LL / 60;

bool Refuses(int64_t) { return false; }
bool AnswersAtOnce(int64_t) { return true; }

struct BrokenSleeps {
    const char* name;
    bool (*until)(int64_t);
    bool (*forNs)(int64_t);
};

class Pacer : public ::testing::TestWithParam<BrokenSleeps> {
protected:
    void SetUp() override {
        const BrokenSleeps& b = GetParam();
        sleeps_ = pacer::DefaultSleeps();
        if (b.until) sleeps_.until = b.until;
        if (b.forNs) sleeps_.forNs = b.forNs;
        pacer::SetSleeps(&sleeps_);
    }
    void TearDown() override { pacer::SetSleeps(nullptr); }
    pacer::SystemSleeps sleeps_{};
};

TEST_P(Pacer, NoFrameBeginsBeforeItsDeadline) {
    const int64_t start = pacer::NowNs();
    int64_t deadline = start;
    for (int frame = 0; frame < 12; ++frame) {
        deadline += kFrameNs;
        pacer::SleepUntil(deadline);
        ASSERT_GE(pacer::NowNs(), deadline) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sleeps, Pacer,
    ::testing::Values(BrokenSleeps{"system", nullptr, nullptr},
                      BrokenSleeps{"absolute_refused", Refuses, nullptr},
                      BrokenSleeps{"absolute_at_once", AnswersAtOnce, nullptr},
                      BrokenSleeps{"both_refused", Refuses, Refuses},
                      BrokenSleeps{"both_at_once", AnswersAtOnce, AnswersAtOnce}),
    [](const ::testing::TestParamInfo<BrokenSleeps>& info) { return std::string(info.param.name); });

// The game's own frame loop, window and all, with the absolute sleep
// refusing: a second of frames still takes a second. The lower bound is
// the check (it holds on any machine, however loaded); the upper one only
// catches a loop that stalls.
TEST(PacedLoop, SixtyFramesASecondWhenTheSleepFails) {
    test::ScratchFolder folder;
    pacer::SystemSleeps broken = pacer::DefaultSleeps();
    broken.until = Refuses;
    pacer::SetSleeps(&broken);
    harness::SetPacing(true);
    ASSERT_EQ(PlatformInit(), 0);
    PresentFrame();  // the first frame anchors the schedule
    const int64_t start = pacer::NowNs();
    constexpr int kFrames = 60;
    for (int i = 0; i < kFrames; ++i) {
        PumpMessages();
        PresentFrame();
    }
    const int64_t elapsed = pacer::NowNs() - start;
    PlatformEnd();
    harness::SetPacing(false);
    pacer::SetSleeps(nullptr);
    EXPECT_GE(elapsed, (kFrames - 1) * kFrameNs);
    EXPECT_LT(elapsed, 3 * kFrames * kFrameNs);
    EXPECT_GT(pacer::CurrentStats().untilFailures, 0);
}

}  // namespace
