// The player's frame: start and end phases, scoring, tally bonus, lock-out,
// the removal-sound schedule, the two special moves, Escape and the timer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/game.h"
#include "core/globals.h"
#include "front/title.h"
#include "core/assets.h"
#include "core/sound_tables.h"
#include "platform/harness.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "play_support.h"
#include "tests/support/harness.h"

using playtest::Put;

namespace {

// A tiny valid PCM WAV, so the sound tables load whether or not an audio
// device is open.
std::string TinyWav() {
    // The header follows the standard RIFF/WAVE layout: one 16-byte PCM fmt chunk, then one data
    // chunk. The two lambdas write each multi-byte field little-endian, as the format requires.
    std::string w;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w += char((v >> (8 * i)) & 0xFF); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) w += char((v >> (8 * i)) & 0xFF); };
    const uint32_t samples = 32;
    w += "RIFF";
    // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of fmt chunk with
    // its header and 8 of data header make 36, plus 32 samples × 2 bytes = 100.
    u32(36 + samples * 2);
    w += "WAVEfmt ";
    u32(16);
    // Format 1 is PCM with one channel, then 8000 samples a second. The remaining fields agree for
    // mono 16-bit audio: 8000 × 2 = 16000 bytes a second, 2-byte blocks, 16 bits a sample.
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    w += "data";
    u32(samples * 2);
    // 32 zero samples, 64 bytes of silence, matching the data size just written.
    w += std::string(samples * 2, '\0');
    return w;
}

// A point 12 pixels in from the cell's top-left corner, so a click aims at the cell and not at the
// line between two cells.
int CellX(int column) { return BOARD_LEFT + CELL_PIXELS * column + 12; }
int CellY(int row) { return BOARD_TOP + CELL_PIXELS * row + 12; }

}  // namespace

// Loads the real sound tables from a scratch folder and feeds injected input instead of the
// devices, on top of PlayTest's game state. Play counts are totals kept by the harness, so tests
// compare them before and after the frames they check.
class PlayerTest : public playtest::PlayTest {
protected:
    void SetUp() override {
        // Every effect and music file the loaders ask for gets the same silent WAV. The asserts
        // below stop the test if the tables stay empty.
        for (const char* name : {"data/ok.wav", "data/cansel.wav", "data/click.wav", "data/bu.wav",
                                 "data/end.wav", "data/bomb1.wav", "data/bomb2.wav",
                                 "data/bgm_title.mp3", "bgm_main.mp3"}) {
            folder_.Write(name, TinyWav());
        }
        // Zeroing the handles first means the ASSERT_GT checks pass only if LoadSoundEffects and
        // LoadBgm set them themselves.
        std::memset(soundEffectHandles, 0, sizeof soundEffectHandles);
        std::memset(bgmHandles, 0, sizeof bgmHandles);
        LoadSoundEffects();
        LoadBgm();
        ASSERT_GT(soundEffectHandles[SE_OK], 0);
        ASSERT_GT(bgmHandles[BGM_MAIN], 0);
        input = InputState{};
        // With injection on, SampleInput reads the mouse, buttons and keys that Frame sets through
        // the harness. It is switched off in TearDown only after the game state is gone.
        harness::InjectInput(true);
        PlayTest::SetUp();
        // Reset sets a 180-frame start phase. Zero here makes the first Frame a play frame; tests
        // that need the start phase call Reset again.
        player().readyCountdown = 0;  // most tests start in play
    }
    // Reverse order of SetUp, so the next test starts from zeroed handles and fresh input.
    void TearDown() override {
        PlayTest::TearDown();
        harness::InjectInput(false);
        input = InputState{};
        std::memset(soundEffectHandles, 0, sizeof soundEffectHandles);
        std::memset(bgmHandles, 0, sizeof bgmHandles);
    }

    // One Play frame as the dispatcher runs it.
    void Frame(int x, int y, int buttons = 0, bool escape = false) {
        harness::SetMouse(x, y);
        harness::SetMouseButtons(buttons);
        harness::SetKey(KEY_ESCAPE, escape);
        // SampleInput must follow the three setters for this frame to see them. ReadPlayInput then
        // fills the game's input record that RunPlayFrame consumes.
        SampleInput();
        ReadPlayInput(game().input);
        RunPlayFrame(game());
    }
    void Idle(int frames) {
        // The pointer sits at pixel (0, 0), off the cells, with no button, so only clocks and
        // schedules move.
        for (int i = 0; i < frames; ++i) Frame(0, 0);
    }
    // Press on one frame; the next frame releases.
    void LeftClick(int x, int y) { Frame(x, y, 1); Frame(x, y, 0); }
    // Button value 2 is the second button, which the tests below use for the special move. The
    // release frame lets a later press count as new.
    void RightClick(int x, int y) { Frame(x, y, 2); Frame(x, y, 0); }
    int Plays(int effect) { return harness::SoundStatsOf(soundEffectHandles[effect]).plays; }
    int MusicPlays(int track) { return harness::SoundStatsOf(bgmHandles[track]).plays; }

