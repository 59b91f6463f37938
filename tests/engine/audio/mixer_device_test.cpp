// Plays a short tone through the machine's real sound device. Built only with
// VC_RUN_DISPLAY_TESTS, on machines that have one.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <unistd.h>
#include <filesystem>
#include <string>

#include "engine/audio/mixer_audio.h"
#include "engine/audio/wav_file.h"

namespace {

namespace fs = std::filesystem;

TEST(audio_MixerDevice, OpensTheRealDeviceAndPlays) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("vc_audio_device_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string tone = audiotest::writeWav(dir / "tone.wav", 0.3, 660.0);

    {
        auto audio = cove::MixerAudio::open([&](const std::string&) { return tone; });
        ASSERT_NE(audio, nullptr) << "no sound device on this machine";
        EXPECT_STRNE(SDL_GetCurrentAudioDriver(), "dummy");

        audio->setMusicVolume(0.3f);
        audio->playMusic("tone.wav", true);
        EXPECT_TRUE(Mix_PlayingMusic());
        const unsigned id = audio->playEffect("tone.wav", true, 1.0f, -0.5f, 0.5f);
        const int ch = audio->channelOf(id);
        ASSERT_GE(ch, 0);
        EXPECT_TRUE(Mix_Playing(ch));
        SDL_Delay(300);  // audible check for whoever runs this; nothing is asserted on timing
        audio->stopEffect(id);
        audio->stopMusic();
        EXPECT_FALSE(Mix_Playing(ch));
        EXPECT_FALSE(Mix_PlayingMusic());
    }
    fs::remove_all(dir);
}

}  // namespace
