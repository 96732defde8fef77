/*
 * Keeps score uploads for the ranking server in a queue that outlives the run: each is written to
 * its own file in the replay folder and read back on the first pump of a run. PumpUploads, called
 * each frame, keeps at most one request under way; it polls that request's answer, or else
 * expires, releases or starts one upload. A Register upload sends its record by GET and, if it
 * carries a signed body, then becomes a Replay upload that posts that body once any commitment it
 * waits for is accepted. An upload that leaves the queue deletes its file, and its outcome stays
 * in a small ring that UploadStateOf reads by id.
 */
#include "front/upload_queue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/globals.h"
#include "core/little_endian.h"
#include "core/paths.h"
#include "core/settings.h"
#include "front/commitment.h"
#include "front/replay_files.h"
#include "platform/background_fetch.h"
#include "platform/files.h"
#include "platform/seams.h"

namespace fs = std::filesystem;

namespace {

// The file: "KVU1", the stage, the deadline (8 bytes, little-endian), the
// record, then the signed replay body (none for a registration alone).
constexpr char kMagic[4] = {'K', 'V', 'U', '1'};
// Magic (4), stage (1), deadline (8), then the record; Decode reads the stage at byte 4, the
// deadline at 5 and the record from 13.
constexpr size_t kHeaderBytes = sizeof kMagic + 1 + 8 + SCORE_RECORD_SIZE;

struct Upload {
    int id = 0;
    UploadStage stage = UploadStage::Register;
    uint64_t deadline = 0;
    PackedScoreRecord record{};
    std::vector<unsigned char> body;
    // The frame from which StartNext may send it; pauseFrames is the wait after the next retryable
    // failure.
    int64_t dueFrame = 0;
    int64_t pauseFrames = kUploadFirstPauseFrames;
    // Empty until Save names it; if saving fails, it stays empty and Settle deletes no file.
    std::string file;
    int commitment = 0;  // the replay waits for it (not kept in the file)
};

struct Settled {
    int id = 0;
    UploadState state = UploadState::None;
};

std::vector<Upload> queue;
// What became of the last uploads that left the queue, for the game-over
// screen; a small ring, so no game's answer grows memory.
Settled settled[kMaxQueuedUploads];
int settledNext = 0;
// Ids start at 1, so 0 can mean "refused" from QueueUpload and "none" in sending.
int nextId = 1;
// Set at the start of LoadFiles, so the folder is read once per run unless ForgetUploadsInMemory
// clears it.
bool loaded = false;
int sending = 0;  // the id whose request is under way, 0 for none
CBackgroundFetch fetch;

uint64_t Now() { return uint64_t(CalendarTimeSeconds()); }

std::vector<unsigned char> Encode(const Upload& u) {
    std::vector<unsigned char> bytes(kMagic, kMagic + sizeof kMagic);
    bytes.push_back(uint8_t(u.stage));
    bytes.resize(bytes.size() + 8);
    PutLittleEndian(bytes.data() + bytes.size() - 8, u.deadline, 8);
    bytes.insert(bytes.end(), u.record.begin(), u.record.end());
    bytes.insert(bytes.end(), u.body.begin(), u.body.end());
    return bytes;
}

bool Decode(const std::vector<unsigned char>& bytes, Upload& u) {
    // An oversized file is rejected here; LoadFiles stops reading one chunk past this limit.
    if (bytes.size() < kHeaderBytes || bytes.size() > kHeaderBytes + REPLAY_BODY_MAX) return false;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    const uint8_t stage = bytes[4];
    if (stage != uint8_t(UploadStage::Register) && stage != uint8_t(UploadStage::Replay)) return false;
    u.stage = UploadStage(stage);
    u.deadline = GetLittleEndian(bytes.data() + 5, 8);
    std::copy(bytes.begin() + 13, bytes.begin() + long(kHeaderBytes), u.record.begin());
    u.body.assign(bytes.begin() + long(kHeaderBytes), bytes.end());
    // A replay stage needs a body that starts with its own record.
    if (u.stage == UploadStage::Replay &&
        (u.body.size() <= SCORE_RECORD_SIZE || !std::equal(u.record.begin(), u.record.end(), u.body.begin()))) {
        return false;
    }
    return true;
}

void Save(Upload& u) {
    const std::string folder = ReplayFolder();
    if (folder.empty() || !EnsurePlayerDataFolder() || !MakePrivateFolder(folder)) return;
    if (u.file.empty()) {
        char name[48];
        // The deadline and the id keep names apart, so two uploads never share a file.
        std::snprintf(name, sizeof name, "upload-%llu-%d.kvu", static_cast<unsigned long long>(u.deadline), u.id);
        u.file = (fs::path(folder) / name).string();
    }
    const std::vector<unsigned char> bytes = Encode(u);
    // Owner-only, like the player's key: the body is signed with it.
    WriteFileAtomic(u.file.c_str(), bytes.data(), bytes.size(), 0600);
}

void Settle(std::vector<Upload>::iterator it, UploadState state) {
    // The ring overwrites the oldest entry, so an outcome can be read only until kMaxQueuedUploads
    // later uploads have settled.
    settled[settledNext] = Settled{it->id, state};
    settledNext = (settledNext + 1) % kMaxQueuedUploads;
    if (!it->file.empty()) {
        std::error_code ignored;
        fs::remove(it->file, ignored);
    }
    // erase invalidates the iterator, so every caller returns right after Settle.
    queue.erase(it);
}

void LoadFiles() {
    loaded = true;
    const std::string folder = ReplayFolder();
    if (folder.empty()) return;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Only this module's own files are touched; anything else in the folder is left alone.
        if (name.rfind("upload-", 0) != 0 || it->path().extension() != ".kvu") continue;
        // Queued in this run before the files were read: already here.
        const std::string path = it->path().string();
        if (std::any_of(queue.begin(), queue.end(), [&path](const Upload& u) { return u.file == path; })) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::vector<unsigned char> bytes;
        char chunk[4096];
        // Reading stops once the size passes the largest valid file, so a huge file costs at most
        // one extra chunk.
        while (in && bytes.size() <= kHeaderBytes + REPLAY_BODY_MAX) {
            in.read(chunk, sizeof chunk);
            bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        }
        Upload u;
        std::error_code ignored;
        // Bad, expired and surplus files are deleted, not kept for a later run.
        if (!Decode(bytes, u) || u.deadline < Now() || int(queue.size()) >= kMaxQueuedUploads) {
            fs::remove(it->path(), ignored);
            continue;
        }
        u.id = nextId++;
        u.file = it->path().string();
        // A reloaded upload is due at once and has no commitment to wait for, since that is not in
        // the file.
        u.dueFrame = globals.frameCount;
        queue.push_back(std::move(u));
    }
}

