// The sounds of the kept replays, frame by frame, must be the ones the game
// played when those games were recorded (kept_replays/cues.txt, written down
// while the rules still played their sounds themselves): the cues a frame
// leaves must not move a sound by a frame, drop it or reorder it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/sound_ids.h"
#include "play/game_state.h"
#include "play/replay.h"
#include "rules/verify.h"

namespace {

// The fixtures' root comes from the KORVA_RULES_FIXTURES macro given at compile time.
std::string Folder() { return std::string(KORVA_RULES_FIXTURES) + "/kept_replays/"; }

std::vector<std::string> KeptFiles() {
    std::ifstream in(Folder() + "index.txt");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first space-separated field of each index line is a replay file name. A missing
        // index gives an empty list, which the size check then fails.
        files.push_back(line.substr(0, line.find(' ')));
    }
    return files;
}

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes one line per cue after each frame, in the same "file frame what" form as cues.txt, so the
// test compares whole vectors.
class SoundsByFrame final : public FrameWatcher {
public:
    explicit SoundsByFrame(const std::string& file) : file(file) {}
    void AfterFrame(int frame, const GameState& game) override {
        for (int k = 0; k < game.cues.count; ++k) {
            const Cue& cue = game.cues.list[k];
            // Any cue kind other than an effect or music is written as stop music.
            const std::string what = cue.kind == CUE_EFFECT  ? "effect " + std::to_string(cue.id)
                                     : cue.kind == CUE_MUSIC ? "music " + std::to_string(cue.id)
                                                             : std::string("stop music");
            lines.push_back(file + " " + std::to_string(frame) + " " + what);
        }
    }
    std::string file;
    std::vector<std::string> lines;
};

// The fixture's lines, by replay file.
std::map<std::string, std::vector<std::string>> Expected() {
    std::ifstream in(Folder() + "cues.txt");
    std::map<std::string, std::vector<std::string>> byFile;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Grouped by the first field, so each file's lines keep their order in the fixture.
        byFile[line.substr(0, line.find(' '))].push_back(line);
    }
    return byFile;
}

std::vector<std::string> Heard(const std::string& file) {
    const std::vector<unsigned char> body = Bytes(Folder() + file);
    Replay replay;
    // The first SCORE_RECORD_SIZE bytes are the score record and the replay follows. EXPECT lets a
    // bad decode be reported while the run still goes on.
    EXPECT_EQ(DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay),
              ReplayError::None);
    SoundsByFrame watcher(file);
    RunReplay(replay, &watcher);
    return watcher.lines;
}

TEST(PlayCues, KeptReplaysSoundOnTheFramesTheyAlwaysHave) {
    const std::vector<std::string> files = KeptFiles();
    ASSERT_GE(files.size(), 16u);
    const auto expected = Expected();
    std::set<std::string> kinds;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<std::string> heard = Heard(file);
        const auto it = expected.find(file);
        ASSERT_NE(it, expected.end()) << "cues.txt has no sound of this game";
        // Comparing the whole sequence catches a cue moved by a frame, dropped or reordered.
        EXPECT_EQ(heard, it->second);
        for (const std::string& line : it->second) {
            std::istringstream fields(line);
            std::string name, frame, what, id;
            // A "stop music" line gives what = "stop" and id = "music", so the rebuilt kind is
            // "stop music" again.
            fields >> name >> frame >> what >> id;
            kinds.insert(what + " " + id);
        }
    }
    // The games between them sound every cue the rules have, so none can
    // silently go missing.
    for (const std::string& kind : {"effect " + std::to_string(SE_OK), "effect " + std::to_string(SE_CLICK),
                                   "effect " + std::to_string(SE_BU), "effect " + std::to_string(SE_END),
                                   "effect " + std::to_string(SE_BOMB1), "effect " + std::to_string(SE_BOMB2),
                                   "music " + std::to_string(BGM_TITLE), "music " + std::to_string(BGM_MAIN),
                                   std::string("stop music")}) {
        // Every cue kind must turn up somewhere in the fixture.
        EXPECT_TRUE(kinds.count(kind)) << kind << " is heard in none of the kept games";
    }
}

}  // namespace