    // Border-kept board with just these pieces.
    void Build(std::initializer_list<std::array<int, 3>> pieces) {
        // ClearBoard zeroes the border too, so PutBorder lays it again. Each piece is {column,
        // row, kind}.
        playtest::ClearBoard(block());
        playtest::PutBorder(block());
        for (const auto& p : pieces) Put(block(), p[0], p[1], p[2]);
    }

    test::ScratchFolder folder_;
};

// Reset restores the per-game fields: 4620 play frames, a 180-frame start phase and the special
// move ready. Both best scores are left as they were.
TEST_F(PlayerTest, ResetSetsAGameAndKeepsBestScores) {
    player().bestScore[0] = 500;
    player().bestScore[1] = 7;
    player().score = 99;
    player().timeLeft = 3;
    player().playFrame = 40;
    player().soundSchedule[12] = 1;
    player().tally[4] = 8;
    player().lockout = 5;
    player().endCountdown = 9;
    player().specialReady = false;
    player().Reset();
    EXPECT_EQ(player().timeLeft, 4620);
    EXPECT_EQ(player().playFrame, 0);
    EXPECT_EQ(player().soundSchedule[12], 0);
    EXPECT_EQ(player().score, 0);
    EXPECT_EQ(player().tally[4], 0);
    EXPECT_EQ(player().lockout, 0);
    EXPECT_EQ(player().readyCountdown, 180);
    EXPECT_EQ(player().endCountdown, 0);
    EXPECT_TRUE(player().specialReady);
    EXPECT_EQ(player().bestScore[0], 500);
    EXPECT_EQ(player().bestScore[1], 7);
}

