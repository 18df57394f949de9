// sample_sound.cpp -- the sample tree's sound files.
#include "datagen/sample_sound.h"

#include <cstdio>

namespace datagen {

namespace {

constexpr int16_t TONE_AMPLITUDE = 12000;
constexpr int32_t TAUNT_ENTRIES = 8;
constexpr int32_t SPEECH_ENTRIES = 4;
constexpr uint32_t BANK_FILE_RATE = 11025;

// The menu sounds of the pad menus: confirm (300) and move (301).
struct SampleProgram {
    uint32_t effectId;
    const char* name;
    uint16_t sampleId;
    double hz;
};
constexpr SampleProgram SAMPLE_PROGRAMS[] = {
    {300, "MenuConfirm", 10, 880.0},
    {301, "MenuMove", 11, 660.0},
};

// The tone's pitch when a program points at the sample, else 0.
double ToneOf(int32_t sampleId)
{
    for (const SampleProgram& p : SAMPLE_PROGRAMS)
        if (p.sampleId == sampleId)
            return p.hz;
    return 0.0;
}

SampleEntryDesc EffectEntry(int32_t sampleId, uint32_t rate, bool coded)
{
    const double hz = ToneOf(sampleId);
    const uint32_t silence = rate * SAMPLE_SILENCE_MS / 1000;
    if (coded) {
        if (hz == 0.0)
            return CodedSilence(silence, rate);
        return CodedEntryFromPcm(ToneSamples(hz, SAMPLE_TONE_MS, rate, TONE_AMPLITUDE), 4, 4, rate);
    }
    if (hz == 0.0)
        return RiffEntry(std::vector<int16_t>(silence, 0), rate);
    return RiffEntry(ToneSamples(hz, SAMPLE_TONE_MS, rate, TONE_AMPLITUDE), rate);
}

// A bank of short tones at 11,025 Hz, named after the pattern.
Bytes ToneBank(int32_t entries, const char* namePattern, double baseHz)
{
    SampleBankWriter bank;
    for (int32_t i = 0; i < entries; ++i) {
        bank.entries.push_back(
            RiffEntry(ToneSamples(baseHz + 55.0 * i, 120, BANK_FILE_RATE, TONE_AMPLITUDE),
                      BANK_FILE_RATE));
        char name[32];
        std::snprintf(name, sizeof name, namePattern, i);
        bank.entryNames.push_back(name);
    }
    return bank.Build();
}

}  // namespace

SoundProgramWriter SampleSoundPrograms()
{
    SoundProgramWriter table;
    for (const SampleProgram& p : SAMPLE_PROGRAMS) {
        SoundProgramDesc program;
        program.effectId = p.effectId;
        program.name = p.name;
        SoundLayerDesc layer;
        layer.sampleId = p.sampleId;
        program.layers.push_back(layer);
        table.programs.push_back(program);
    }
    return table;
}

Bytes SampleEffectsBank(uint32_t rate, bool coded)
{
    SampleBankWriter bank;
    for (int32_t i = 0; i < SAMPLE_EFFECTS_ENTRIES; ++i)
        bank.entries.push_back(EffectEntry(i, rate, coded));
    return bank.Build();
}

Bytes SampleProgramTable()
{
    return SampleSoundPrograms().Build();
}

Bytes SampleSpeechRunTable()
{
    return SpeechRunWriter{}.Build();
}

Bytes SampleTauntBank()
{
    return ToneBank(TAUNT_ENTRIES, "taunt%d", 330.0);
}

Bytes SampleSpeechBank()
{
    return ToneBank(SPEECH_ENTRIES, "speech%d", 220.0);
}


}  // namespace datagen
