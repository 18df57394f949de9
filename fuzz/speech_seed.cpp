// speech_seed.cpp -- seeds of speech_fuzz: a speech run table, speech banks of good and bad
// entries, a taunt file and a taunt bank, each behind the choice byte that picks its reading.
#include "datagen/sound_writers.h"
#include "seeds.h"

SEED_ROUTINE(SpeechSeeds)
{
    datagen::SpeechRunWriter runs;
    for (uint32_t s = 0; s < 120; ++s)
        runs.runs.push_back({s, 0});
    runs.runs.push_back({614, 0});
    runs.base = 11;
    seeds.Put("speech_fuzz", "runs", runs.Build(), 0);

    const std::vector<int16_t> tone = datagen::ToneSamples(440.0, 20, 11025, 8000);
    datagen::SampleBankWriter speech;
    for (int32_t n = 0; n < 12; ++n)
        speech.entries.push_back(datagen::RiffEntry(tone, 11025));
    speech.entries[1] = datagen::RiffEntry(tone, 22050);
    speech.entries[2].damage = datagen::SampleEntryDamage::TruncatedData;
    speech.entries[3].damage = datagen::SampleEntryDamage::OffsetPastEnd;
    seeds.Put("speech_fuzz", "speech_bank", speech.Build(), 1);
    seeds.Put("speech_fuzz", "speech_bank_named", datagen::ManyRiffEntries(9, true).Build(), 4);

    seeds.Put("speech_fuzz", "taunt_file", datagen::BuildWaveFile(datagen::RiffEntry(tone, 11025)), 2);
    datagen::SampleEntryDesc stereo = datagen::RiffEntry(tone, 22050);
    stereo.channels = 2;
    seeds.Put("speech_fuzz", "taunt_file_stereo", datagen::BuildWaveFile(stereo), 5);
    seeds.Put("speech_fuzz", "taunt_bank", datagen::ManyRiffEntries(6, true).Build(), 2);
}