// The ray right from (5,5) passes the empty columns 6-8 and meets 4 4 4, the ray left meets one 4
// and the ray down meets the border's kind 1. Standard takes all four pieces: 10 × 4 × longest run
// 3 = 120. Respect tallies 2 and scores 20.
TEST_F(PlayerTest, RunOfFourScoresWithStaggeredRemovalSounds) {
    struct Case {
        int mode;
        int score;
        std::vector<int> soundFrames;
    };
    // Standard plays the OK sound three times, four frames apart from the click's frame; Respect
    // plays it once.
    const Case cases[] = {{MODE_STANDARD, 120, {0, 4, 8}}, {MODE_RESPECT, 20, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        game().mode = c.mode;
        player().Reset();
        player().readyCountdown = 0;
        Idle(10);  // the schedule is indexed by play frame, not by zero
        // Right of (5, 5): 4 4 4 then a gap; left: a single 4.
        Build({{9, 5, 4}, {10, 5, 4}, {11, 5, 4}, {2, 5, 4}});
        std::vector<int> okAt;
        // 14 frames cover the last sound at frame 8, with a margin that would catch a late or
        // extra one.
        for (int f = 0; f < 14; ++f) {
            const int before = Plays(SE_OK);
            // Only frame 0 presses; later frames hold the pointer still with no button, so the
            // schedule runs undisturbed.
            Frame(CellX(5), CellY(5), f == 0 ? 1 : 0);
            if (f == 0) {
                EXPECT_EQ(player().score, c.score);
                EXPECT_EQ(player().tally[4], c.mode == MODE_STANDARD ? 4 : 2);
                EXPECT_EQ(player().lockout, 0);
            }
            // A frame that plays the effect twice adds its index twice, so doubled sounds show up
            // in okAt.
            for (int n = Plays(SE_OK) - before; n > 0; --n) okAt.push_back(f);
        }
        EXPECT_EQ(okAt, c.soundFrames);
        EXPECT_EQ(Plays(SE_BU), 0);
    }
}

// Kind-3 runs sit left, right and up of the empty cell (8,8). The score is 10 × pieces × longest
// run, plus 200 when the tally moves from below a multiple of 20 to it or past it. E.g. {0, 8, 7,
// 4}: 19 pieces × longest 8 gives 1520, tally 0 → 19, no bonus. {19, 8, 7, 6}: 10 × 21 × 8 + 200 =
// 1880.
TEST_F(PlayerTest, TallyBonusPaysOncePerKindWhenAMultipleOf20IsPassed) {
    struct Case {
        int startTally;
        int left, right, up;  // run lengths of kind 3 around the click at (8, 8)
        int bonus;
    };
    const Case cases[] = {
        {19, 1, 1, 0, 200},  // 19 -> 21
        {39, 1, 1, 0, 200},  // 39 -> 41
        {20, 1, 1, 0, 0},    // 20 -> 22
        {18, 1, 1, 0, 200},  // 18 -> 20 lands on the multiple
        {0, 8, 7, 4, 0},     // 0 -> 19
        {19, 8, 7, 6, 200},  // 19 -> 40 passes two multiples: still one bonus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startTally);
        player().Reset();
        player().readyCountdown = 0;
        // The previous case ended with the button down, and this release lets the next press count
        // as new.
        Frame(0, 0, 0);  // release the previous case's button
        Build({});
        for (int i = 1; i <= c.left; ++i) Put(block(), 8 - i, 8, 3);
        for (int i = 1; i <= c.right; ++i) Put(block(), 8 + i, 8, 3);
        for (int i = 1; i <= c.up; ++i) Put(block(), 8, 8 - i, 3);
        player().tally[3] = c.startTally;
        Frame(CellX(8), CellY(8), 1);
        const int pieces = c.left + c.right + c.up;
        const int longestPlusOne = std::max(c.left, std::max(c.right, c.up));
        EXPECT_EQ(player().tally[3], c.startTally + pieces);
        EXPECT_EQ(player().score, 10 * pieces * longestPlusOne + c.bonus);
        // Respect pays no bonus for the same click.
        game().mode = MODE_RESPECT;
        player().Reset();
        player().readyCountdown = 0;
        Build({{7, 8, 3}, {9, 8, 3}});
        player().tally[3] = c.startTally;
        // Releases the button still held from the Standard click above.
        Frame(0, 0, 0);
        Frame(CellX(8), CellY(8), 1);
        EXPECT_EQ(player().score, 20);
        // Back to Standard for the next case: Reset does not change the mode.
        game().mode = MODE_STANDARD;
    }
}

// The left and up rays meet kind 3 and the right ray meets kind 7. All three pieces are tallied
// and scored (10 × 3 × 1 = 30), yet the click also starts the lock-out and plays the miss sound.
TEST_F(PlayerTest, HazardScoresButLocksOutWithoutRemovalSounds) {
    Build({{7, 8, 3}, {8, 7, 3}, {9, 8, 7}});
    const int ok = Plays(SE_OK);
    Frame(CellX(8), CellY(8), 1);
    EXPECT_EQ(player().score, 30);
    EXPECT_EQ(player().tally[3], 2);
    EXPECT_EQ(player().tally[7], 1);
    EXPECT_EQ(player().lockout, 299) << "300, already counted down once this frame";
    EXPECT_EQ(Plays(SE_BU), 1);
    // Twelve frames outlast the 0/4/8 removal schedule, so any queued OK sound would have played.
    Idle(12);
    EXPECT_EQ(Plays(SE_OK), ok);
}

TEST_F(PlayerTest, MissLocksOutFor300FramesAndClicksMeanwhileCostNothing) {
    Build({{3, 3, 2}, {5, 3, 2}});
    // (12,12) shares no row or column with the kind-2 pieces, so its rays meet only the border's
    // two different kinds.
    Frame(CellX(12), CellY(12), 1);  // finds kinds 1 and 4 of the border: a miss
    EXPECT_EQ(player().score, 0);
    EXPECT_EQ(player().lockout, 299);
    EXPECT_EQ(Plays(SE_BU), 1);
    // Presses during the lock-out, the last one on its final frame.
    for (int f = 1; f < 299; ++f) Frame(CellX(4), CellY(3), f % 2);
    EXPECT_EQ(player().lockout, 1);
    Frame(CellX(4), CellY(3), 1);
    EXPECT_EQ(player().lockout, 0);
    EXPECT_EQ(block().CellAt(3, 3).type, 2) << "the click on the lock-out's last frame is ignored";
    EXPECT_EQ(Plays(SE_BU), 1);
    // A release first, so the next press is new. It pairs the kind-2 pieces at columns 3 and 5
    // around (4,3): 20 points.
    Frame(CellX(4), CellY(3), 0);
    Frame(CellX(4), CellY(3), 1);
    EXPECT_EQ(block().CellAt(3, 3).type, 0);
    EXPECT_EQ(player().score, 20);
}

TEST_F(PlayerTest, ClicksOffTheCellsOrOnPiecesChangeNothing) {
    Build({{3, 3, 2}});
    struct Case {
        int x, y;
    };
    // Pixel 24 on either axis, and points far past the board, lie off the cells. The last two
    // cases hit cells that already hold a piece.
    const Case cases[] = {
        {24, 100}, {100, 24}, {456, 100}, {100, 456}, {10, 10}, {600, 300}, {-5, -5},
        {CellX(3), CellY(3)},  // occupied
        {CellX(16), CellY(2)}, // border piece
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Snapshots of the board and the random state let each case show that nothing was removed
        // or refilled.
        const std::string before = playtest::BoardTypes(block());
        uint32_t state[4];
        std::memcpy(state, randomState(), sizeof state);
        Frame(c.x, c.y, 1);
        Frame(c.x, c.y, 0);
        EXPECT_EQ(playtest::BoardTypes(block()), before);
        EXPECT_EQ(std::memcmp(state, randomState(), sizeof state), 0);
        EXPECT_EQ(player().score, 0);
        EXPECT_EQ(player().lockout, 0);
        EXPECT_EQ(Plays(SE_BU), 0);
    }
    // Just inside the border pixels the click counts (here: a miss).
    Frame(25, 25, 1);
    EXPECT_EQ(player().lockout, 299);
}

// A blast clears a diamond of Manhattan radius 2 around the aimed cell, clipped to the board. The
// centre and its four neighbours get countdown 16 and the ring at distance 2 gets 20; each cleared
// cell keeps its old kind in removedType.
TEST_F(PlayerTest, BlastClearsItsPatternWhereverItLandsAndIsUsedUp) {
    struct Case {
        int x, y;
        std::vector<std::array<int, 3>> cleared;  // column, row, countdown
    };
    // x = 10 lies left of the board yet aims at column 0, giving a 9-cell clipped diamond. x = 600
    // clears nothing but still uses up the move and plays the sound.
    const Case cases[] = {
        {CellX(0), CellY(0), {{0, 0, 16}, {1, 0, 16}, {0, 1, 16}, {2, 0, 20}, {1, 1, 20}, {0, 2, 20}}},
        {10, CellY(5),
         {{0, 5, 16}, {1, 5, 16}, {0, 6, 16}, {0, 4, 16}, {2, 5, 20}, {1, 6, 20}, {1, 4, 20},
          {0, 7, 20}, {0, 3, 20}}},
        {CellX(9), CellY(9),
         {{9, 9, 16}, {10, 9, 16}, {9, 10, 16}, {8, 9, 16}, {9, 8, 16}, {11, 9, 20}, {10, 10, 20},
          {10, 8, 20}, {9, 11, 20}, {9, 7, 20}, {8, 10, 20}, {8, 8, 20}, {7, 9, 20}}},
        {600, CellY(5), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        player().Reset();
        player().readyCountdown = 0;
        Frame(0, 0, 0);  // release the previous case's button
        // The move is allowed during this lock-out, and the frame still counts it down to 49.
        player().lockout = 50;  // the special move works during a lock-out
        playtest::ClearBoard(block());
        playtest::FillPattern(block());
        // The hazard at (9,10) lies inside the third case's diamond and is cleared like any other
        // kind.
        Put(block(), 9, 10, PIECE_HAZARD);
        const CBlock before = block();
        uint32_t state[4];
        std::memcpy(state, randomState(), sizeof state);
        const int bombs = Plays(SE_BOMB1);
        Frame(c.x, c.y, 2);
        EXPECT_EQ(Plays(SE_BOMB1), bombs + 1);
        EXPECT_FALSE(player().specialReady);
        int clearedCount = 0;
        // FillPattern leaves no empty cell, so counting the empty cells shows nothing outside the
        // list was cleared.
        for (int col = 0; col < BOARD_SIZE; ++col)
            for (int row = 0; row < BOARD_SIZE; ++row)
                if (block().CellAt(col, row).type == 0) ++clearedCount;
        EXPECT_EQ(clearedCount, static_cast<int>(c.cleared.size()));
        for (const auto& e : c.cleared) {
            const Cell& cell = block().CellAt(e[0], e[1]);
            EXPECT_EQ(cell.type, 0) << e[0] << "," << e[1];
            EXPECT_EQ(cell.removedType, before.CellAt(e[0], e[1]).type) << e[0] << "," << e[1];
            EXPECT_EQ(cell.countdown, e[2]) << e[0] << "," << e[1];
        }
        // The blast neither scores nor tallies, and the unchanged random state shows no refill.
        EXPECT_EQ(player().score, 0);
        for (int k = 0; k < PIECE_KINDS; ++k) EXPECT_EQ(player().tally[k], 0);
        EXPECT_EQ(player().lockout, 49);
        EXPECT_EQ(std::memcmp(state, randomState(), sizeof state), 0) << "no refill";
    }
}

// With character 1 the right-click paints instead of blasting. Each non-empty cell within
// Manhattan distance 2 of (5,5), hazard and wild included, takes one drawn kind; the emptied (6,5)
// stays empty.
TEST_F(PlayerTest, RecolourPaintsOccupiedPatternCellsOneDrawnKind) {
    game().character = 1;
    playtest::ClearBoard(block());
    playtest::FillPattern(block());
    Put(block(), 6, 5, 0);
    Put(block(), 5, 6, PIECE_HAZARD);
    Put(block(), 3, 5, PIECE_WILD);
    Seed(42u);
    // The kind is found by drawing on the seeded state and then restoring it, so the move draws
    // from the same seeded state.
    const uint32_t kind = [this] {
        uint32_t saved[4];
        std::memcpy(saved, randomState(), sizeof saved);
        const uint32_t v = BoardRandomBetween(randomState(), 6, 1);
        std::memcpy(randomState(), saved, sizeof saved);
        return v;
    }();
    const CBlock before = block();
    Frame(CellX(5), CellY(5), 2);
    EXPECT_EQ(Plays(SE_BOMB2), 1);
    EXPECT_EQ(Plays(SE_BOMB1), 0);
    for (int col = 0; col < BOARD_SIZE; ++col) {
        for (int row = 0; row < BOARD_SIZE; ++row) {
            const int distance = std::abs(col - 5) + std::abs(row - 5);
            const int was = before.CellAt(col, row).type;
            const int expected = (distance <= 2 && was != 0) ? static_cast<int>(kind) : was;
            EXPECT_EQ(block().CellAt(col, row).type, expected) << col << "," << row;
        }
    }
    EXPECT_FALSE(player().specialReady);
}

// Seeding again and drawing once by hand must reach the state the move left, so the move draws
// exactly one value. That value is the centre's new kind.
TEST_F(PlayerTest, RecolourDrawsExactlyOneValue) {
    game().character = 1;
    playtest::ClearBoard(block());
    playtest::FillPattern(block());
    Seed(42u);
    Frame(CellX(5), CellY(5), 2);
    uint32_t after[4];
    std::memcpy(after, randomState(), sizeof after);
    Seed(42u);
    const uint32_t v = BoardRandomBetween(randomState(), 6, 1);
    EXPECT_EQ(std::memcmp(after, randomState(), sizeof after), 0);
    EXPECT_EQ(block().CellAt(5, 5).type, static_cast<int>(v));
}

// After one blast specialReady is false, so a second right-click plays nothing and leaves the
// board as it was.
TEST_F(PlayerTest, SecondRightClickAndRespectRightClickDoNothing) {
    playtest::ClearBoard(block());
    playtest::FillPattern(block());
    RightClick(CellX(3), CellY(3));
    EXPECT_EQ(Plays(SE_BOMB1), 1);
    std::string before = playtest::BoardTypes(block());
    RightClick(CellX(10), CellY(10));
    EXPECT_EQ(Plays(SE_BOMB1), 1);
    EXPECT_EQ(playtest::BoardTypes(block()), before);

    // Reset does not change the mode, so Respect is set first. In Respect the right-click does
    // nothing and the move stays ready.
    game().mode = MODE_RESPECT;
    player().Reset();
    player().readyCountdown = 0;
    playtest::FillPattern(block());
    before = playtest::BoardTypes(block());
    RightClick(CellX(10), CellY(10));
    EXPECT_EQ(Plays(SE_BOMB1), 1);
    EXPECT_TRUE(player().specialReady);
    EXPECT_EQ(playtest::BoardTypes(block()), before);
}

// Escape in play switches to the title scene, puts the title on its menu with timer, sub-page and
// ranking timer zeroed, and swaps the main music for the title music. No save file is written.
TEST_F(PlayerTest, EscapeDuringPlayLeavesAtOnceWithoutSaving) {
    CTitle title;
    globals.title = &title;
    title.page = TITLE_START;
    title.timer = 77;
    title.subPage = 1;
    title.rankingEntryTimer = 5;
    // One play frame before the Escape frame, so timeLeft falls by 2 in all.
    Idle(1);
    PlayBgm(BGM_MAIN);
    Build({{7, 8, 3}, {9, 8, 3}});
    Frame(CellX(8), CellY(8), 1, true);
    EXPECT_EQ(globals.scene, SCENE_TITLE);
    EXPECT_EQ(title.page, TITLE_MENU);
    EXPECT_EQ(title.timer, 0);
    EXPECT_EQ(title.subPage, 0);
    EXPECT_EQ(title.rankingEntryTimer, 0);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_MAIN]), 0);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_TITLE]), 1);
    // The rest of the frame still ran: the click scored and the clock moved.
    EXPECT_EQ(player().score, 20);
    // The best score follows the score within the same frame.
    EXPECT_EQ(player().bestScore[0], 20);
    EXPECT_EQ(player().timeLeft, 4620 - 2);
    EXPECT_FALSE(folder_.Exists("save.dat"));
    globals.title = nullptr;
}

