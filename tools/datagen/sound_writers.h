// sound_writers.h -- writers of the sound files: the program table (.spc), the speech run table
// (.bpc) and sample banks with RIFF and coded entries, a small encoder for coded entries, and
// the damaged forms that the readers must refuse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// ---- Sound programs -------------------------------------------------------------------------

// The upper half of an IEEE single: how programs store volumes and envelope values.
uint16_t ShortFloatBits(float v);

struct SoundLayerDesc {
    uint16_t sampleId = 0;
    uint16_t delay = 0;
    int8_t priority = 50;
    uint8_t chance = 100;
    uint16_t flags = 0;               // top 2 bits: distance curve
    int16_t volumeEnvelope = -1;
    int16_t pitchEnvelope = -1;
    int16_t panEnvelope = -1;
    int8_t effectMix = 0;
    int8_t volumeStep = 0;
    int16_t pitchOffset = 0;
    int16_t pitchSpreadLow = 0;
    int16_t pitchSpreadHigh = 0;
};

struct SoundProgramDesc {
    uint32_t effectId = 0;
    uint32_t weight = 1;
    uint8_t volumeMin = 100;
    uint8_t volumeMax = 100;
    std::string name;
    std::vector<SoundLayerDesc> layers;   // may be empty
};

struct SoundEnvelopeDesc {
    uint16_t scaleStep = 0;               // short floats
    uint16_t startValue = 0;
    uint16_t targetValue = 0;
    int16_t duration = 0;
    int16_t delay = 0;
};

// Where each part of a written program table starts (byte offsets), for cutting tests.
struct SoundProgramLayout {
    size_t index = 0;
    size_t programs = 0;
    std::vector<size_t> programStarts;
    std::vector<size_t> layerStarts;      // every layer, in file order
    size_t volumeEnvelopes = 0;
    size_t pitchEnvelopes = 0;
    size_t panEnvelopes = 0;
    size_t end = 0;
};

// Programs are written in the order given (sort them by effect id for a valid table).
struct SoundProgramWriter {
    std::vector<SoundProgramDesc> programs;
    std::vector<SoundEnvelopeDesc> volumeEnvelopes;
    std::vector<SoundEnvelopeDesc> pitchEnvelopes;
    std::vector<SoundEnvelopeDesc> panEnvelopes;

    Bytes Build(SoundProgramLayout* layout = nullptr) const;
};

// Speech runs: {phrase id, value} pairs (ascending ids for a valid table) and the base.
struct SpeechRunWriter {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    uint32_t base = 0;

    Bytes Build() const;
};

// ---- Sample banks ---------------------------------------------------------------------------

enum class SampleEntryDamage {
    None,
    FmtSize18,          // RIFF: a format chunk of 18 bytes
    ListBeforeData,     // RIFF: a LIST chunk between "fmt " and "data"
    BadMagic,           // RIFF: "RIFX"; coded: mark -3
    TruncatedData,      // the data size (RIFF) or sample count (coded) claims far more
    OffsetPastEnd,      // the table offset points behind the end of the file
};

struct SampleEntryDesc {
    bool coded = false;
    // RIFF entries: the samples and their format.
    std::vector<uint8_t> riffData;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint32_t rate = 11025;
    // Coded entries: header fields as stored (samplesPerBlock 0: what the width gives;
    // bytesPerBlock 0: 4 x wordsPerBlock) and the coded words.
    uint32_t sampleCount = 0;
    uint16_t codeBits = 4;
    uint32_t wordsPerBlock = 1;
    int16_t samplesPerBlock = 0;
    uint32_t bytesPerBlock = 0;
    std::vector<uint32_t> words;
    SampleEntryDamage damage = SampleEntryDamage::None;
};

// Samples of one block at a code width (1, 2, 4; anything else 3) and W words.
uint32_t BlockSamples(uint16_t codeBits, uint32_t wordsPerBlock);

// A mono 16-bit RIFF entry of pcm at rate.
SampleEntryDesc RiffEntry(const std::vector<int16_t>& pcm, uint32_t rate);
// A coded entry of given words (sampleCount samples).
SampleEntryDesc CodedEntryFromWords(uint16_t codeBits, uint32_t wordsPerBlock,
                                    uint32_t sampleCount, std::vector<uint32_t> words,
                                    uint32_t rate);
// A coded entry made from pcm by the small encoder: each block takes the row whose greedy
// coding comes closest to the pcm; the last block is padded with silence.
SampleEntryDesc CodedEntryFromPcm(const std::vector<int16_t>& pcm, uint16_t codeBits,
                                  uint32_t wordsPerBlock, uint32_t rate);
// A coded entry of `samples` silent samples: 4-bit codes in row 0, where code 7 adds nothing.
SampleEntryDesc CodedSilence(uint32_t samples, uint32_t rate);
// A sine of `hz` for `ms` milliseconds at rate and peak amplitude, faded in and out over 5 ms.
std::vector<int16_t> ToneSamples(double hz, uint32_t ms, uint32_t rate, int16_t amplitude);
// What the decoder makes of an entry's words (the reference the tests compare with).
std::vector<int16_t> ReferenceDecode(const SampleEntryDesc& entry);

struct SampleBankLayout {
    size_t dataBase = 0;
    std::vector<size_t> entryStarts;      // byte offsets in the file
    size_t end = 0;
};

struct SampleBankWriter {
    std::vector<SampleEntryDesc> entries;
    bool names = true;
    std::vector<std::string> entryNames;  // entry i's name; missing ones are "sample%d"
    std::optional<uint32_t> countOverride;   // N as stored, when it should differ
    std::optional<size_t> cutTo;             // the file ends after this many bytes

    Bytes Build(SampleBankLayout* layout = nullptr) const;
};

// A RIFF entry as a WAV file of its own (the same strict layout; damage applies); cutTo ends the
// file after that many bytes.
Bytes BuildWaveFile(const SampleEntryDesc& entry, std::optional<size_t> cutTo = std::nullopt);

// A small bank of n RIFF entries (a few samples each), for capacity tests.
SampleBankWriter ManyRiffEntries(int32_t n, bool names);

}  // namespace datagen
