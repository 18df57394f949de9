// quiet_sound_engine.h -- the sound-effects engine set up on a program table of the test's and no
// device: every play that finds a program with layers counts (the handle counter), and nothing
// sounds; and a speech run table of the test's, so that phrases queue (and stay the current
// phrase, as nothing streams them). For suites that check which effects and phrases the game
// plays.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A speech run table of the phrase ids (slot i for the i-th id, ascending), read as the game's;
// speech is stopped, so no phrase is current.
inline void LoadQuietSpeechRuns(std::vector<uint32_t> phraseIds)
{
    datagen::SpeechRunWriter runs;
    for (uint32_t id : phraseIds)
        runs.runs.push_back({id, 0});
    const std::string path = "/tmp/ulmar-speech-" + std::to_string(::getpid()) + ".bpc";
    ASSERT_TRUE(datagen::WriteFile(path, runs.Build()));
    ASSERT_EQ(SoundReadBankTable(path.c_str()), 1);
    std::remove(path.c_str());
    StopSpeech();
}

// Plays counted since the engine was set up, and the effect of the last one.
inline int32_t QuietSoundPlays() { return g_SoundEngine.handleCounter; }
inline int32_t QuietSoundLast() { return g_SoundEngine.playEffect; }