TEST_F(PlayerTest, EscapeIsNotReadInTheStartAndEndPhases) {
    CTitle title;
    globals.title = &title;
    title.page = TITLE_START;
    player().Reset();
    // 179 of the 180 start frames; the 180th comes below, with Escape still held.
    for (int f = 0; f < 179; ++f) Frame(0, 0, 0, true);
    EXPECT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(title.page, TITLE_START);
    // One play frame left. The next frame, without Escape so play cannot leave, runs the time out.
    player().timeLeft = 1;
    Frame(0, 0, 0, true);  // the start phase's last frame
    Frame(0, 0, 0, false);  // last play frame: time runs out
    ASSERT_EQ(player().endCountdown, 64);
    // 63 of the 64 end frames, each with Escape held; the 64th would leave for game over.
    for (int f = 0; f < 63; ++f) Frame(0, 0, 0, true);
    EXPECT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(title.page, TITLE_START);
    globals.title = nullptr;
}

// A whole game with no clicks: 180 start frames, 4620 play frames, 64 end frames, then game over
// and the save.
TEST_F(PlayerTest, FullGameLasts180Then4620Then64FramesAndSaves) {
    player().Reset();
    // Set after Reset, which keeps best scores, so the save can show it.
    player().bestScore[1] = 1234;
    const int mainPlays = MusicPlays(BGM_MAIN);
    for (int f = 0; f < 179; ++f) Frame(0, 0);
    EXPECT_EQ(MusicPlays(BGM_MAIN), mainPlays);
    EXPECT_EQ(player().timeLeft, 4620);
    // The 180th start frame starts the main music and ends the start phase without using play
    // time.
    Frame(0, 0);
    EXPECT_EQ(MusicPlays(BGM_MAIN), mainPlays + 1);
    EXPECT_EQ(player().readyCountdown, 0);
    EXPECT_EQ(player().timeLeft, 4620) << "the start phase's frames are not play";

    const int ticks = Plays(SE_CLICK);
    // After 4019 play frames the clock reads 601; the next 600 frames bring the ten ticks.
    for (int f = 0; f < 4619 - 600; ++f) Frame(0, 0);
    EXPECT_EQ(Plays(SE_CLICK), ticks) << "no tick before the last ten seconds";
    for (int f = 0; f < 600; ++f) Frame(0, 0);
    EXPECT_EQ(Plays(SE_CLICK), ticks + 10) << "a tick as each of the last ten seconds begins";
    EXPECT_EQ(player().endCountdown, 0);
    EXPECT_EQ(player().timeLeft, 1);
    EXPECT_EQ(Plays(SE_END), 0);
    // The 4620th play frame runs the time out: the end sound plays, the end countdown is 64 and
    // the main music stops.
    Frame(0, 0);
    EXPECT_EQ(player().playFrame, 4620);
    EXPECT_EQ(player().endCountdown, 64);
    EXPECT_EQ(Plays(SE_END), 1);
    EXPECT_EQ(IsSoundPlaying(bgmHandles[BGM_MAIN]), 0);

    // Clicks in the end phase neither play nor shorten it.
    for (int f = 0; f < 63; ++f) Frame(CellX(3), CellY(3), f % 2);
    EXPECT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_FALSE(folder_.Exists("save.dat"));
    EXPECT_EQ(player().playFrame, 4620) << "no play in the end phase";
    // The 64th end frame moves to game over and writes save.dat.
    Frame(0, 0);
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    // Four zero bytes, then 1234 (0x04D2) low byte first, the value set in bestScore[1].
    EXPECT_EQ(folder_.Read("save.dat"), std::string("\0\0\0\0\xD2\x04\0\0", 8));
}