bool Retryable(long status) { return !UploadAnswerIsFinal(status); }

void TakeAnswer() {
    long status = 0;
    std::string body;
    // False while the request is still under way; sending then stays set.
    if (!fetch.TakeAnswer(status, body)) return;
    const int id = sending;
    sending = 0;
    auto it = std::find_if(queue.begin(), queue.end(), [id](const Upload& u) { return u.id == id; });
    // The upload already left the queue, so the answer is dropped.
    if (it == queue.end()) return;
    if (Retryable(status)) {
        // RetryAfter is in seconds, counted here at 60 frames a second: 10 seconds asks for 600
        // frames, which wins over any shorter pause.
        const int64_t asked = int64_t(fetch.RetryAfter()) * 60;
        it->dueFrame = globals.frameCount + std::max(it->pauseFrames, asked);
        // The pause doubles on each retry up to kUploadLongestPauseFrames.
        it->pauseFrames = std::min(it->pauseFrames * 2, kUploadLongestPauseFrames);
        return;
    }
    const bool ok = status >= 200 && status < 300;
    if (it->stage == UploadStage::Register) {
        if (!ok) {
            Settle(it, UploadState::Refused);
        } else if (it->body.empty()) {
            Settle(it, UploadState::Sent);
        } else {
            // Registered: the replay goes next, at once.
            it->stage = UploadStage::Replay;
            it->pauseFrames = kUploadFirstPauseFrames;
            it->dueFrame = globals.frameCount;
            // Rewrites the same file with the Replay stage, so a restart resumes at the replay.
            Save(*it);
        }
        return;
    }
    // A replay the server settled: verified, or refused (the registration
    // stands, unverified, as it does for any client).
    Settle(it, status == 200 ? UploadState::Verified : UploadState::Sent);
}

