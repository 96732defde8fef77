// The best score of each mode, kept between runs in save.dat in the player's
// data folder (PlayerDataFolder()): 8 bytes, mode 0 then mode 1, each a little-endian signed 32-bit value.
#pragma once

#include <cstddef>
#include <cstdint>

// The file's name inside the player's data folder.
constexpr const char* SAVE_DATA_PATH = "save.dat";
constexpr size_t SAVE_DATA_SIZE = 8;

// Byte layout of the file, shared by the reader, the writer and the tests.
void EncodeSaveData(const int32_t bestScore[2], unsigned char out[SAVE_DATA_SIZE]);
// Missing trailing bytes (size < 8) count as zero; bytes past 8 are ignored.
void DecodeSaveData(const unsigned char* data, size_t size, int32_t bestScore[2]);

// Writes both best scores, replacing save.dat whole and atomically (an
// interrupted write leaves the previous file intact). False, with a notice on
// screen, when it could not be written.
bool WriteSaveData(const int32_t bestScore[2]);
// False when there is no save.dat. Otherwise fills bestScore from at most the
// first 8 bytes and returns true.
bool ReadSaveData(int32_t bestScore[2]);