// In Respect, removing the last two pieces clears the board. The score gains the 1000 frames left,
// the clock drops to 0 or below, and the board is held for CLEARED_HOLD_FRAMES before the usual
// 64-frame end phase.
TEST_F(PlayerTest, RespectClearAddsFramesLeftShowsItThenEnds) {
    game().mode = MODE_RESPECT;
    player().Reset();
    player().readyCountdown = 0;
    playtest::ClearBoard(block());
    Put(block(), 2, 9, 6);
    Put(block(), 14, 9, 6);
    player().timeLeft = 1000;
    // With no border, the left and right rays from (8,9) meet the only two pieces, kind 6 at
    // columns 2 and 14.
    Frame(CellX(8), CellY(9), 1);
    EXPECT_EQ(player().score, 20 + 1000);
    EXPECT_EQ(player().clearBonus, 1000);
    EXPECT_EQ(player().endReason, END_BOARD_CLEARED);
    EXPECT_EQ(player().bestScore[MODE_RESPECT], 1020);
    EXPECT_EQ(player().bestScore[MODE_STANDARD], 0);
    EXPECT_LE(player().timeLeft, 0);
    // The cleared board stays on show, deaf to clicks and Escape, then the
    // usual end phase runs.
    EXPECT_EQ(player().endCountdown, 0);
    EXPECT_EQ(player().clearedHold, CLEARED_HOLD_FRAMES);
    // Clicks on alternate frames, and Escape on the sixth, all fall within the hold and change
    // nothing.
    for (int f = 0; f < CLEARED_HOLD_FRAMES - 1; ++f) Frame(CellX(3), CellY(3), f % 2, f == 5);
    EXPECT_EQ(globals.scene, SCENE_PLAY);
    EXPECT_EQ(Plays(SE_END), 0);
    EXPECT_EQ(player().endCountdown, 0);
    // The last hold frame starts the end phase and its sound.
    Frame(0, 0);
    EXPECT_EQ(player().endCountdown, 64);
    EXPECT_EQ(Plays(SE_END), 1);
    for (int f = 0; f < 64; ++f) Frame(0, 0);
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    EXPECT_EQ(player().score, 1020);
}

