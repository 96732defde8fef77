// The files the game keeps when the world is unkind: a working folder that
// cannot be written, a process killed in the middle of writing save.dat or
// oauth.cfg, and files that cannot be read or are cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "core/globals.h"
#include "core/notice.h"
#include "core/savedata.h"
#include "core/settings.h"
#include "front/title.h"
#include "net/credential_file.h"
#include "net/launcher_file.h"
#include "net/launcher_settings.h"
#include "net/twitter_link.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "platform/seams.h"
#include "play/player.h"
#include "tests/front/front_support.h"

namespace fs = std::filesystem;

namespace {

// Tests run as root here, and root writes wherever it likes. While this lives,
// the calling thread obeys file permissions like any user: it gives up the
// capabilities that override them (and takes them back afterwards).
class WithoutFileOverride {
public:
    WithoutFileOverride() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2];
        std::memcpy(reduced, saved_, sizeof reduced);
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOverride() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// True when this thread really cannot create a file in folder.
bool FolderRefusesWrites(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return true;
    close(fd);
    unlink(probe.c_str());
    return false;
}

// Every entry below root with its size, as relative paths.
std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        names.insert(entry.is_regular_file() ? name + " " + std::to_string(entry.file_size()) : name + "/");
    }
    return names;
}

std::string SaveBytes(int32_t standard, int32_t respect) {
    const int32_t best[2] = {standard, respect};
    unsigned char bytes[SAVE_DATA_SIZE];
    EncodeSaveData(best, bytes);
    return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

using namespace fronttest;

class ReadOnlyFolder : public FrontFixture {
protected:
    void SetUp() override {
        FrontFixture::SetUp();
        WriteFrontArt();
    }
    void TearDown() override {
        noOverride.reset();
        std::error_code ec;
        fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(folder.path() / "ss", fs::perms::owner_all, fs::perm_options::add, ec);
        FrontFixture::TearDown();
    }
    void PressP() {
        Key(KEY_P, true);
        RunFrames(1);
        Key(KEY_P, false);
        RunFrames(1);
    }

    std::optional<WithoutFileOverride> noOverride;
};

TEST_F(ReadOnlyFolder, NoSaveNoScreenshotAndTheGameGoesOn) {
    const std::string old = SaveBytes(1234, 77);
    folder.Write("save.dat", old);
    folder.Write("ss/001.png", "not really a picture");
    StartToTitle();
    EXPECT_EQ(globals.game->player.bestScore[0], 1234);
    // Best scores that a successful write would put in the file.
    globals.game->player.bestScore[0] = 5555;
    globals.game->player.bestScore[1] = 6666;

    chmod("save.dat", 0444);
    chmod("ss/001.png", 0444);
    chmod("ss", 0555);
    chmod(".", 0555);
    noOverride.emplace();
    ASSERT_TRUE(FolderRefusesWrites(folder.path())) << "the folder must really be read-only";
    ASSERT_TRUE(FolderRefusesWrites(folder.path() / "ss"));
    const std::set<std::string> before = Listing(folder.path());

    Mouse(10, 470);
    RunFrames(TITLE_INTRO_FRAMES);
    PressP();

    // A whole game to its end, where the best scores are written.
    const ButtonRect start = MenuEntryRect(0);
    Press((start.left + start.right) / 2, (start.top + start.bottom) / 2, 1);
    RunFrames(1);
    Press(START_BUTTON_RECT.left, START_BUTTON_RECT.top, 1);
    ASSERT_EQ(globals.scene, SCENE_PLAY);
    Mouse(10, 470);
    for (int i = 0; i < READY_FRAMES + GAME_FRAMES + END_FRAMES + 10 && globals.scene == SCENE_PLAY; ++i) {
        ASSERT_TRUE(RunFrames(1));
        if (i == READY_FRAMES + 100) PressP();
    }
    ASSERT_EQ(globals.scene, SCENE_GAMEOVER);
    PressP();

    EXPECT_EQ(folder.Read("save.dat"), old);
    EXPECT_EQ(Listing(folder.path()), before) << "no new file, no temporary file, no screenshot";
    EXPECT_TRUE(messageBoxes.empty()) << "failures to write do not stop the game with a box";
    // ... but they are said on screen: a new best that is not kept must not
    // look kept.
    EXPECT_EQ(std::string(NoticeLine(0)), "Screenshot not saved");
    EXPECT_EQ(std::string(NoticeLine(1)), "Replay not kept");
    EXPECT_EQ(std::string(NoticeLine(2)), "Best score not saved");
    EXPECT_EQ(globals.game->player.bestScore[0], 5555) << "the scores live on in memory";

    // And back to the title, which still answers.
    Press(10, 10, 2);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_TRUE(RunFrames(TITLE_INTRO_FRAMES + 2));
    EXPECT_EQ(Pixel(10, 470), TITLE);
}

// ---- killed while writing ---------------------------------------------------

// Runs child() in a forked process over and over, killing it at a random
// moment each time, and hands the file's state to check() after each kill.
// The window the kills fall into is a few rounds long, measured first, so
// that they land before, during and after writes on any disk and build.
template <typename Child, typename Check>
void KillWhileWriting(int rounds, double windowInRounds, Child child, Check check) {
    // One round left to finish: a fork and one write (the state every round
    // starts from).
    const auto begin = std::chrono::steady_clock::now();
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        child(-1);
        _exit(0);
    }
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    const auto one = std::chrono::steady_clock::now() - begin;
    check(-1);
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(one * windowInRounds).count() + 300;
    std::mt19937 random(20240613);
    std::uniform_int_distribution<long> delay(0, window);
    for (int round = 0; round < rounds; ++round) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(20);  // never outlive a broken parent
            child(round);
            _exit(0);
        }
        usleep(static_cast<useconds_t>(delay(random)));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        check(round);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Under AddressSanitizer every fork copies a far larger process: fewer
