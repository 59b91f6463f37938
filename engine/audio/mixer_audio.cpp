#include "engine/audio/mixer_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/core/log.h"

namespace cove {
namespace {

constexpr const char* kTag = "audio";
constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
// ~23 ms at 44.1 kHz: short enough that a tap sounds with the touch.
constexpr int kChunkFrames = 1024;
constexpr int kEffectChannels = 32;

// The mixer device is process-wide; a second engine would share channels with
// the first and their channel tables would fight.
bool g_deviceOpen = false;

}  // namespace

struct MixerAudio::Loaded {
    std::unordered_map<std::string, Mix_Chunk*> chunks;  // null marks a file that failed to load
    Mix_Music* music = nullptr;
    std::string musicPath;
    std::unordered_set<std::string> warnedBroken;

    void warnBroken(const std::string& path) {
        if (warnedBroken.insert(path).second) {
            COVE_WARN(kTag, "cannot load sound '%s': %s", path.c_str(), Mix_GetError());
        }
    }

    Mix_Chunk* chunk(const std::string& path) {
        auto [it, fresh] = chunks.try_emplace(path, nullptr);
        if (fresh) {
            it->second = Mix_LoadWAV(path.c_str());
            if (!it->second) warnBroken(path);
        }
        return it->second;
    }
};

std::unique_ptr<MixerAudio> MixerAudio::open(AudioFileResolver resolver) {
    if (g_deviceOpen) {
        COVE_WARN(kTag, "no audio device: the mixer is already open in this process");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        COVE_WARN(kTag, "no audio device: %s", SDL_GetError());
        return nullptr;
    }
    const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
    if ((Mix_Init(wanted) & wanted) != wanted) {
        // WAV still works; only files of the missing formats stay silent.
        COVE_WARN(kTag, "some decoders are unavailable: %s", Mix_GetError());
    }
    if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkFrames) != 0) {
        COVE_WARN(kTag, "no audio device: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const int channels = Mix_AllocateChannels(kEffectChannels);
    // The mixer stamps a pause with the current tick and reads a zero stamp as
    // "not paused"; right after SDL starts its clock that would drop a pause.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    const char* driver = SDL_GetCurrentAudioDriver();
    COVE_LOG(kTag, "mixer open on '%s' with %d effect channels", driver ? driver : "?", channels);
    g_deviceOpen = true;
    return std::unique_ptr<MixerAudio>(new MixerAudio(std::move(resolver), channels));
}

MixerAudio::MixerAudio(AudioFileResolver resolver, int channels)
    : AudioEngine(std::move(resolver)), loaded_(std::make_unique<Loaded>()), channels_(channels) {}

MixerAudio::~MixerAudio() {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    if (loaded_->music) Mix_FreeMusic(loaded_->music);
    for (auto& [path, chunk] : loaded_->chunks) {
        if (chunk) Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_deviceOpen = false;
}

std::size_t MixerAudio::cachedEffects() const { return loaded_->chunks.size(); }

void MixerAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    Loaded& l = *loaded_;
    if (path != l.musicPath) {
        Mix_HaltMusic();
        if (l.music) Mix_FreeMusic(l.music);
        l.musicPath = path;
        l.music = Mix_LoadMUS(path.c_str());
        // The path is remembered even when loading failed, so a broken file is
        // not decoded again on every replay.
        if (!l.music) l.warnBroken(path);
    }
    Mix_VolumeMusic(mixerLevel(volume));
    if (!l.music) {
        Mix_HaltMusic();  // the old music is replaced even when the new one cannot play
        return;
    }
    if (Mix_PlayMusic(l.music, loop ? -1 : 0) != 0) {
        COVE_WARN(kTag, "cannot play music '%s': %s", path.c_str(), Mix_GetError());
    }
}

void MixerAudio::onStopMusic() { Mix_HaltMusic(); }

void MixerAudio::onMusicVolume(float volume) { Mix_VolumeMusic(mixerLevel(volume)); }

void MixerAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    Mix_Chunk* chunk = loaded_->chunk(path);
    if (!chunk) return;
    if (play.pitch != 1.0f && !warnedPitch_) {
        warnedPitch_ = true;
        COVE_DEBUG(kTag, "effect pitch is not supported by the mixer; playing at normal speed");
    }

    // Picking the channel ourselves lets its level and pan be set before the
    // sound starts, so the first buffer never mixes with the previous sound's.
    const int ch = channels_.choose([](int c) { return Mix_Playing(c) != 0; });
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    Mix_Volume(ch, mixerLevel(play.gain));
    // Panning sticks to a channel across sounds, so it is set on every play;
    // a centred pan removes the effect altogether.
    const StereoLevels pan = stereoLevelsForPan(play.pan);
    Mix_SetPanning(ch, pan.left, pan.right);
    if (Mix_PlayChannel(ch, chunk, play.loop ? -1 : 0) < 0) {
        COVE_WARN(kTag, "cannot play '%s': %s", path.c_str(), Mix_GetError());
        return;
    }
    channels_.assign(play.id, ch);
}

void MixerAudio::onStopEffect(unsigned id) {
    const int ch = channels_.channelOf(id);
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    channels_.release(id);
}

void MixerAudio::onPauseEffect(unsigned id) {
    const int ch = channels_.channelOf(id);
    if (ch >= 0 && Mix_Playing(ch)) Mix_Pause(ch);
}

void MixerAudio::onResumeEffect(unsigned id) {
    const int ch = channels_.channelOf(id);
    if (ch >= 0) Mix_Resume(ch);
}

void MixerAudio::onStopAllEffects() {
    Mix_HaltChannel(-1);
    channels_.clear();
}

void MixerAudio::onPauseAllEffects() { Mix_Pause(-1); }

void MixerAudio::onResumeAllEffects() { Mix_Resume(-1); }

}  // namespace cove