TEST_F(PlayerTest, RespectBoardWithNoPairLeftEndsWithItsScoreAfterAPauseToReadIt) {
    game().mode = MODE_RESPECT;
    player().Reset();
    player().readyCountdown = 0;
    // Reset keeps best scores, so this 5 survives the second Reset and this game's 20 beats it.
    player().bestScore[MODE_RESPECT] = 5;
    player().Reset();
    player().readyCountdown = 0;
    playtest::ClearBoard(block());
    // The pair goes; what stays are lone pieces no empty cell can pair.
    Put(block(), 2, 9, 6);
    Put(block(), 14, 9, 6);
    Put(block(), 0, 0, 1);
    Put(block(), 17, 17, 2);
    Put(block(), 5, 12, 3);
    player().timeLeft = 1000;
    // Three frames take timeLeft to 997; the click frame makes it 996.
    Idle(3);
    EXPECT_EQ(player().endReason, END_NONE) << "idle frames do not judge the board";
    Frame(CellX(8), CellY(9), 1);
    EXPECT_EQ(player().score, 20);
    EXPECT_EQ(player().endReason, END_NO_PAIRS);
    EXPECT_EQ(player().clearedHold, CLEARED_HOLD_FRAMES) << "the board and its word stay up first";
    EXPECT_EQ(player().endCountdown, 0);
    EXPECT_EQ(player().timeLeft, 996) << "no time bonus";
    EXPECT_TRUE(player().IsNewBest(game().mode));
    // Clicks during the pause change nothing, and the clock stands.
    for (int f = 0; f < CLEARED_HOLD_FRAMES - 1; ++f) Frame(CellX(8), CellY(9), f % 2);
    EXPECT_EQ(player().endCountdown, 0);
    EXPECT_EQ(Plays(SE_END), 0);
    // The hold's last frame starts the end phase; the clock still reads 996.
    Frame(CellX(8), CellY(9), 0);
    EXPECT_EQ(player().endCountdown, END_FRAMES) << "then the end phase";
    EXPECT_EQ(Plays(SE_END), 1);
    EXPECT_EQ(player().timeLeft, 996);
    for (int f = 0; f < END_FRAMES; ++f) Frame(CellX(8), CellY(9), f % 2);
    EXPECT_EQ(globals.scene, SCENE_GAMEOVER);
    EXPECT_EQ(player().score, 20);
    // Four zero bytes, then 20 (0x14) low byte first: the new Respect best replacing the 5.
    EXPECT_EQ(folder_.Read("save.dat"), std::string("\0\0\0\0\x14\0\0\0", 8));
}

