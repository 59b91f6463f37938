#include "engine/audio/mixer_audio.h"
#include "engine/audio/system_sound_messages.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/shared_library.h"

namespace cove {
namespace {

constexpr const char* kTag = "audio";
constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
// ~23 ms at 44.1 kHz: short enough that a tap sounds with the touch.
constexpr int kChunkFrames = 1024;
constexpr int kEffectChannels = 32;
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";

// The mixer device is process-wide; a second engine would share channels with
// the first and their channel tables would fight.
bool g_deviceOpen = false;

// The mixer's entry points, looked up when a device is first opened so that a
// headless run never maps the mixer and the decoders and sound servers it
// pulls in.
struct MixerApi {
    int (*init)(int flags) = nullptr;
    void (*quit)() = nullptr;
    int (*openAudio)(int frequency, Uint16 format, int channels, int chunkSize) = nullptr;
    void (*closeAudio)() = nullptr;
    int (*allocateChannels)(int channels) = nullptr;
    Mix_Chunk* (*loadWav)(const char* file) = nullptr;
    void (*freeChunk)(Mix_Chunk*) = nullptr;
    Mix_Music* (*loadMus)(const char* file) = nullptr;
    void (*freeMusic)(Mix_Music*) = nullptr;
    int (*playMusic)(Mix_Music*, int loops) = nullptr;
    int (*haltMusic)() = nullptr;
    int (*volumeMusic)(int volume) = nullptr;
    int (*playChannel)(int channel, Mix_Chunk*, int loops) = nullptr;
    int (*haltChannel)(int channel) = nullptr;
    int (*volume)(int channel, int volume) = nullptr;
    int (*setPanning)(int channel, Uint8 left, Uint8 right) = nullptr;
    int (*playing)(int channel) = nullptr;
    void (*pause)(int channel) = nullptr;
    void (*resume)(int channel) = nullptr;
};

// Set by the first open that loaded the library; the device it drives is process-wide anyway.
const MixerApi* g_mix = nullptr;

// Loads the mixer on the first call; a failure is logged then and remembered as null.
const MixerApi* loadMixer() {
    static const MixerApi* loaded = [] {
        static MixerApi api;
        const LibraryLoad lib = openSharedLibrary(kMixerLibrary,
                                                  {
                                                      {"Mix_Init", &api.init},
                                                      {"Mix_Quit", &api.quit},
                                                      {"Mix_OpenAudio", &api.openAudio},
                                                      {"Mix_CloseAudio", &api.closeAudio},
                                                      {"Mix_AllocateChannels", &api.allocateChannels},
                                                      {"Mix_LoadWAV", &api.loadWav},
                                                      {"Mix_FreeChunk", &api.freeChunk},
                                                      {"Mix_LoadMUS", &api.loadMus},
                                                      {"Mix_FreeMusic", &api.freeMusic},
                                                      {"Mix_PlayMusic", &api.playMusic},
                                                      {"Mix_HaltMusic", &api.haltMusic},
                                                      {"Mix_VolumeMusic", &api.volumeMusic},
                                                      {"Mix_PlayChannel", &api.playChannel},
                                                      {"Mix_HaltChannel", &api.haltChannel},
                                                      {"Mix_Volume", &api.volume},
                                                      {"Mix_SetPanning", &api.setPanning},
                                                      {"Mix_Playing", &api.playing},
                                                      {"Mix_Pause", &api.pause},
                                                      {"Mix_Resume", &api.resume},
                                                  },
                                                  kTag);
        return lib.loaded ? &api : nullptr;
    }();
    return loaded;
}

// Opens the default output device as the mixer would and closes it again at once: whether
// there is a device to play on, asked of SDL alone. Leaves SDL's error text when there is none.
bool deviceOpens() {
    SDL_AudioSpec wanted{};
    wanted.freq = kFrequency;
    wanted.format = MIX_DEFAULT_FORMAT;
    wanted.channels = kOutputChannels;
    wanted.samples = kChunkFrames;
    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (device == 0) return false;
    SDL_CloseAudioDevice(device);
    return true;
}

}  // namespace

struct MixerAudio::Loaded {
    std::unordered_map<std::string, Mix_Chunk*> chunks;  // null marks a file that failed to load
    Mix_Music* music = nullptr;
    std::string musicPath;
    std::unordered_set<std::string> warnedBroken;

    // Effects loaded behind. The lock guards everything here and the channel table; the decode
    // itself runs unlocked on the loader thread.
    EffectLoads loads = EffectLoads::InCall;
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::string> queue;             // files to decode, in the order asked for
    std::unordered_set<std::string> decoding;  // queued or being decoded
    struct Waiting {
        AudioEvent play;
        std::string path;
        bool paused = false;
    };
    std::vector<Waiting> waiting;  // effects asked for before their file was decoded, in order
    bool stopping = false;
    std::thread loader;

    void warnBroken(const std::string& path) {
        if (warnedBroken.insert(path).second) {
            COVE_WARN(kTag, "cannot load sound '%s': %s", path.c_str(), Mix_GetError());
        }
    }

