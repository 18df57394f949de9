// sound_seed.cpp -- seeds of sound_fuzz: program tables, speech runs and sample banks with RIFF
// and coded entries, each behind the choice byte that picks its reader.
#include "datagen/sound_writers.h"
#include "seeds.h"

SEED_ROUTINE(SoundSeeds)
{
    // Two programs share effect id 3, and the first one's layers name volume envelope 0 and pan
    // envelope 0, both of which the table supplies.
    datagen::SoundProgramWriter programs;
    datagen::SoundProgramDesc door{.effectId = 3, .weight = 2, .name = "door"};
    door.layers.push_back({.sampleId = 1, .volumeEnvelope = 0});
    door.layers.push_back({.sampleId = 2, .delay = 5, .panEnvelope = 0});
    programs.programs.push_back(door);
    programs.programs.push_back({.effectId = 3, .weight = 1, .name = "door two"});
    programs.programs.push_back({.effectId = 9, .weight = 1, .name = "step"});
    programs.volumeEnvelopes.push_back({.startValue = datagen::ShortFloatBits(1.0f), .duration = 10});
    programs.panEnvelopes.push_back({.targetValue = datagen::ShortFloatBits(0.5f), .duration = 4});
    seeds.Put("sound_fuzz", "programs", programs.Build(), 0);

    datagen::SpeechRunWriter runs;
    // The ids 1, 2 and 100 are among those the speech run reader looks up, so this seed reaches
    // found runs.
    runs.runs = {{1, 4}, {2, 9}, {100, 12}};
    runs.base = 3;
    seeds.Put("sound_fuzz", "speech_runs", runs.Build(), 1);

    std::vector<int16_t> tone(400);
    // A sawtooth with a period of 40 samples, from -16000 at i = 0 up to 15200 at i = 39, inside
    // the range of int16.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>((i % 40) * 800 - 16000);
    datagen::SampleBankWriter bank;
    // A RIFF entry, a coded entry of the same tone and a short silent entry, all behind choice 2,
    // which picks the bank reader.
    bank.entries.push_back(datagen::RiffEntry(tone, 11025));
    bank.entries.push_back(datagen::CodedEntryFromPcm(tone, 4, 8, 11025));
    bank.entries.push_back(datagen::RiffEntry(std::vector<int16_t>(16, 0), 22050));
    seeds.Put("sound_fuzz", "bank", bank.Build(), 2);
    seeds.Put("sound_fuzz", "bank_many", datagen::ManyRiffEntries(6, true).Build(), 2);
}
