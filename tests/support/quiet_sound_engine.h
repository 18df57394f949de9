// quiet_sound_engine.h -- the sound-effects engine set up on a program table of the test's and no
// device: every play that finds a program with layers counts (the handle counter), and nothing
// sounds; and a speech run table of the test's, so that phrases queue (and stay the current
// phrase, as nothing streams them). For suites that check which effects and phrases the game
// plays.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/soundengine.h"
#include "audio/soundprog.h"
#include "datagen/sound_writers.h"
#include "support/sound_play_log.h"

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

// Plays of an effect the engine noted in its play log since it was last cleared (the newest
// SOUND_PLAY_LOG_NOTES at most), and the effect of the newest noted play (-1 none).
inline int32_t QuietPlaysOf(int32_t effect)
{
    int32_t n = 0;
    for (int32_t age = 0; const SoundPlayNote* note = SoundPlayLogNote(age); ++age)
        if (note->effectId == effect) ++n;
    return n;
}
inline int32_t QuietLastPlayed()
{
    const SoundPlayNote* note = SoundPlayLogNote(0);
    return note != nullptr ? note->effectId : -1;
}
// The engine with a one-layer program for each effect (so each of their plays is accepted and
// noted), the play log cleared.
inline void StartQuietSoundEngineFor(std::vector<int32_t> effects)
{
    std::sort(effects.begin(), effects.end());   // the table is searched by effect id
    datagen::SoundProgramWriter table;
    for (int32_t effect : effects) {
        datagen::SoundProgramDesc program;
        program.effectId = static_cast<uint32_t>(effect);
        program.name = "effect " + std::to_string(effect);
        program.layers.resize(1);
        table.programs.push_back(program);
    }
    StartQuietSoundEngine(table);
    SoundPlayLogClear();
}
