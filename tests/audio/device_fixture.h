// device_fixture.h -- a sound device on a clock the test sets, with the memory output, and an
// effects bank of short entries written into the test's folder (the working folder meanwhile).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "audio/audio.h"
#include "audio/channels.h"
#include "audio_fixture.h"
#include "base/switches.h"
#include "datagen/sound_writers.h"
#include "input/input.h"
#include "platform/mixer/mixer.h"
#include "platform/sound/sound.h"

inline uint64_t g_SoundTestNow = 0;
inline uint64_t SoundTestClock() { return g_SoundTestNow; }

class AudioDevice : public AudioFolder {
protected:
    void SetUp() override
    {
        AudioFolder::SetUp();
        g_SoundTestNow = 5000;
        plat::SetTickSource(SoundTestClock);
        SoundOutputToWav(nullptr);
        plat::SoundSetOutput(plat::SoundSinkKind::Memory);
        plat::SoundSetFaults({});
        plat::SoundReleaseLogClear();
        m_Home = std::filesystem::current_path();
        std::filesystem::current_path(m_Root);
        g_MaxPan = 600.0f;
        SoundTicksReset();
    }
    void TearDown() override
    {
        ReleaseSound();
        EXPECT_EQ(plat::SoundBufferCount(), 0) << "every buffer is released";
        plat::SoundSetOutput(plat::SoundSinkKind::Null);
        plat::SoundSetFaults({});
        plat::MixerResetDevices();
        MixerLevelsReset();
        g_MaxPan = 600.0f;
        std::filesystem::current_path(m_Home);
        AudioFolder::TearDown();
    }

    // An effects bank of `count` RIFF entries of 100 samples (entry n holds the value n + 1),
    // opened as the effects bank.
    void OpenRiffBank(int32_t count)
    {
        datagen::SampleBankWriter bank;
        for (int32_t n = 0; n < count; ++n)
            bank.entries.push_back(datagen::RiffEntry(
                std::vector<int16_t>(100, static_cast<int16_t>(n + 1)), 22050));
        ASSERT_EQ(OpenEffectsBank(Write("q5snd.22c", bank.Build()).c_str(), nullptr), 1);
    }

    // The device and the engine's 17 channels.
    void CreateDeviceAndChannels()
    {
        ASSERT_EQ(CreateSoundDevice(nullptr), 1);
        AudioBridgeConfig config;
        ASSERT_EQ(AudioBridgeCreate(0, &config), 1);
    }

    static plat::SoundBuffer* BufferOfChannel(int32_t channel)
    {
        const SoundChannel& c = g_SoundChannels[channel];
        return c.looping ? c.looping : c.oneShot;
    }

    std::filesystem::path m_Home;
};
