// save.dat: both best scores, little-endian, written whole and atomically.
#include "core/savedata.h"

#include <cstring>

#include "core/assets.h"
#include "core/little_endian.h"
#include "core/paths.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "core/notice.h"

void EncodeSaveData(const int32_t bestScore[2], unsigned char out[SAVE_DATA_SIZE]) {
    for (int mode = 0; mode < 2; ++mode) PutLittleEndian(out + mode * 4, static_cast<uint32_t>(bestScore[mode]), 4);
}

void DecodeSaveData(const unsigned char* data, size_t size, int32_t bestScore[2]) {
    // A short file reads as if zeros followed it.
    unsigned char bytes[SAVE_DATA_SIZE] = {};
    if (data != nullptr) std::memcpy(bytes, data, size < SAVE_DATA_SIZE ? size : SAVE_DATA_SIZE);
    for (int mode = 0; mode < 2; ++mode) bestScore[mode] = static_cast<int32_t>(GetLittleEndian(bytes + mode * 4, 4));
}

bool WriteSaveData(const int32_t bestScore[2]) {
    unsigned char bytes[SAVE_DATA_SIZE];
    EncodeSaveData(bestScore, bytes);
    // A failed write leaves the previous file as it was; the game goes on,
    // but the player is told: a new best that is not kept must not look kept.
    // The folder is made again in case the player removed it while playing.
    EnsurePlayerDataFolder();
    if (WriteFileAtomic(PlayerDataFile(SAVE_DATA_PATH).c_str(), bytes, sizeof bytes)) return true;
    PostNotice("Best score not saved");
    return false;
}

bool ReadSaveData(int32_t bestScore[2]) {
    const std::string path = PlayerDataFile(SAVE_DATA_PATH);
    if (AssetSize(path.c_str()) == -1) return false;
    // Never more than the 8 bytes that matter, whatever the file's size; an
    // unreadable or short file leaves zeros.
    unsigned char bytes[SAVE_DATA_SIZE] = {};
    ReadAssetInto(path.c_str(), bytes, sizeof bytes);
    DecodeSaveData(bytes, sizeof bytes, bestScore);
    return true;
}