void StartNext() {
    const uint64_t now = Now();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->deadline < now) {
            Settle(it, UploadState::Expired);
            return;  // one change a frame is plenty
        }
    }
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->stage != UploadStage::Replay || it->commitment == 0) continue;
        switch (CommitmentStateOf(it->commitment)) {
            case CommitState::Sending: continue;
            case CommitState::Accepted:
                it->commitment = 0;
                it->dueFrame = globals.frameCount;
                // The break leaves only the switch; the loop goes on to the next upload.
                break;
            case CommitState::None:
            case CommitState::Refused:
            case CommitState::GaveUp:
                // Uncommitted, the server would refuse it: the registration
                // stands, unverified.
                Settle(it, UploadState::Sent);
                return;
        }
    }
    // The first due upload is tried; if the fetch fails to start, sending stays 0 and it is tried
    // again next frame.
    for (Upload& u : queue) {
        if (u.dueFrame > globals.frameCount) continue;
        if (u.stage == UploadStage::Replay && u.commitment != 0) continue;
        HttpOptions options;
        options.agent = globals.productCode.c_str();
        options.caFile = settings.rankingServerCaFile.c_str();
        const bool started =
            u.stage == UploadStage::Register
                ? fetch.Start(RegisterAddress(settings.rankingServer, u.record), options)
                : fetch.StartPost(ReplayAddress(settings.rankingServer), options,
                                  std::string(u.body.begin(), u.body.end()));
        if (started) sending = u.id;
        return;
    }
}

}  // namespace

std::string RegisterAddress(const std::string& rankingServer, const PackedScoreRecord& record) {
    return rankingServer + REGISTER_PATH + "?data=" + ScoreRecordText(record.data());
}

std::string ReplayAddress(const std::string& rankingServer) { return rankingServer + REPLAY_PATH; }

bool UploadAnswerIsFinal(long status) {
    // Status 0 and these timeout, rate-limit and server-error codes are retried; every other
    // status, including other 4xx, is final.
    return status != 0 && status != 408 && status != 429 && status != 500 && status != 502 && status != 503 &&
           status != 504;
}

int QueueUpload(const PackedScoreRecord& record, const std::vector<unsigned char>& signedBody, UploadStage stage,
                uint64_t deadline, int retryAfterSeconds, int commitment) {
    if (stage == UploadStage::Replay && signedBody.size() <= SCORE_RECORD_SIZE) return 0;
    if (signedBody.size() > REPLAY_BODY_MAX) return 0;
    // The oldest upload gives way, unless it is the one under way, in which case the new one is
    // refused.
    if (int(queue.size()) >= kMaxQueuedUploads) {
        auto oldest = queue.begin();
        if (oldest->id == sending) return 0;
        Settle(oldest, UploadState::Expired);
    }
    Upload u;
    u.id = nextId++;
    u.stage = stage;
    u.deadline = deadline;
    u.record = record;
    u.body = signedBody;
    // Seconds from the server become frames at 60 a second; pauseFrames starts doubled because the
    // first pause is already spent here.
    u.dueFrame = globals.frameCount + std::max(kUploadFirstPauseFrames, int64_t(retryAfterSeconds) * 60);
    u.pauseFrames = std::min(kUploadFirstPauseFrames * 2, kUploadLongestPauseFrames);
    u.commitment = commitment;
    // A replay waiting for its commitment goes the frame it is accepted.
    if (stage == UploadStage::Replay && commitment != 0) u.dueFrame = globals.frameCount;
    Save(u);
    queue.push_back(std::move(u));
    // Save has set the file name, so the queued copy can find its file.
    return queue.back().id;
}

UploadState UploadStateOf(int id) {
    if (id <= 0) return UploadState::None;
    for (const Upload& u : queue) {
        if (u.id == id) return UploadState::Trying;
    }
    for (const Settled& s : settled) {
        if (s.id == id) return s.state;
    }
    // Also for an id whose outcome has been pushed out of the ring.
    return UploadState::None;
}

void PumpUploads() {
    if (settings.rankingServer.empty() || globals.scene == SCENE_LOADING) return;
    // Commitments are pumped first, so StartNext sees their newest state this frame.
    PumpCommitment();
    if (!loaded) LoadFiles();
    if (sending != 0) {
        TakeAnswer();
        return;
    }
    if (!queue.empty()) StartNext();
}

int QueuedUploads() { return int(queue.size()); }

void ForgetUploadsInMemory() {
    long status;
    std::string body;
    // Waits for any request under way and discards its answer, so no stale answer reaches a later
    // pump.
    fetch.Wait();
    fetch.TakeAnswer(status, body);
    queue.clear();
    for (Settled& s : settled) s = Settled{};
    sending = 0;
    // Files stay on disk; the next pump reads them back.
    loaded = false;
}
