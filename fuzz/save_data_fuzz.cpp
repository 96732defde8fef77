// save.dat of any size and content: reading it never touches more than the 8
// bytes that matter and agrees with the byte layout, and encoding the scores
// gives those 8 bytes (zero-padded) back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/savedata.h"
#include "play/player.h"

namespace {

// save.dat goes to a private folder; the fuzzer's own working folder is
// restored after every input so its relative corpus paths keep working.
char privateFolder[] = "/tmp/korva-save-fuzz-XXXXXX";
char fuzzerFolder[4096];

// Leaves no folder behind in /tmp when the run ends normally.
void RemovePrivateFolder() {
    const std::string file = std::string(privateFolder) + "/" + SAVE_DATA_PATH;
    unlink(file.c_str());
    rmdir(privateFolder);
}

CPlayer* Player() {
    static CPlayer* player = [] {
        if (mkdtemp(privateFolder) == nullptr) std::abort();
        std::atexit(RemovePrivateFolder);
        if (getcwd(fuzzerFolder, sizeof fuzzerFolder) == nullptr) std::abort();
        auto* p = new CPlayer();

        return p;
    }();
    return player;
}

struct InPrivateFolder {
    InPrivateFolder() {
        if (chdir(privateFolder) != 0) std::abort();
    }
    ~InPrivateFolder() {
        if (chdir(fuzzerFolder) != 0) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPlayer* player = Player();

    unsigned char expected[SAVE_DATA_SIZE] = {};
    std::memcpy(expected, data, size < SAVE_DATA_SIZE ? size : SAVE_DATA_SIZE);

    int32_t decoded[2];
    DecodeSaveData(data, size, decoded);
    unsigned char encoded[SAVE_DATA_SIZE];
    EncodeSaveData(decoded, encoded);
    if (std::memcmp(encoded, expected, SAVE_DATA_SIZE) != 0) std::abort();

    InPrivateFolder inFolder;
    FILE* f = std::fopen(SAVE_DATA_PATH, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    player->bestScore[0] = 0x5A5A5A5A;
    player->bestScore[1] = 0x5A5A5A5A;
    if (!ReadSaveData(player->bestScore)) std::abort();
    if (player->bestScore[0] != decoded[0] || player->bestScore[1] != decoded[1]) std::abort();

    return 0;
}
