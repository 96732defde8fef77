// The music and effect tables and their volume rules, background image loads
// and whole-file reads.
#include "core/assets.h"
#include "core/sound_tables.h"

#include <cstring>

#include "core/globals.h"
#include "platform/platform.h"
#include "platform/translate.h"

int bgmHandles[256];
int soundEffectHandles[256];

namespace {
const char* const kBgmFiles[] = {"data/bgm_title.mp3", "bgm_main.mp3"};
const char* const kEffectFiles[] = {"data/ok.wav",  "data/cansel.wav", "data/click.wav", "data/bu.wav",
                                    "data/end.wav", "data/bomb1.wav",  "data/bomb2.wav"};
constexpr int kBgmCount = 2;
constexpr int kEffectCount = 7;

// percent x 255 is an integer product; the rest is worked in double and
// truncated toward zero.
int Level(int percent, double factor) {
    long long product = (long long)percent * 255;
    return int((double(product) / 100) * factor);
}
}  // namespace

std::string PicturePath(const char* path, bool japanese) {
    const std::string asked = path != nullptr ? path : "";
    constexpr const char* kData = "data/";
    if (!japanese || asked.rfind(kData, 0) != 0) return asked;
    const std::string local = std::string(kData) + "ja/" + asked.substr(std::strlen(kData));
    return AssetExists(local.c_str()) ? local : asked;
}

int LoadImageAsync(const char* path) {
    const std::string chosen = PicturePath(path, JapaneseTexts());
    SetLoadAsync(true);
    int handle = LoadImage(chosen.c_str());
    SetLoadAsync(false);
    return handle;
}

int LoadImageTilesAsync(const char* path, int count, int across, int down, int width, int height, int* handles) {
    const std::string chosen = PicturePath(path, JapaneseTexts());
    SetLoadAsync(true);
    int result = LoadImageTiles(chosen.c_str(), count, across, down, width, height, handles);
    SetLoadAsync(false);
    return result;
}

int BgmLevel(int percent) { return Level(percent, 0.5); }
int SoundEffectLevel(int percent) { return Level(percent, 0.33); }

void LoadBgm() {
    globals.bgmVolume = 100;
    SetSoundLoadMode(SoundLoadMode::Streamed);
    for (int i = 0; i < kBgmCount; ++i) bgmHandles[i] = LoadSound(kBgmFiles[i], 3);
    SetSoundLoadMode(SoundLoadMode::Decoded);
    SetBgmVolume(100);
}

void PlayBgm(int track) {
    if (track < 0 || track >= 256) return;
    int handle = bgmHandles[track];
    // A playing track is never restarted; a bad handle plays nothing.
    if (IsSoundPlaying(handle) != 0) return;
    for (int i = 0; i < 256; ++i) {
        if (i != track && IsSoundPlaying(bgmHandles[i]) == 1) {
            StopAllBgm();
            break;
        }
    }
    PlaySound(handle, PlayType::Loop, true);
}

void StopAllBgm() {
    for (int i = 0; i < 256; ++i) StopSound(bgmHandles[i]);
}

void SetBgmVolume(int percent) {
    globals.bgmVolume = percent;
    int level = BgmLevel(percent);
    for (int i = 0; i < 256; ++i) SetSoundVolume(level, bgmHandles[i]);
}

void LoadSoundEffects() {
    SetSoundLoadMode(SoundLoadMode::Decoded);
    for (int i = 0; i < kEffectCount; ++i) soundEffectHandles[i] = LoadSound(kEffectFiles[i], 3);
    SetSoundEffectVolume(100);
}

void PlaySoundEffect(int effect) {
    if (effect < 0 || effect >= 256) return;
    PlaySound(soundEffectHandles[effect], PlayType::Background, true);
}

void SetSoundEffectVolume(int percent) {
    globals.seVolume = percent;
    int level = SoundEffectLevel(percent);
    for (int i = 0; i < 256; ++i) SetSoundVolume(level, soundEffectHandles[i]);
}

bool AssetExists(const char* path) { return AssetSize(path) != -1; }

bool ReadWholeAsset(const char* path, void* buffer, int64_t size) {
    if (size == -1) size = AssetSize(path);
    if (size < 0) return false;
    int handle = OpenAsset(path);
    if (handle == 0) return false;
    int64_t r = ReadAsset(buffer, size, handle);
    CloseAsset(handle);
    return r != -1;
}

bool ReadAssetInto(const char* path, void* buffer, int64_t capacity) {
    int64_t size = AssetSize(path);
    if (size < 0) return false;
    return ReadWholeAsset(path, buffer, size < capacity ? size : capacity);
}
