// wave_fuzz.cpp -- fuzz target: the bytes after the choice byte are played as a WAV file by
// PlayWaveFile and as the one entry of an effects bank by PlayChannelSound, then mixed; the choice
// byte picks the loop flag, volume and pan. The bank is an exact-size copy, so a read past the
// bytes is caught; a file or entry that is not a valid sound plays nothing and leaves no buffer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "audio/wave.h"
#include "fuzz_support.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint64_t MIX_MS = 30;
constexpr const char* WAVE_NAME = "fuzz.wav";

uint64_t s_Now = 1000;
uint64_t FuzzClock() { return s_Now; }

std::vector<uint8_t> s_Bank;   // the effects bank's bytes while it is open
std::string s_Folder;          // the working folder, removed at exit

void RemoveFolder()
{
    std::filesystem::remove_all(s_Folder);
}

void Mix()
{
    s_Now += MIX_MS;
    SoundMixToClock();
}

bool SetUpOnce()
{
    char folder[] = "/tmp/ulmar2-wave-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        return false;
    s_Folder = folder;
    std::atexit(RemoveFolder);
    plat::SetTickSource(FuzzClock);
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    return CreateSoundDevice(nullptr) == 1 && CreateSoundChannels(SOUND_ENGINE_CHANNELS) == 1;
}

void PlayAsWaveFile(const FuzzInput& in)
{
    std::FILE* file = std::fopen(WAVE_NAME, "wb");
    FuzzCheck(file != nullptr);
    FuzzCheck(in.bytes.empty() || std::fwrite(in.bytes.data(), 1, in.bytes.size(), file) == in.bytes.size());
    std::fclose(file);
    const int32_t before = plat::SoundBufferCount();
    const bool hadWave = StopWaveFile() == 1;
    const int32_t volume = -40 * (in.choice >> 2);
    const int32_t pan = (in.choice & 2) ? 2000 : -2000;
    const int32_t started = PlayWaveFile(WAVE_NAME, 0, in.choice & 1, volume, pan);
    const bool valid = ParseRiffEntry(in.bytes, nullptr, nullptr) != nullptr;
    FuzzCheck(started == 0 || valid);
    if (started == 0)
        FuzzCheck(plat::SoundBufferCount() == before - (hadWave ? 1 : 0));
    Mix();
}

void PlayAsBankEntry(const FuzzInput& in)
{
    SoundBanksClose();
    // One entry at offset 0 of the data area and no names: count, unused word, {offset, size},
    // names flag; then the bytes. Little-endian, as the host stores them.
    const uint32_t header[5] = {1, 0, 0, static_cast<uint32_t>(in.bytes.size()), 0};
    s_Bank.assign(sizeof header + in.bytes.size(), 0);
    std::memcpy(s_Bank.data(), header, sizeof header);
    if (!in.bytes.empty())
        std::memcpy(s_Bank.data() + sizeof header, in.bytes.data(), in.bytes.size());
    s_Bank.shrink_to_fit();
    FuzzCheck(OpenEffectsBankBytes(s_Bank) == 1);
    for (int32_t c = 0; c < g_SoundChannelCount; ++c)
        ReleaseChannel(c);   // no channel holds a sample of the bank before
    const int32_t before = plat::SoundBufferCount();
    const int32_t channel = PlayChannelSound(0, in.choice & 1);
    if (channel < 0) {
        FuzzCheck(plat::SoundBufferCount() == before);
        return;
    }
    FuzzCheck(!EffectsBankEntry(0).empty());
    FuzzCheck(SelectChannel(channel) == 1 && PlaySelectedChannel() == 1);
    SetChannelPan(in.choice);
    Mix();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = SetUpOnce();
    FuzzCheck(ready);
    const FuzzInput in = SplitChoice(data, size);
    PlayAsWaveFile(in);
    PlayAsBankEntry(in);
    return 0;
}
