// sound_fuzz.cpp -- fuzz target: any bytes as one of the sound files, chosen by the first byte:
// the program table, the speech run table, or a sample bank read as the effects bank (every
// entry checked and coded entries decoded), the taunt bank and the speech bank (every entry's
// header). A refused file leaves no table; what is accepted reads inside its bytes.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "audio/banks.h"
#include "audio/soundprog.h"
#include "fuzz_support.h"
#include "game/gamestate.h"

namespace {

// Empty until the first write; one scratch folder is then made and kept for every later input of
// the process, and each reader writes its own fixed file name in it, so each input overwrites the
// file left by the previous one.
std::filesystem::path s_Folder;

std::string WriteInput(const char* name, const std::vector<uint8_t>& bytes)
{
    if (s_Folder.empty()) {
        char pattern[] = "/tmp/ulmar2-sound-fuzz-XXXXXX";
        FuzzCheck(mkdtemp(pattern) != nullptr);
        s_Folder = pattern;
    }
    const std::filesystem::path path = s_Folder / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FuzzCheck(f != nullptr);
    // An empty input still leaves a file of zero length, so the reader meets an empty file rather
    // than a missing one.
    if (!bytes.empty())
        FuzzCheck(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
    return path.string();
}

// The program count, effect ids, layers and envelope indices are read back through the table's
// accessors; the 512 and 64 caps bound the time one input can take.
void Programs(const std::vector<uint8_t>& bytes)
{
    const std::string path = WriteInput("q5snd.spc", bytes);
    const int32_t ok = SoundReadProgramTable(path.c_str());
    const int32_t n = SoundProgramCount();
    // A refused table must leave no programs behind.
    FuzzCheck(ok == 1 || n == 0);
    for (int32_t i = 0; i < n && i < 512; ++i) {
        SoundProgram* program = SoundProgramAt(i);
        FuzzCheck(program != nullptr && program->layerCount >= 0);
        FuzzCheck(SoundVolumeRangeAt(i) != nullptr);
        if (i > 0)
            FuzzCheck(SoundEffectIds()[i - 1] <= SoundEffectIds()[i]);
        for (int32_t l = 0; l < program->layerCount && l < 64; ++l) {
            const SoundLayer& layer = program->layers[l];
            // An envelope index of -1 means none; any other index must find its envelope.
            FuzzCheck(layer.volumeEnvelope == -1 || VolumeEnvelope(layer.volumeEnvelope) != nullptr);
            FuzzCheck(layer.pitchEnvelope == -1 || PitchEnvelope(layer.pitchEnvelope) != nullptr);
            FuzzCheck(layer.panEnvelope == -1 || PanEnvelope(layer.panEnvelope) != nullptr);
        }
        const char* name = SoundName(i);
        if (name != nullptr)
            (void)std::strlen(name);
    }
    // The index one past the end has no program and no parameter.
    FuzzCheck(SoundProgramAt(n) == nullptr && SoundParam(n) == -1);
    SoundReadProgramTable(nullptr);
}

// For ids 0, 1, 2, 100 and -1, a failed lookup (0) must not touch its outputs: the -7 starting
// values show any write.
void SpeechRuns(const std::vector<uint8_t>& bytes)
{
    const std::string path = WriteInput("q5snd.bpc", bytes);
    SoundReadBankTable(path.c_str());
    for (int32_t id : {0, 1, 2, 100, -1}) {
        int32_t first = -7, last = -7;
        if (SpeechSampleRange(id, &first, &last) == 0)
            FuzzCheck(first == -7 && last == -7);
    }
    SoundReadBankTable(nullptr);
}

// The same file is tried as the effects bank, then as the taunt bank and the speech bank.
void Banks(const std::vector<uint8_t>& bytes)
{
    const std::string path = WriteInput("bank.22c", bytes);
    if (OpenEffectsBank(path.c_str(), nullptr) == 1) {
        const int32_t count = EffectsBankCount();
        FuzzCheck(count >= 0 && count <= EFFECTS_BANK_CAPACITY);
        SampleCacheReset(1);
        // Entries run from -1 to count inclusive (at most 63), so both neighbours just outside the
        // table are probed and must give an empty entry.
        for (int32_t n = -1; n <= count && n < 64; ++n) {
            const std::span<const uint8_t> entry = EffectsBankEntry(n);
            if (n < 0 || n >= count)
                FuzzCheck(entry.empty());
            WaveFormat format;
            uint32_t size = 0;
            const int16_t* pcm = GetEffectSample(n, &format, &size);
            if (pcm != nullptr && size > 0) {
                // The size is in bytes, so the last sample sits at size / 2 - 1: a size of 800
                // reads pcm[399], and a buffer shorter than its size traps here.
                volatile int16_t last = pcm[size / 2 - 1];   // the whole sample is there
                (void)last;
            }
        }
    }
    for (int bank = 0; bank < 2; ++bank) {
        const int32_t open = bank == 0 ? OpenTauntBank(path.c_str()) : OpenSpeechBank(path.c_str());
        if (open != 1)
            continue;
        // Indices -1 to 39 are asked for; a negative one must always fail.
        for (int32_t n = -1; n < 40; ++n) {
            WaveFormat format;
            uint32_t size = 0;
            const int32_t ok = bank == 0 ? ReadTauntHeader(n, &format, &size) : ReadSpeechHeader(n, &format, &size);
            if (n < 0)
                FuzzCheck(ok == 0);
            if (bank == 0 && TauntIndexValid(n) && TauntName(n) != nullptr)
                (void)std::strlen(TauntName(n));
        }
    }
    SoundBanksClose();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandDownServiceHooks();   // as the program does at its start
    const FuzzInput in = SplitChoice(data, size);
    // The choice picks the reader modulo 3: a choice of 4 reads the speech run table, 5 the banks.
    switch (in.choice % 3) {
    case 0: Programs(in.bytes); break;
    case 1: SpeechRuns(in.bytes); break;
    default: Banks(in.bytes); break;
    }
    return 0;
}
