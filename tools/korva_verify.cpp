// korva-verify: checks a registration body (the 18-byte record followed by
// the replay) with the same verifier the ranking server uses, or re-plays a
// bare replay file and prints its outcome.
//
//   korva-verify BODY_FILE            exit 0 and "verified ..." when it verifies
//   korva-verify --replay REPLAY_FILE exit 0 with "score S frames F" when it decodes
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "play/replay.h"
#include "rules/verify.h"

namespace {

bool ReadSmallFile(const char* path, std::vector<unsigned char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    char chunk[4096];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
        if (bytes.size() > 64 * 1024) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool bare = argc == 3 && std::strcmp(argv[1], "--replay") == 0;
    if (argc != 2 && !bare) {
        std::fprintf(stderr, "usage: korva-verify BODY_FILE | --replay REPLAY_FILE\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    if (!ReadSmallFile(argv[argc - 1], bytes)) {
        std::fprintf(stderr, "korva-verify: cannot read %s\n", argv[argc - 1]);
        return 2;
    }
    if (bare) {
        Replay replay;
        const ReplayError error = DecodeReplay(bytes.data(), bytes.size(), replay);
        if (error != ReplayError::None) {
            std::printf("refused: %s\n", ReplayErrorText(error));
            return 1;
        }
        const ReplayOutcome run = RunReplay(replay);
        std::printf("score %d frames %d play-frames %d %s\n", run.score, run.frames, run.playFrames,
                    run.abandoned ? "abandoned" : "game-over");
        return run.score == replay.score && run.playFrames == replay.playFrames ? 0 : 1;
    }
    const Verification v = VerifyScoreBody(bytes.data(), bytes.size());
    std::printf("%s score %d frames %d%s%s\n", VerdictText(v.verdict), v.outcome.score, v.outcome.frames,
                v.verdict == Verdict::BadReplay ? ": " : "",
                v.verdict == Verdict::BadReplay ? ReplayErrorText(v.replayError) : "");
    return v.verdict == Verdict::Verified ? 0 : 1;
}
