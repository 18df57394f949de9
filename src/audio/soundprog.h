// soundprog.h -- sound program tables ("data\q5snd.spc": the weighted programs of every effect
// id, their layers and envelopes) and the speech run table ("data\q5snd.bpc").
#pragma once

#include <cstdint>

// One layer of a program: one effects-bank sample with its timing and mixing (22 bytes on file).
struct SoundLayer {
    uint16_t sampleId = 0;           // effects-bank entry
    uint16_t delay = 0;              // engine ticks; 0 starts at once
    int8_t priority = 0;             // 100: never stolen
    uint8_t chance = 100;            // percent; 100 always
    uint16_t flags = 0;              // low 14 bits: layer flags; top 2 bits: distance curve
    int16_t volumeEnvelope = -1;     // -1 none
    int16_t pitchEnvelope = -1;
    int16_t panEnvelope = -1;
    int8_t effectMix = 0;
    int8_t volumeStep = 0;           // attenuation step -90..90 when there is no volume envelope
    int16_t pitchOffset = 0;
    int16_t pitchSpreadLow = 0;
    int16_t pitchSpreadHigh = 0;
};

// Five 16-bit words; the three values are short floats (upper half of an IEEE single).
struct SoundEnvelope {
    uint16_t scaleStep = 0;          // not read for pan envelopes
    uint16_t startValue = 0;
    uint16_t targetValue = 0;
    int16_t duration = 0;            // ticks
    int16_t delay = 0;               // ticks
};

struct SoundProgram {
    const char* name = nullptr;
    int32_t layerCount = 0;
    SoundLayer* layers = nullptr;    // the engine rewrites some sample ids in place
};

struct SoundVolumeRange {
    uint8_t minimum = 100;           // percent
    uint8_t maximum = 100;
};

inline constexpr uint16_t LAYER_FLAG_FOLLOW_DISTANCE = 0x400;   // distance followed every frame
inline constexpr int32_t SOUND_STEP_MAX = 90;                   // attenuation steps -90..90

// Reads the program table; 1, or 0 when the file cannot be opened or fails a check (counts and
// lengths inside the file, effect ids not descending, envelope indices -1 or below their count,
// volume steps and volume-envelope scale steps in -90..90, weight sums x 10 within 31 bits).
// A failure logs the file and byte offset and leaves no table. With -attenuateAllsounds every
// layer gets LAYER_FLAG_FOLLOW_DISTANCE. Effect ids whose programs all weigh 0 weigh 1 each.
// A table read before is forgotten first (a null path only does that).
int32_t SoundReadProgramTable(const char* path);
// Reads the speech run table; 1, or 0 as above (keys must not descend).
int32_t SoundReadBankTable(const char* path);

// Program count N (0 before a table is read), the sorted effect ids and the weights (N each).
int32_t SoundProgramCount();
const uint32_t* SoundEffectIds();
const uint32_t* SoundWeights();
// Program index, or null outside 0..N-1.
SoundProgram* SoundProgramAt(int32_t index);
const SoundVolumeRange* SoundVolumeRangeAt(int32_t index);
// The program's name, or null outside 0..N-1 or before the table is read.
const char* SoundName(int32_t index);
// The effect id at that index of the sorted list, or -1 outside it.
int32_t SoundParam(int32_t index);

// Envelope entry i, or null outside the table.
const SoundEnvelope* VolumeEnvelope(int32_t i);
const SoundEnvelope* PitchEnvelope(int32_t i);
const SoundEnvelope* PanEnvelope(int32_t i);

// Layer fields; -1 for a null layer.
int32_t LayerSampleId(const SoundLayer* layer);
int32_t LayerDelay(const SoundLayer* layer);
int32_t LayerPriority(const SoundLayer* layer);
int32_t LayerChance(const SoundLayer* layer);
int32_t LayerCurve(const SoundLayer* layer);         // flags >> 14
int32_t LayerFlags(const SoundLayer* layer);         // flags & 0x3fff
int32_t LayerEffectMix(const SoundLayer* layer);
int32_t LayerPitchSpreadLow(const SoundLayer* layer);
int32_t LayerPitchSpreadHigh(const SoundLayer* layer);

// For a speech phrase id: 1 with the first and last positions of its run less the table's base
// (the first is the phrase slot), or 0 when the id is absent (outputs untouched).
int32_t SpeechSampleRange(int32_t phraseId, int32_t* first, int32_t* last);
