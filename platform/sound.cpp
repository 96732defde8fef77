// Sounds over SDL2_mixer. Effects are decoded into memory and may sound up to
// three times at once; music is streamed from its file. Without an audio
// device every call still keeps its bookkeeping and the game runs silently.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/harness.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

constexpr int kMixChannels = 48;

struct Sound {
    bool used = false;
    bool streamed = false;
    std::string path;
    Mix_Chunk* chunk = nullptr;
    Mix_Music* music = nullptr;
    int slots = 3;
    int channels[3] = {-1, -1, -1};  // channel of each play buffer
    int nextSlot = 0;
    int volume = 255;
    bool loopingSilently = false;  // a looping play while no device exists
    harness::SoundStats stats;
};

std::vector<Sound> sounds;  // handle = index + 1, so the tables' empty 0 entries name nothing
bool audioOpen = false;
bool mixInitDone = false;
SoundLoadMode loadMode = SoundLoadMode::Decoded;
int playingMusic = -1;  // handle of the music that was started last

Sound* Get(int handle) {
    if (handle < 1 || handle > int(sounds.size()) || !sounds[handle - 1].used) return nullptr;
    return &sounds[handle - 1];
}

std::string Normalise(const char* path) {
    std::string p = path ? path : "";
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool ChannelPlays(int channel, Mix_Chunk* chunk) {
    return channel >= 0 && Mix_Playing(channel) && Mix_GetChunk(channel) == chunk;
}

}  // namespace

void PlatformSoundInit() {
    if (audioOpen) return;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    mixInitDone = true;
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kMixChannels);
    audioOpen = true;
}

void PlatformSoundEnd() {
    if (audioOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
    }
    for (Sound& s : sounds) {
        if (s.chunk) Mix_FreeChunk(s.chunk);
        if (s.music) Mix_FreeMusic(s.music);
    }
    sounds.clear();
    playingMusic = -1;
    if (audioOpen) {
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (mixInitDone) Mix_Quit();
    audioOpen = false;
    mixInitDone = false;
    loadMode = SoundLoadMode::Decoded;
}

void SetSoundLoadMode(SoundLoadMode mode) { loadMode = mode; }

int LoadSound(const char* path, int simultaneousPlays) {
    std::string p = Normalise(path);
    if (AssetSize(p.c_str()) < 0) return -1;
    Sound s;
    s.used = true;
    s.streamed = loadMode == SoundLoadMode::Streamed;
    s.path = p;
    s.slots = std::clamp(simultaneousPlays, 1, 3);
    if (audioOpen) {
        // Music is recognised by its content, not by its file name.
        if (s.streamed) s.music = Mix_LoadMUS_RW(SDL_RWFromFile(p.c_str(), "rb"), 1);
        else s.chunk = Mix_LoadWAV(p.c_str());
        if (!s.music && !s.chunk) return -1;
    }
    sounds.push_back(std::move(s));
    return int(sounds.size());
}

int PlaySound(int handle, PlayType type, bool) {
    Sound* s = Get(handle);
    if (!s) return -1;
    s->stats.plays++;
    bool loop = type == PlayType::Loop;
    if (!audioOpen) {
        s->loopingSilently = loop;
        if (s->streamed && loop) playingMusic = handle;
        return 0;
    }
    if (s->streamed) {
        Mix_VolumeMusic(s->volume * MIX_MAX_VOLUME / 255);
        if (Mix_PlayMusic(s->music, loop ? -1 : 1) != 0) return -1;
        playingMusic = handle;
        return 0;
    }
    // Up to three plays of one sound overlap; a fourth replaces the oldest.
    int slot = -1;
    for (int i = 0; i < s->slots; ++i) {
        int k = (s->nextSlot + i) % s->slots;
        if (!ChannelPlays(s->channels[k], s->chunk)) {
            slot = k;
            break;
        }
    }
    if (slot < 0) {
        slot = s->nextSlot;
        Mix_HaltChannel(s->channels[slot]);
    }
    int channel = Mix_PlayChannel(-1, s->chunk, loop ? -1 : 0);
    if (channel < 0) return -1;
    Mix_Volume(channel, s->volume * MIX_MAX_VOLUME / 255);
    s->channels[slot] = channel;
    s->nextSlot = (slot + 1) % s->slots;
    return 0;
}

void StopSound(int handle) {
    Sound* s = Get(handle);
    if (!s) return;
    s->loopingSilently = false;
    if (s->streamed) {
        if (playingMusic == handle) {
            if (audioOpen) Mix_HaltMusic();
            playingMusic = -1;
        }
        return;
    }
    for (int i = 0; i < s->slots; ++i) {
        if (audioOpen && ChannelPlays(s->channels[i], s->chunk)) Mix_HaltChannel(s->channels[i]);
        s->channels[i] = -1;
    }
}

int IsSoundPlaying(int handle) {
    Sound* s = Get(handle);
    if (!s) return -1;
    if (!audioOpen) return s->loopingSilently ? 1 : 0;
    if (s->streamed) return playingMusic == handle && Mix_PlayingMusic() ? 1 : 0;
    for (int i = 0; i < s->slots; ++i)
        if (ChannelPlays(s->channels[i], s->chunk)) return 1;
    return 0;
}

void SetSoundVolume(int volume, int handle) {
    Sound* s = Get(handle);
    if (!s) return;
    s->volume = std::clamp(volume, 0, 255);
    s->stats.lastVolume = s->volume;
    if (!audioOpen) return;
    if (s->streamed) {
        if (playingMusic == handle) Mix_VolumeMusic(s->volume * MIX_MAX_VOLUME / 255);
    } else {
        // The level lives on the channel only: SDL_mixer multiplies chunk
        // and channel volumes, so setting both would apply it twice.
        for (int i = 0; i < s->slots; ++i)
            if (ChannelPlays(s->channels[i], s->chunk)) Mix_Volume(s->channels[i], s->volume * MIX_MAX_VOLUME / 255);
    }
}

namespace harness {
SoundStats SoundStatsOf(int handle) {
    Sound* s = Get(handle);
    return s ? s->stats : SoundStats{};
}
int EffectiveVolumeOf(int handle) {
    Sound* s = Get(handle);
    if (!s || !audioOpen) return -1;
    if (s->streamed) return playingMusic == handle && Mix_PlayingMusic() ? Mix_VolumeMusic(-1) : -1;
    int loudest = -1;
    for (int i = 0; i < s->slots; ++i)
        if (ChannelPlays(s->channels[i], s->chunk))
            loudest = std::max(loudest, Mix_VolumeChunk(s->chunk, -1) * Mix_Volume(s->channels[i], -1) / MIX_MAX_VOLUME);
    return loudest;
}
const char* SoundPathOf(int handle) {
    Sound* s = Get(handle);
    return s ? s->path.c_str() : "";
}
}  // namespace harness
