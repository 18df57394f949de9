// sample_sound.h -- the sound files of the sample tree: the three effects banks, the program and
// speech run tables, the taunt and speech banks of short tones, and taunt files.
#pragma once

#include <cstdint>

#include "datagen/sound_writers.h"
#include "datagen/writer.h"

namespace datagen {

inline constexpr int32_t SAMPLE_EFFECTS_ENTRIES = 950;   // the effects bank's capacity
inline constexpr uint32_t SAMPLE_TONE_MS = 150;
inline constexpr uint32_t SAMPLE_SILENCE_MS = 10;
inline constexpr int32_t SAMPLE_TAUNT_ENTRIES = 787;    // every character's taunts, 785, 786
inline constexpr int32_t SAMPLE_SPEECH_ENTRIES = 228;   // every slot's entries, 226, 227

// The program table of the sample tree; the samples its layers point at are tones, every other
// effects-bank entry is a short silence.
SoundProgramWriter SampleSoundPrograms();
// 22050 coded (.22c), 11025 coded (.11c) or 11025 plain RIFF (.11k).
Bytes SampleEffectsBank(uint32_t rate, bool coded);
Bytes SampleProgramTable();
Bytes SampleSpeechRunTable();
Bytes SampleTauntBank();
Bytes SampleSpeechBank();
// A player's taunt file of the "taunts" folder: a tone as a WAV file.
Bytes SampleTauntFile(double hz);

}  // namespace datagen
