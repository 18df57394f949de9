// wave_seed.cpp -- seeds of wave_fuzz: WAV files of every PCM form the device takes, damaged ones,
// and coded effects-bank entries; the choice byte varies the loop flag, volume and pan.
#include "datagen/sound_writers.h"
#include "seeds.h"

namespace {

// The bytes of a bank's one entry.
datagen::Bytes EntryBytes(const datagen::SampleEntryDesc& entry)
{
    datagen::SampleBankWriter bank;
    bank.names = false;
    bank.entries.push_back(entry);
    datagen::SampleBankLayout layout;
    const datagen::Bytes bytes = bank.Build(&layout);
    return datagen::Bytes(bytes.begin() + static_cast<long>(layout.entryStarts[0]), bytes.end());
}

}  // namespace

SEED_ROUTINE(WaveSeeds)
{
    const std::vector<int16_t> tone = datagen::ToneSamples(440.0, 20, 11025, 9000);
    datagen::SampleEntryDesc stereo8 = datagen::RiffEntry(tone, 22050);
    stereo8.channels = 2;
    stereo8.bitsPerSample = 8;
    datagen::SampleEntryDesc truncated = datagen::RiffEntry(tone, 11025);
    truncated.damage = datagen::SampleEntryDamage::TruncatedData;
    datagen::SampleEntryDesc fmt18 = datagen::RiffEntry(tone, 11025);
    fmt18.damage = datagen::SampleEntryDamage::FmtSize18;
    seeds.Put("wave_fuzz", "mono16", datagen::BuildWaveFile(datagen::RiffEntry(tone, 11025)), 0);
    seeds.Put("wave_fuzz", "stereo8_loop", datagen::BuildWaveFile(stereo8), 1);
    seeds.Put("wave_fuzz", "short", datagen::BuildWaveFile(datagen::RiffEntry({1, -1}, 44100)), 6);
    seeds.Put("wave_fuzz", "cut", datagen::BuildWaveFile(datagen::RiffEntry(tone, 11025), 60), 0);
    seeds.Put("wave_fuzz", "truncated", datagen::BuildWaveFile(truncated), 0);
    seeds.Put("wave_fuzz", "fmt18", datagen::BuildWaveFile(fmt18), 0);
    seeds.Put("wave_fuzz", "coded4", EntryBytes(datagen::CodedEntryFromPcm(tone, 4, 2, 11025)), 1);
    seeds.Put("wave_fuzz", "coded1", EntryBytes(datagen::CodedEntryFromPcm(tone, 1, 3, 22050)), 0);
    seeds.Put("wave_fuzz", "silence", EntryBytes(datagen::CodedSilence(50, 11025)), 3);
}