TEST_F(PlayerTest, StandardDoesNotEndOnAnEmptyBoard) {
    playtest::ClearBoard(block());
    playtest::PutBorder(block());
    for (int r = 0; r < 16; ++r) Put(block(), 16, r, 0);  // leave column 16 to the click
    // The pair is kind 3 at (3,8) and (16,8), met by the rays left and right from (8,8). The ray
    // down meets the border's kind 1.
    Put(block(), 16, 8, 3);
    Put(block(), 3, 8, 3);
    player().timeLeft = 1000;
    Frame(CellX(8), CellY(8), 1);
    EXPECT_EQ(player().score, 20);
    EXPECT_EQ(player().timeLeft, 999);
    EXPECT_EQ(player().endCountdown, 0);
}

// Only the current mode's best score can rise, and a lower score leaves it unchanged.
TEST_F(PlayerTest, BestScoreFollowsTheScoreOfTheCurrentModeOnly) {
    player().bestScore[0] = 30;
    player().bestScore[1] = 5;
    Build({{7, 8, 3}, {9, 8, 3}});
    Frame(CellX(8), CellY(8), 1);
    EXPECT_EQ(player().bestScore[0], 30);
    // Releases the button so the next press counts.
    Frame(0, 0);
    Build({{7, 8, 5}, {9, 8, 5}});
    Frame(CellX(8), CellY(8), 1);
    // The score adds up: 20 from each pair, while the Respect best of 5 stays.
    EXPECT_EQ(player().score, 40);
    EXPECT_EQ(player().bestScore[0], 40);
    EXPECT_EQ(player().bestScore[1], 5);
}