// rounds there keep the run short, with the same checks after each kill.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKillRounds = 100;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKillRounds = 100;
#else
constexpr int kKillRounds = 200;
#endif
#else
constexpr int kKillRounds = 200;
#endif

// Temporary files left by killed writers: the price of a kill mid-write,
// until the next writer of the same file clears the dead one's away.
int LeftoverTemporaries(const fs::path& folder, const std::string& name) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("." + name + ".tmp")) ++n;
    }
    return n;
}

// The folder lies in memory where there is such a file system: a kill tests
// the write-and-rename, not the disk, and hundreds of rounds then take a
// second or two instead of waiting on the disk's flushes.
class KilledWriter : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("TMPDIR");
        const std::optional<std::string> oldTmp = old ? std::optional<std::string>(old) : std::nullopt;
        std::error_code ec;
        if (fs::is_directory("/dev/shm", ec)) setenv("TMPDIR", "/dev/shm", 1);
        scratch.emplace();
        if (oldTmp) setenv("TMPDIR", oldTmp->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    void TearDown() override {
        scratch.reset();
    }
    const test::ScratchFolder& folder() const { return *scratch; }

    std::optional<test::ScratchFolder> scratch;
};

// The child writes scores (k, 7k + 3) for k = 100000 * round + 1, 2, 3, ...
// A torn file would pair halves of two different writes.
TEST_F(KilledWriter, SaveDataIsAlwaysTheOldOrTheNewFile) {
    CPlayer player;
    folder().Write("save.dat", SaveBytes(0, 3));
    int32_t last = 0;
    int changed = 0;
    int killedMidWrite = 0;
    KillWhileWriting(
        kKillRounds, 1.5,
        [&](int round) {
            for (int32_t k = 100000 * (round + 1) + 1;; ++k) {
                player.bestScore[0] = k;
                player.bestScore[1] = 7 * k + 3;
                WriteSaveData(player.bestScore);
                if (round < 0) return;
            }
        },
        [&](int round) {
            SCOPED_TRACE(round);
            const std::string bytes = folder().Read("save.dat");
            ASSERT_EQ(bytes.size(), SAVE_DATA_SIZE) << "missing or torn";
            int32_t best[2];
            DecodeSaveData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), best);
            ASSERT_EQ(best[1], 7 * best[0] + 3) << "halves of two writes";
            ASSERT_GE(best[0], last) << "an older file came back";
            if (round >= 0 && best[0] != last) ++changed;
            last = best[0];
            const int left = LeftoverTemporaries(folder().path(), "save.dat");
            ASSERT_LE(left, 1) << "an earlier killed writer's temporary file was never cleared";
            if (round >= 0 && left > 0) ++killedMidWrite;
        });
    EXPECT_GT(changed, 0) << "no kill came after a finished write";
    EXPECT_GT(killedMidWrite, 0) << "no kill came during a write";
}

