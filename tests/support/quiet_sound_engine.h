// quiet_sound_engine.h -- the sound-effects engine set up on a program table of the test's and no
// device: every play that finds a program with layers counts (the handle counter), and nothing
// sounds. For suites that check which effects the game plays.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "audio/audio.h"
#include "audio/soundengine.h"
#include "audio/soundprog.h"
#include "datagen/sound_writers.h"

inline void StartQuietSoundEngine(const datagen::SoundProgramWriter& table)
{
    const std::string path = "/tmp/ulmar-sounds-" + std::to_string(::getpid()) + ".spc";
    ASSERT_TRUE(datagen::WriteFile(path, table.Build()));
    ASSERT_EQ(SoundReadProgramTable(path.c_str()), 1);
    std::remove(path.c_str());
    SoundEngineInit();
}

// Plays counted since the engine was set up, and the effect of the last one.
inline int32_t QuietSoundPlays() { return g_SoundEngine.handleCounter; }
inline int32_t QuietSoundLast() { return g_SoundEngine.playEffect; }
