// The sounds of the kept replays, frame by frame, must be the ones the game
// played when those games were recorded (kept_replays/cues.txt): moving where
// a sound is decided must not move it by a frame, drop it or reorder it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/assets.h"
#include "play/game_state.h"
#include "play/replay.h"
#include "rules/verify.h"
#include "tests/cues/cue_log.h"

namespace {

// KORVA_RULES_FIXTURES gives the root of the fixtures; the kept replays and their lists sit in its
// kept_replays folder.
std::string Folder() { return std::string(KORVA_RULES_FIXTURES) + "/kept_replays/"; }

// Blank and '#' lines are skipped, and only the first space-separated word of each line is the
// file name. A missing index gives an empty list, which the test's size check then refuses.
std::vector<std::string> KeptFiles() {
    std::ifstream in(Folder() + "index.txt");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        files.push_back(line.substr(0, line.find(' ')));
    }
    return files;
}

std::vector<unsigned char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SoundsByFrame final : public FrameWatcher {
public:
    explicit SoundsByFrame(const std::string& file) : file(file) {}
    // Runs after each frame: every sound logged during it is tagged "file frame sound", the same
    // form as cues.txt, and the log is emptied so the next frame holds only its own sounds.
    void AfterFrame(int frame, const GameState&) override {
        for (const std::string& sound : heardSounds) lines.push_back(file + " " + std::to_string(frame) + " " + sound);
        heardSounds.clear();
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
        // Lines are grouped by their first word, the replay file, keeping the file's order within
        // each group.
        byFile[line.substr(0, line.find(' '))].push_back(line);
    }
    return byFile;
}

std::vector<std::string> Heard(const std::string& file) {
    const std::vector<unsigned char> body = Bytes(Folder() + file);
    Replay replay;
    // Each kept file starts with a score record of SCORE_RECORD_SIZE bytes; the replay is decoded
    // from the bytes after it.
    EXPECT_EQ(DecodeReplay(body.data() + SCORE_RECORD_SIZE, body.size() - SCORE_RECORD_SIZE, replay),
              ReplayError::None);
    // Sounds left from an earlier game would otherwise be charged to this game's first frame.
    heardSounds.clear();
    SoundsByFrame watcher(file);
    RunReplay(replay, &watcher);
    return watcher.lines;
}

TEST(PlayCues, KeptReplaysSoundOnTheFramesTheyAlwaysHave) {
    const std::vector<std::string> files = KeptFiles();
    ASSERT_GE(files.size(), 16u);
    // With KORVA_WRITE_CUES set to a path, the lines heard now are written there before the
    // comparison; if the path is cues.txt itself, the comparison then reads the new file.
    if (const char* out = std::getenv("KORVA_WRITE_CUES")) {
        std::ofstream write(out);
        write << "# kept replay, frame of the re-play, what it asked to be heard\n";
        for (const std::string& file : files) {
            for (const std::string& line : Heard(file)) write << line << "\n";
        }
    }
    const auto expected = Expected();
    std::set<std::string> kinds;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<std::string> heard = Heard(file);
        const auto it = expected.find(file);
        ASSERT_NE(it, expected.end()) << "cues.txt has no sound of this game";
        // The vectors compare line by line in order, so a sound moved by a frame, dropped, added
        // or reordered fails here.
        EXPECT_EQ(heard, it->second);
        for (const std::string& line : it->second) {
            std::istringstream fields(line);
            std::string name, frame, what, id;
            // Fields are file, frame, kind and id; for "stop music" the id field reads "music", so
            // the pair still forms "stop music", while "effect 3" stays "effect 3".
            fields >> name >> frame >> what >> id;
            kinds.insert(what + " " + id);
        }
    }
    // The games between them sound every cue the rules have, so none can
    // silently go missing.
    for (const char* kind : {"effect 0", "effect 2", "effect 3", "effect 4", "effect 5", "effect 6", "music 0",
                             "music 1", "stop music"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind << " is heard in none of the kept games";
    }
}

}  // namespace
