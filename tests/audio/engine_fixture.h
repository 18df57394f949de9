// engine_fixture.h -- the sound-effects engine on the test's device and clock: a program table
// built by the test, an effects bank, full volume settings, the built-in view at the origin.
#pragma once

#include <vector>

#include "audio/soundengine.h"
#include "base/math.h"
#include "datagen/sound_writers.h"
#include "device_fixture.h"
#include "game/gamestate.h"
#include "player/views.h"
#include "world/world.h"
#include "support/cinema_state.h"

class SoundEngineTest : public AudioDevice {
protected:
    void SetUp() override
    {
        AudioDevice::SetUp();
        g_GameState = {};
        g_GameState.settings.effectsVolume = 255;
        g_GameState.settings.musicVolume = 255;
        g_GameState.settings.speechVolume = 255;
        g_GameState.settings.stereo = 1;
        ViewsReset(&g_Views);
        CinemaTestReset();
        g_RandomState = 1;
        g_RandomState2 = 1;
    }
    void TearDown() override
    {
        SoundReadProgramTable(nullptr);
        ViewsReset(&g_Views);
        CinemaTestReset();
        g_GameState = {};
        AudioDevice::TearDown();
        SoundEngineInit();   // no device: a quiet engine for the suites that follow
    }

    static datagen::SoundLayerDesc Layer(uint16_t sample, int8_t priority = 50, uint16_t delay = 0,
                                         uint16_t flags = 0)
    {
        datagen::SoundLayerDesc layer;
        layer.sampleId = sample;
        layer.priority = priority;
        layer.delay = delay;
        layer.flags = flags;
        return layer;
    }
    static datagen::SoundProgramDesc Program(uint32_t effectId,
                                             std::vector<datagen::SoundLayerDesc> layers,
                                             uint32_t weight = 1)
    {
        datagen::SoundProgramDesc program;
        program.effectId = effectId;
        program.weight = weight;
        program.name = "p" + std::to_string(effectId);
        program.layers = std::move(layers);
        return program;
    }

    // Device, a bank of `entries` samples of `samples` frames at 22,050 Hz (entry n holds n + 1;
    // the default lasts 12 updates), the table, and the engine set up on them.
    void Start(const datagen::SoundProgramWriter& table, int32_t entries = 30,
               int32_t samples = 4410)
    {
        datagen::SampleBankWriter bank;
        for (int32_t n = 0; n < entries; ++n)
            bank.entries.push_back(datagen::RiffEntry(
                std::vector<int16_t>(samples, static_cast<int16_t>(n + 1)), 22050));
        ASSERT_EQ(OpenEffectsBank(Write("q5snd.22c", bank.Build()).c_str(), nullptr), 1);
        StartOnBank(table);
    }
    void StartOnBank(const datagen::SoundProgramWriter& table)
    {
        ASSERT_EQ(CreateSoundDevice(nullptr), 1);
        ASSERT_EQ(SoundReadProgramTable(Write("q5snd.spc", table.Build()).c_str()), 1);
        SoundEngineInit();
        SoundTicks();   // the time base's first call starts it
    }

    // One engine update after `ticks` 16-ms ticks.
    static uint32_t Update(uint32_t ticks = 1)
    {
        g_SoundTestNow += 16 * ticks;
        return SoundUpdate();
    }

    static std::vector<SoundVoice*> VoicesOf(SoundHandle handle)
    {
        std::vector<SoundVoice*> out;
        for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
            if (SoundEngineVoice(v)->handle == handle)
                out.push_back(SoundEngineVoice(v));
        return out;
    }

    static int32_t ChannelVolume(const SoundVoice* voice)
    {
        int32_t v = 1;
        EXPECT_EQ(plat::SoundBufferGetVolume(BufferOfChannel(voice->channel), &v), plat::SOUND_OK);
        return v;
    }
    static int32_t ChannelPan(const SoundVoice* voice)
    {
        int32_t p = 1;
        EXPECT_EQ(plat::SoundBufferGetPan(BufferOfChannel(voice->channel), &p), plat::SOUND_OK);
        return p;
    }
};