// The key cursor's rule alone, with no device: where it moves, when the keys
// take or give up the lead, and what each key makes of the frame's pointer.
TEST(PlayerKeys, TheCursorStaysOnTheBoardAndTheLeadDecidesWhereKeysClick) {
    struct Case {
        const char* what;
        int column, row;    // the cursor before
        bool aimByKeys;     // the lead before
        PlayKeys keys;
        int wantColumn, wantRow;
        bool wantLead, wantAimed, wantLeft, wantRight, wantMouseLeads;
    };
    // keysLead false stands for a frame in which the mouse moved.
    auto keys = [](bool left, bool right, bool up, bool down, bool press, bool back, bool lead) {
        PlayKeys k;
        k.left = left, k.right = right, k.up = up, k.down = down, k.press = press, k.back = back, k.keysLead = lead;
        return k;
    };
    // The cursor steps one cell per direction key within 0-17, and opposite keys cancel. A step or
    // the click key takes the lead back. The special key without the lead fires at the pointer,
    // reported as mouseLeads.
    const Case cases[] = {
        {"a step right and down", 9, 9, true, keys(false, true, false, true, false, false, true), 10, 10, true, true,
         false, false, false},
        {"left at the left edge stays", 0, 4, true, keys(true, false, true, false, false, false, true), 0, 3, true,
         true, false, false, false},
        {"right and down at the far corner stay", 17, 17, true, keys(false, true, false, true, false, false, true),
         17, 17, true, true, false, false, false},
        {"opposite steps cancel", 5, 5, true, keys(true, true, true, true, false, false, true), 5, 5, true, true,
         false, false, false},
        {"the mouse moved: the keys lose the lead", 5, 5, true, keys(false, false, false, false, false, false, false),
         5, 5, false, false, false, false, false},
        {"a step takes the lead back", 5, 5, false, keys(false, false, true, false, false, false, true), 5, 4, true,
         true, false, false, false},
        {"the click key takes it back and clicks", 5, 5, false, keys(false, false, false, false, true, false, true),
         5, 5, true, true, true, false, false},
        {"the special key alone fires under the mouse", 5, 5, false,
         keys(false, false, false, false, false, true, true), 5, 5, false, false, false, true, true},
        {"the special key with the lead fires on the cell", 5, 5, true,
         keys(false, false, false, false, false, true, true), 5, 5, true, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh CPlayer per case, with the cursor and lead set as the case gives.
        CPlayer player;
        player.cursorColumn = c.column;
        player.cursorRow = c.row;
        player.aimByKeys = c.aimByKeys;
        const KeyAim aim = player.ApplyKeys(c.keys);
        EXPECT_EQ(player.cursorColumn, c.wantColumn);
        EXPECT_EQ(player.cursorRow, c.wantRow);
        EXPECT_EQ(player.aimByKeys, c.wantLead);
        EXPECT_EQ(aim.aimed, c.wantAimed);
        EXPECT_EQ(aim.leftClick, c.wantLeft);
        EXPECT_EQ(aim.rightClick, c.wantRight);
        EXPECT_EQ(aim.mouseLeads, c.wantMouseLeads);
        // An aimed result carries the pixel CellPixel gives for the new cursor cell.
        if (aim.aimed) {
            EXPECT_EQ(aim.x, CellPixel(c.wantColumn, BOARD_LEFT));
            EXPECT_EQ(aim.y, CellPixel(c.wantRow, BOARD_TOP));
        }
    }
}
