// The music and effect tables, background image loading and whole-file reads.
#pragma once

#include <cstdint>
#include <string>

#include "core/sound_ids.h"

// The tables' handles themselves are in core/sound_tables.h.

// Pictures that hold words come in Japanese too, under data/ja/ with the same
// name: when texts are shown in Japanese and that file is there, it is loaded
// in place of data/NAME.
int LoadImageAsync(const char* path);
// The file LoadImageAsync loads for path, given the language's choice.
std::string PicturePath(const char* path, bool japanese);
int LoadImageTilesAsync(const char* path, int count, int across, int down, int width, int height,
                        int* handles);

void LoadBgm();
void PlayBgm(int track);
void StopAllBgm();
void SetBgmVolume(int percent);
// The 0..255 level the music and effect percentages turn into.
int BgmLevel(int percent);
int SoundEffectLevel(int percent);

void LoadSoundEffects();
void PlaySoundEffect(int effect);
void SetSoundEffectVolume(int percent);

bool AssetExists(const char* path);
// Reads up to size bytes (size -1: the whole file) into buffer. When size is
// -1 the caller must know the buffer holds AssetSize(path) bytes; prefer
// ReadAssetInto, which never reads past the buffer.
bool ReadWholeAsset(const char* path, void* buffer, int64_t size);
// Reads at most capacity bytes of the file into buffer; false when the file
// cannot be opened or read. Bytes past the file's end are left untouched.
bool ReadAssetInto(const char* path, void* buffer, int64_t capacity);
