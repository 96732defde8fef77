/*
 * Keeps each game's replay on disk and the last finished one in memory for registration.
 * KeepReplay stores the replay in memory first. It then names the new file one past the highest
 * game-NNNNNN.kvr already in the folder and removes the lowest numbers until REPLAYS_KEPT remain.
 * Last, it replaces the mode's best file when the score beats the one decoded from that file.
 * LastFinishedReplay returns a reference to that single buffer, so a later KeepReplay or
 * ForgetLastReplay changes what an earlier caller holds.
 */
#include "front/replay_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/paths.h"
#include "platform/files.h"
#include "play/replay.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> lastFinished;

// The number of a game-NNNNNN.kvr name, or -1 for any other name.
long GameNumber(const std::string& name) {
    // Exactly 15 characters, with "game-" at 0, six digits at 5 to 10 and ".kvr" at 11:
    // "game-000042.kvr" gives 42.
    if (name.size() != 15 || name.compare(0, 5, "game-") != 0 || name.compare(11, 4, ".kvr") != 0) return -1;
    long number = 0;
    for (size_t i = 5; i < 11; ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// Score of a kept replay, or -1 when it is missing or unreadable.
int64_t KeptScore(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A missing file sets error and scores -1, so a mode's first finished game of score 0 or more
    // always becomes its best.
    if (error || size > REPLAY_MAX_BYTES) return -1;
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Replay replay;
    if (DecodeReplay(bytes.data(), bytes.size(), replay) != ReplayError::None) return -1;
    return replay.score;
}

bool Write(const fs::path& path, const std::vector<unsigned char>& bytes) {
    return WriteFileAtomic(path.string().c_str(), bytes.data(), bytes.size());
}

}  // namespace

std::string ReplayFolder() {
    // Beside save.dat: the working folder, or the installed game's private
    // data folder; "" when there is nowhere to write.
    return PlayerDataFile("replays");
}

bool KeepReplay(const std::vector<unsigned char>& replay, bool finished, int mode, int32_t score) {
    // Set before any folder check, so registration still has the replay when nothing can be
    // written.
    if (finished) lastFinished = replay;
    else lastFinished.clear();

    const std::string where = ReplayFolder();
    // Beside save.dat, in a folder of the player's own.
    if (where.empty() || !EnsurePlayerDataFolder() || !MakePrivateFolder(where)) return false;
    const fs::path folder(where);
    std::error_code error;

    std::vector<long> numbers;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long number = GameNumber(it->path().filename().string());
        if (number >= 0) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    const long next = numbers.empty() ? 1 : (numbers.back() + 1) % 1000000;
    char name[32];
    std::snprintf(name, sizeof name, "game-%06ld.kvr", next);
    bool ok = Write(folder / name, replay);
    if (ok) numbers.push_back(next);

    // Only the newest REPLAYS_KEPT games stay.
    if (numbers.size() > size_t(REPLAYS_KEPT)) {
        // The numbers are sorted ascending, so this removes from the lowest: with 21 numbers, only
        // the first goes.
        for (size_t i = 0; i + REPLAYS_KEPT < numbers.size(); ++i) {
            std::snprintf(name, sizeof name, "game-%06ld.kvr", numbers[i]);
            fs::remove(folder / name, error);
        }
    }

    if (finished) {
        const fs::path best = folder / (mode == 1 ? "best-respect.kvr" : "best-standard.kvr");
        if (score > KeptScore(best)) ok = Write(best, replay) && ok;
    }
    return ok;
}

const std::vector<unsigned char>& LastFinishedReplay() { return lastFinished; }

void ForgetLastReplay() { lastFinished.clear(); }