// The child alternates the launcher's pending file and the game's completed
// one, both for the same k, as a link set-up does; every field carries k.
TEST_F(KilledWriter, CredentialFileIsAlwaysTheOldOrTheNewFile) {
    const Settings savedSettings = settings;
    settings.twitterConsumerKey = "kvmsConsumerKey0123456";
    settings.twitterConsumerSecret = "kvmsConsumerSecret0123456789abcdefghijKL";
    int current = 0;
    SetCalendarClock([] { return int64_t(1700000000); });
    SetMessageBoxSeam([](const std::string&, const std::string&) {});
    SetHttpSeam([&current](const std::string&, const HttpOptions&) {
        const std::string k = std::to_string(current);
        return "oauth_token=AT" + k + "&oauth_token_secret=AS" + k + "&user_id=1";
    });
    auto pending = [](int k) { return "RT" + std::to_string(k) + "&RS" + std::to_string(k); };
    auto completed = [](int k) {
        const std::string s = std::to_string(k);
        return "RT" + s + "&RS" + s + "&AT" + s + "&AS" + s;
    };
    const std::string first = BuildCredentialFile(pending(1));
    folder().Write("oauth.cfg", first);

    long last = 2;  // 2k for the pending form of k, 2k + 1 for the completed one
    int changed = 0;
    int completedSeen = 0;
    int killedMidWrite = 0;
    KillWhileWriting(
        kKillRounds, 1.5,
        [&](int round) {
            for (int k = 100000 * (round + 2);; ++k) {
                current = k;
                const std::string file = BuildCredentialFile(pending(k));
                WriteFileAtomic("oauth.cfg", file.data(), file.size(), 0600);
                SetUpTwitterLink("1234567");
                if (round < 0) return;
            }
        },
        [&](int round) {
            SCOPED_TRACE(round);
            const std::string bytes = folder().Read("oauth.cfg");
            const CredentialFile file =
                ParseCredentialFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ASSERT_NE(file.form, CredentialForm::Unusable) << "missing or torn";
            const int k = std::atoi(file.requestToken.c_str() + 2);
            const bool done = file.form == CredentialForm::Completed;
            ASSERT_EQ(bytes, BuildCredentialFile(done ? completed(k) : pending(k)));
            const long order = 2L * k + (done ? 1 : 0);
            ASSERT_GE(order, last) << "an older file came back";
            if (round >= 0 && order != last) ++changed;
            if (round >= 0 && done) ++completedSeen;
            last = order;
            const int left = LeftoverTemporaries(folder().path(), "oauth.cfg");
            ASSERT_LE(left, 1) << "an earlier killed writer's temporary file was never cleared";
            if (round >= 0 && left > 0) ++killedMidWrite;
        });
    SetHttpSeam(nullptr);
    SetMessageBoxSeam(nullptr);
    SetCalendarClock(nullptr);
    settings = savedSettings;
    std::memset(&twitterLink, 0, sizeof twitterLink);
    EXPECT_GT(changed, 0);
    EXPECT_GT(completedSeen, 0) << "the game's own write was never the last one";
    EXPECT_GT(killedMidWrite, 0) << "no kill came during a write";
}

// ---- files that cannot be read or are cut short ------------------------------

class UnreadableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        savedGlobals = globals;
        savedSettings = settings;
        settings.twitterConsumerKey = "kvmsConsumerKey0123456";
        settings.twitterConsumerSecret = "kvmsConsumerSecret0123456789abcdefghijKL";
        SetMessageBoxSeam([this](const std::string& caption, const std::string&) { boxes.push_back(caption); });
        SetHttpSeam([this](const std::string& url, const HttpOptions&) {
            requests.push_back(url);
            return std::string("oauth_token=at&oauth_token_secret=as&x=y");
        });
        SetCalendarClock([] { return int64_t(1700000000); });
    }
    void TearDown() override {
        SetHttpSeam(nullptr);
        SetMessageBoxSeam(nullptr);
        SetCalendarClock(nullptr);
        std::memset(&twitterLink, 0, sizeof twitterLink);
        globals = savedGlobals;
        settings = savedSettings;
    }

    test::ScratchFolder folder;
    CPlayer player;
    GameGlobals savedGlobals;
    Settings savedSettings;
    std::vector<std::string> boxes;
    std::vector<std::string> requests;
};