    Mix_Chunk* chunk(const std::string& path) {
        auto [it, fresh] = chunks.try_emplace(path, nullptr);
        if (fresh) {
            it->second = g_mix->loadWav(path.c_str());
            if (!it->second) warnBroken(path);
        }
        return it->second;
    }
};

std::unique_ptr<MixerAudio> MixerAudio::open(AudioFileResolver resolver, EffectLoads loads) {
    if (g_deviceOpen) {
        COVE_WARN(kTag, "no audio device: the mixer is already open in this process");
        return nullptr;
    }
    // The device is tried before the mixer is loaded: where none opens (a window on a machine
    // without a sound card) the mixer and its decoders would be mapped for nothing.
    routeSystemSoundMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        COVE_WARN(kTag, "no audio device: %s", SDL_GetError());
        return nullptr;
    }
    if (!deviceOpens()) {
        COVE_WARN(kTag, "no audio device: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    g_mix = loadMixer();
    if (!g_mix) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;  // the loader has said why
    }
    const int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
    if ((g_mix->init(wanted) & wanted) != wanted) {
        // WAV still works; only files of the missing formats stay silent.
        COVE_WARN(kTag, "some decoders are unavailable: %s", Mix_GetError());
    }
    if (g_mix->openAudio(kFrequency, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkFrames) != 0) {
        COVE_WARN(kTag, "no audio device: %s", Mix_GetError());
        g_mix->quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const int channels = g_mix->allocateChannels(kEffectChannels);
    // The mixer stamps a pause with the current tick and reads a zero stamp as
    // "not paused"; right after SDL starts its clock that would drop a pause.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    const char* driver = SDL_GetCurrentAudioDriver();
    COVE_LOG(kTag, "mixer open on '%s' with %d effect channels", driver ? driver : "?", channels);
    g_deviceOpen = true;
    return std::unique_ptr<MixerAudio>(new MixerAudio(std::move(resolver), channels, loads));
}

MixerAudio::MixerAudio(AudioFileResolver resolver, int channels, EffectLoads loads)
    : AudioEngine(std::move(resolver)), loaded_(std::make_unique<Loaded>()), channels_(channels) {
    loaded_->loads = loads;
    if (loads == EffectLoads::Behind) loaded_->loader = std::thread([this] { loadLoop(); });
}

void MixerAudio::loadLoop() {
    Loaded& l = *loaded_;
    std::unique_lock lock(l.mutex);
    for (;;) {
        l.wake.wait(lock, [&] { return l.stopping || !l.queue.empty(); });
        if (l.stopping) break;
        const std::string path = std::move(l.queue.front());
        l.queue.pop_front();
        lock.unlock();
        Mix_Chunk* chunk = g_mix->loadWav(path.c_str());
        const std::string why = chunk ? "" : Mix_GetError();  // the error text is this thread's
        lock.lock();
        l.chunks[path] = chunk;
        l.decoding.erase(path);
        if (!chunk && l.warnedBroken.insert(path).second)
            COVE_WARN(kTag, "cannot load sound '%s': %s", path.c_str(), why.c_str());
        // Started in the order they were asked for; a failed file's effects stay silent.
        std::vector<Loaded::Waiting> ready;
        auto mine = [&](const Loaded::Waiting& w) { return w.path == path; };
        std::copy_if(l.waiting.begin(), l.waiting.end(), std::back_inserter(ready), mine);
        l.waiting.erase(std::remove_if(l.waiting.begin(), l.waiting.end(), mine), l.waiting.end());
        if (chunk)
            for (const Loaded::Waiting& w : ready) start(w.play, w.path, chunk, w.paused);
        if (l.queue.empty()) l.idle.notify_all();
    }
    lock.unlock();
    SDL_TLSCleanup();  // SDL's error text of this thread, which ends here
}

void MixerAudio::waitForLoads() {
    Loaded& l = *loaded_;
    std::unique_lock lock(l.mutex);
    l.idle.wait(lock, [&] { return l.decoding.empty(); });
}

MixerAudio::~MixerAudio() {
    if (loaded_->loader.joinable()) {
        {
            std::lock_guard lock(loaded_->mutex);
            loaded_->stopping = true;
        }
        loaded_->wake.notify_all();
        loaded_->loader.join();
    }
    g_mix->haltChannel(-1);
    g_mix->haltMusic();
    if (loaded_->music) g_mix->freeMusic(loaded_->music);
    for (auto& [path, chunk] : loaded_->chunks) {
        if (chunk) g_mix->freeChunk(chunk);
    }
    g_mix->closeAudio();
    g_mix->quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_deviceOpen = false;
}

int MixerAudio::channelOf(unsigned id) const {
    std::lock_guard lock(loaded_->mutex);
    return channels_.channelOf(id);
}

std::size_t MixerAudio::cachedEffects() const {
    std::lock_guard lock(loaded_->mutex);
    return loaded_->chunks.size();
}

void MixerAudio::onPlayMusic(const std::string& path, bool loop, float volume) {
    Loaded& l = *loaded_;
    if (path != l.musicPath) {
        g_mix->haltMusic();
        if (l.music) g_mix->freeMusic(l.music);
        l.musicPath = path;
        l.music = g_mix->loadMus(path.c_str());
        // The path is remembered even when loading failed, so a broken file is
        // not decoded again on every replay.
        if (!l.music) l.warnBroken(path);
    }
    g_mix->volumeMusic(mixerLevel(volume));
    if (!l.music) {
        g_mix->haltMusic();  // the old music is replaced even when the new one cannot play
        return;
    }
    if (g_mix->playMusic(l.music, loop ? -1 : 0) != 0) {
        COVE_WARN(kTag, "cannot play music '%s': %s", path.c_str(), Mix_GetError());
    }
}

void MixerAudio::onStopMusic() { g_mix->haltMusic(); }

void MixerAudio::onMusicVolume(float volume) { g_mix->volumeMusic(mixerLevel(volume)); }

void MixerAudio::onPlayEffect(const AudioEvent& play, const std::string& path) {
    Loaded& l = *loaded_;
    std::lock_guard lock(l.mutex);
    if (l.loads == EffectLoads::Behind) {
        auto known = l.chunks.find(path);
        if (known == l.chunks.end()) {
            if (l.decoding.insert(path).second) {
                l.queue.push_back(path);
                l.wake.notify_one();
            }
            l.waiting.push_back({play, path, false});
            return;
        }
        if (known->second) start(play, path, known->second, false);
        return;
    }
    if (Mix_Chunk* chunk = l.chunk(path)) start(play, path, chunk, false);
}

void MixerAudio::start(const AudioEvent& play, const std::string& path, void* sound, bool paused) {
    auto* chunk = static_cast<Mix_Chunk*>(sound);
    if (play.pitch != 1.0f && !warnedPitch_) {
        warnedPitch_ = true;
        COVE_DEBUG(kTag, "effect pitch is not supported by the mixer; playing at normal speed");
    }

    // Picking the channel ourselves lets its level and pan be set before the
    // sound starts, so the first buffer never mixes with the previous sound's.
    const int ch = channels_.choose([](int c) { return g_mix->playing(c) != 0; });
    if (ch < 0) return;
    g_mix->haltChannel(ch);
    g_mix->volume(ch, mixerLevel(play.gain));
    // Panning sticks to a channel across sounds, so it is set on every play;
    // a centred pan removes the effect altogether.
    const StereoLevels pan = stereoLevelsForPan(play.pan);
    g_mix->setPanning(ch, pan.left, pan.right);
    if (g_mix->playChannel(ch, chunk, play.loop ? -1 : 0) < 0) {
        COVE_WARN(kTag, "cannot play '%s': %s", path.c_str(), Mix_GetError());
        return;
    }
    channels_.assign(play.id, ch);
    if (paused) g_mix->pause(ch);
}

namespace {
// The effect `id` still waiting for its file, or null.
template <class List>
auto* waitingEffect(List& waiting, unsigned id) {
    for (auto& w : waiting)
        if (w.play.id == id) return &w;
    return static_cast<typename List::value_type*>(nullptr);
}
}  // namespace

void MixerAudio::onStopEffect(unsigned id) {
    std::lock_guard lock(loaded_->mutex);
    auto& waiting = loaded_->waiting;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [id](const Loaded::Waiting& w) { return w.play.id == id; }),
        waiting.end());
    const int ch = channels_.channelOf(id);
    if (ch < 0) return;
    g_mix->haltChannel(ch);
    channels_.release(id);
}

void MixerAudio::onPauseEffect(unsigned id) {
    std::lock_guard lock(loaded_->mutex);
    if (auto* w = waitingEffect(loaded_->waiting, id)) w->paused = true;
    const int ch = channels_.channelOf(id);
    if (ch >= 0 && g_mix->playing(ch)) g_mix->pause(ch);
}

void MixerAudio::onResumeEffect(unsigned id) {
    std::lock_guard lock(loaded_->mutex);
    if (auto* w = waitingEffect(loaded_->waiting, id)) w->paused = false;
    const int ch = channels_.channelOf(id);
    if (ch >= 0) g_mix->resume(ch);
}

void MixerAudio::onStopAllEffects() {
    std::lock_guard lock(loaded_->mutex);
    loaded_->waiting.clear();
    g_mix->haltChannel(-1);
    channels_.clear();
}

void MixerAudio::onPauseAllEffects() {
    std::lock_guard lock(loaded_->mutex);
    for (auto& w : loaded_->waiting) w.paused = true;
    g_mix->pause(-1);
}

void MixerAudio::onResumeAllEffects() {
    std::lock_guard lock(loaded_->mutex);
    for (auto& w : loaded_->waiting) w.paused = false;
    g_mix->resume(-1);
}

}  // namespace cove
