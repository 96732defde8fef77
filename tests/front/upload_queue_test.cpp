// A registration or ranked replay that did not get through is not lost: it
// is sent again in the background, no sooner than the server's Retry-After,
// from memory while the game runs and from its file at the next start,
// until it is settled or its ticket's hour is up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "front/gameover.h"
#include "front/replay_files.h"
#include "front/upload_queue.h"
#include "platform/http.h"
#include "platform/seams.h"
#include "tests/front/front_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class UploadQueue : public fronttest::FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        fronttest::WriteFrontArt();
        StartToTitle();
        settings.rankingServer = "http://127.0.0.1:9";
        SetHttpPostSeam([this](const std::string&, const std::string& body) {
            std::lock_guard<std::mutex> hold(lock);
            posts.push_back(body);
            const size_t n = posts.size() - 1;
            return n < answers.size() ? answers[n] : HttpPostAnswer{200, "verified\n", 0};
        });
    }
    void TearDown() override {
        ForgetUploadsInMemory();
        SetHttpPostSeam(nullptr);
        SetHttpSeam(nullptr);
        FrontFixture::TearDown();
    }
    size_t Posts() {
        std::lock_guard<std::mutex> hold(lock);
        return posts.size();
    }
    // Runs frames until the upload is settled (or a generous bound passes),
    // noting the frame of each attempt.
    UploadState RunUntilSettled(int id, std::vector<int32_t>& attemptFrames) {
        size_t seen = Posts();
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (UploadStateOf(id) == UploadState::Trying && Clock::now() < until) {
            RunFrames(1);
            if (Posts() != seen) {
                seen = Posts();
                attemptFrames.push_back(globals.frameCount);
            }
        }
        return UploadStateOf(id);
    }
    std::vector<std::string> UploadFiles() {
        std::vector<std::string> names;
        std::error_code error;
        for (fs::directory_iterator it(ReplayFolder(), error), end; !error && it != end; it.increment(error)) {
            if (it->path().extension() == ".kvu") names.push_back(it->path().filename().string());
        }
        return names;
    }
    std::vector<unsigned char> Body() {
        std::vector<unsigned char> body(record.begin(), record.end());
        body.insert(body.end(), {'K', 'V', 'R', 2, 1, 2, 3});
        return body;
    }
    std::string BodyText() {
        const std::vector<unsigned char> body = Body();
        return std::string(body.begin(), body.end());
    }
    uint64_t InAnHour() { return uint64_t(CalendarTimeSeconds()) + 3600; }

    std::mutex lock;
    std::vector<std::string> posts;
    std::vector<HttpPostAnswer> answers;
    const PackedScoreRecord record = MakeScoreRecord("ab", 4321, 900, 0, 1);
};

TEST_F(UploadQueue, ABusyServerIsAskedAgainNoSoonerThanItSaysUntilItVerifies) {
    answers = {{503, "try again later\n", 20}, {429, "too many replays\n", 30}};
    const int id = QueueUpload(record, Body(), UploadStage::Replay, InAnHour(), 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(UploadFiles().size(), 1u) << "kept on disk while it waits";
    std::vector<int32_t> frames;
    EXPECT_EQ(RunUntilSettled(id, frames), UploadState::Verified);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_GE(frames[1] - frames[0], 20 * 60) << "Retry-After honoured";
    EXPECT_GE(frames[2] - frames[1], 30 * 60) << "Retry-After honoured";
    EXPECT_EQ(posts[2], BodyText()) << "the same body each time";
    EXPECT_TRUE(UploadFiles().empty()) << "settled: its file goes";
}

TEST_F(UploadQueue, AnUploadLeftAtTheEndIsSentAtTheNextStart) {
    answers = {{0, "", 0}};
    const int id = QueueUpload(record, Body(), UploadStage::Replay, InAnHour(), 0);
    std::vector<int32_t> frames;
    // The first attempt gets no answer; then the game ends.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Posts() < 1 && Clock::now() < until) RunFrames(1);
    RunFrames(2);
    ForgetUploadsInMemory();
    ASSERT_EQ(UploadFiles().size(), 1u);
    EXPECT_EQ(UploadStateOf(id), UploadState::None);

    // The next start finds the file and sends it at once.
    RunFrames(1);
    ASSERT_EQ(QueuedUploads(), 1);
    const auto again = Clock::now() + std::chrono::seconds(30);
    while (QueuedUploads() > 0 && Clock::now() < again) RunFrames(1);
    EXPECT_EQ(Posts(), 2u);
    EXPECT_EQ(posts[1], BodyText());
    EXPECT_TRUE(UploadFiles().empty());
}

TEST_F(UploadQueue, ARefusalOrTheEndOfTheTicketsHourSettlesIt) {
    answers = {{400, "replay refused\n", 0}};
    std::vector<int32_t> frames;
    const int refused = QueueUpload(record, Body(), UploadStage::Replay, InAnHour(), 0);
    EXPECT_EQ(RunUntilSettled(refused, frames), UploadState::Sent) << "the registration stands, unverified";
    EXPECT_EQ(Posts(), 1u) << "a refusal is not sent again";

    const int late = QueueUpload(record, Body(), UploadStage::Replay, uint64_t(CalendarTimeSeconds()) - 1, 0);
    EXPECT_EQ(RunUntilSettled(late, frames), UploadState::Expired);
    EXPECT_EQ(Posts(), 1u);
    EXPECT_TRUE(UploadFiles().empty());

    // A registration alone (an unranked game) goes by GET and ends there.
    std::atomic<int> gets{0};
    SetHttpSeam([&](const std::string& url, const HttpOptions&) {
        if (url.find(REGISTER_PATH) != std::string::npos) ++gets;
        return std::string("ok");
    });
    const int plain = QueueUpload(record, {}, UploadStage::Register, InAnHour(), 0);
    EXPECT_EQ(RunUntilSettled(plain, frames), UploadState::Sent);
    EXPECT_EQ(gets.load(), 1);
    EXPECT_EQ(Posts(), 1u);
}

// Retryable answers are the server's "later"; everything else is final.
TEST(UploadAnswer, OnlyNoAnswerBusyAndRateLimitedAreTriedAgain) {
    for (long status : {0L, 408L, 429L, 500L, 502L, 503L, 504L}) EXPECT_FALSE(UploadAnswerIsFinal(status)) << status;
    for (long status : {200L, 400L, 403L, 404L, 409L, 413L}) EXPECT_TRUE(UploadAnswerIsFinal(status)) << status;
}

}  // namespace