TEST_F(UnreadableFiles, SaveDataThatCannotBeReadGivesZeroScores) {
    folder.Write("save.dat", SaveBytes(1234, 77));
    chmod("save.dat", 0);
    player.bestScore[0] = 31;
    player.bestScore[1] = 41;
    bool found = false;
    {
        WithoutFileOverride noOverride;
        found = ReadSaveData(player.bestScore);
    }
    EXPECT_TRUE(found) << "the file is there";
    EXPECT_EQ(player.bestScore[0], 0);
    EXPECT_EQ(player.bestScore[1], 0);
}

// An empty, an unreadable and a cut vkp17.cfg all read as zero bytes before
// unscrambling: the same volumes, and no link set-up.
TEST_F(UnreadableFiles, LauncherSettingsThatCannotBeReadApplyAZeroFile) {
    const uint8_t zeros[kLauncherReadBytes] = {};
    const LauncherSettings expected = ParseLauncherSettings(zeros, sizeof zeros);
    const auto full = BuildLauncherSettingsFile(60, 50, 1, "1234567");
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"cut before the volumes", std::string(full.begin(), full.begin() + 19), true},
        {"unreadable", std::string(full.begin(), full.end()), false},
    };
    folder.Write("oauth.cfg", BuildCredentialFile("rt&rs"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("vkp17.cfg", c.bytes);
        chmod("vkp17.cfg", c.readable ? 0644 : 0);
        globals.bgmVolume = -5;
        globals.seVolume = -5;
        globals.quitRequested = false;
        bool found = false;
        {
            WithoutFileOverride noOverride;
            found = ReadLauncherSettings();
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(globals.bgmVolume, expected.musicVolume);
        EXPECT_EQ(globals.seVolume, expected.effectVolume);
        // Whatever zero bytes unscramble to decides about the link.
        const bool link = expected.linkRequested == 1 && expected.verifier[0] != '\0';
        EXPECT_EQ(requests.size(), link ? 1u : 0u);
        EXPECT_EQ(globals.quitRequested, link);
        requests.clear();
    }
}

// An oauth.cfg that cannot be read is as good as missing: nothing is sent and
// the file is left for the launcher to mend.
TEST_F(UnreadableFiles, CredentialFileThatCannotBeReadSendsNothing) {
    const std::string pending = BuildCredentialFile("rt&rs");
    folder.Write("oauth.cfg", pending);
    chmod("oauth.cfg", 0);
    bool ended = true;
    {
        WithoutFileOverride noOverride;
        ended = SetUpTwitterLink("1234567");
    }
    EXPECT_FALSE(ended);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(folder.Read("oauth.cfg"), pending);
}

// A completed file cut short anywhere reads as whatever form its remaining
// "&" give: three or more, still linked (fields 3 and 4 as far as they go);
// exactly one, a pending file, which is exchanged; none or two, damaged and
// left alone. Nothing is ever read past the bytes that are there.
TEST_F(UnreadableFiles, CompletedCredentialFileCutAnywhere) {
    const std::string record = "rtok&rsec&atok&asec";
    const std::string whole = BuildCredentialFile(record);
    for (size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string cut = whole.substr(0, size);
        folder.Write("oauth.cfg", cut);
        boxes.clear();
        requests.clear();
        std::memset(&twitterLink, 0, sizeof twitterLink);
        const bool ended = SetUpTwitterLink("1234567");
        // The last byte read is taken as the stored terminator.
        const std::string text = record.substr(0, size == 0 ? 0 : size - 1);
        const auto separators = std::count(text.begin(), text.end(), '&');
        if (separators >= 3) {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(folder.Read("oauth.cfg"), cut);
            EXPECT_EQ(std::string(twitterLink.accessToken), "atok");
            EXPECT_EQ(std::string(twitterLink.accessTokenSecret), text.substr(15));
        } else if (separators == 1) {
            EXPECT_TRUE(ended);
            EXPECT_EQ(requests.size(), 1u);
            EXPECT_EQ(folder.Read("oauth.cfg"), BuildCredentialFile(text + "&at&as"));
        } else {
            EXPECT_FALSE(ended);
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(boxes.size(), 1u);
            EXPECT_EQ(folder.Read("oauth.cfg"), cut);
            EXPECT_STREQ(twitterLink.accessToken, "");
        }
    }
}

}  // namespace
