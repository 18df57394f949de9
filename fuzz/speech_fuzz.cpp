// speech_fuzz.cpp -- fuzz target: any bytes, chosen by the first byte, as the speech run table
// whose phrases are then queued; as the speech bank whose phrases are queued and streamed to the
// end; or as a player's taunt file and as the taunt bank, whose taunts are queued and played.
// Every input gets a sound device of its own on a clock of the target's, in a scratch folder,
// and leaves nothing behind. Entries that cannot be played are passed over; the queues drain one
// entry a service.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "audio/soundprog.h"
#include "fuzz_support.h"
#include "game/gamestate.h"
#include "platform/kernel/kernel.h"
#include "platform/sound/sound.h"

namespace {

constexpr uint64_t STEP_MS = 50;
constexpr int32_t SERVICE_LIMIT = 64;
// The slots the phrases below reach: single entries, runs and the network entries.
constexpr uint32_t PHRASE_BASE = 5000;

uint64_t s_Now = 1000;
uint64_t FuzzClock() { return s_Now; }

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FuzzCheck(f != nullptr);
    FuzzCheck(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);
}

// A run table giving phrase PHRASE_BASE + s the slot s, for s in 0..140: an unused word, the
// count, {phrase id, value} pairs and the base, little-endian.
void ReadPlainRunTable(const std::filesystem::path& folder)
{
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint32_t v) {
        for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(0);
    put(141);
    for (uint32_t s = 0; s <= 140; ++s) {
        put(PHRASE_BASE + s);
        put(0);
    }
    put(0);
    WriteBytes(folder / "runs.bpc", bytes);
    FuzzCheck(SoundReadBankTable((folder / "runs.bpc").c_str()) == 1);
}

// Serves the speech ring until it is empty: some sound is mixed, then the entry playing is cut
// short (an entry may last long), so every service takes the next entry.
void DrainSpeech()
{
    for (int32_t i = 0; i < SERVICE_LIMIT && SpeechQueuedCount() > 0; ++i) {
        s_Now += STEP_MS;
        SoundMixToClock();
        if (g_SpeechStream.buffer)
            plat::SoundBufferStop(g_SpeechStream.buffer);
        UpdateSpeechStream();
    }
}

void DrainTaunts()
{
    for (int32_t i = 0; i < SERVICE_LIMIT && g_TauntPlayback.count > 0; ++i) {
        s_Now += STEP_MS;
        SoundMixToClock();
        if (g_TauntPlayback.buffer)
            plat::SoundBufferStop(g_TauntPlayback.buffer);
        UpdateTauntPlayback();
    }
}

void AsRunTable(const std::filesystem::path& folder, const FuzzInput& in)
{
    WriteBytes(folder / "q5snd.bpc", in.bytes);
    SoundReadBankTable((folder / "q5snd.bpc").c_str());
    for (int32_t id : {0, 1, 2, 100, 614, -1, in.choice * 3}) {
        StopSpeech();
        const int32_t queued = QueueSpeechPhrase(id, 255);
        FuzzCheck(SpeechQueuedCount() <= SPEECH_QUEUE_SLOTS);
        FuzzCheck(SpeechCurrentPhrase() == (queued == 1 && id >= 0 ? id : -1));
        DrainSpeech();
        FuzzCheck(SpeechCurrentPhrase() == -1 && SpeechQueuedCount() == 0);
    }
}

void AsSpeechBank(const std::filesystem::path& folder, const FuzzInput& in)
{
    WriteBytes(folder / "q5spch.11k", in.bytes);
    if (OpenSpeechBank((folder / "q5spch.11k").c_str()) != 1)
        return;
    ReadPlainRunTable(folder);
    for (int32_t slot : {0, 1, 8, 69, 108, 139, static_cast<int32_t>(in.choice % 141)}) {
        FuzzCheck(QueueSpeechPhrase(static_cast<int32_t>(PHRASE_BASE) + slot, 200) == 1 ||
                  SpeechCurrentPhrase() == static_cast<int32_t>(PHRASE_BASE) + slot);
        DrainSpeech();
        FuzzCheck(SpeechQueuedCount() == 0 && SpeechCurrentPhrase() == -1);
    }
    QueueSpeechSamples(in.choice, 16);
    DrainSpeech();
    FuzzCheck(SpeechQueuedCount() == 0);
}

void AsTaunts(const std::filesystem::path& folder, const FuzzInput& in)
{
    std::filesystem::create_directories(folder / "taunts");
    WriteBytes(folder / "taunts" / "dino0012.wav", in.bytes);
    WriteBytes(folder / "taunts.11k", in.bytes);
    ResetTauntFiles();
    FuzzCheck(TauntFileOverride(2, 12) == 1);
    OpenTauntBank((folder / "taunts.11k").c_str());
    FuzzCheck(PlayCharacterTaunt(12, 5, -100, 300) == 1);   // the file
    FuzzCheck(PlayCharacterTaunt(12, 5, 0, 0) == 1);        // read again
    for (int32_t entry : {0, 1, 2, static_cast<int32_t>(in.choice), 785})
        PlayTauntBankEntry(entry);
    PlayTauntBankEntry(0);   // the same entry back to back: its buffer again
    DrainTaunts();
    FuzzCheck(g_TauntPlayback.count == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HandDownServiceHooks();   // as the program does at its start
    const FuzzInput in = SplitChoice(data, size);
    const std::filesystem::path home = std::filesystem::current_path();
    char pattern[256];
    std::snprintf(pattern, sizeof pattern, "%s/ulmar2-speech-fuzz-XXXXXX", FuzzScratchFolder());
    FuzzCheck(mkdtemp(pattern) != nullptr);
    const std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);
    plat::SetTickSource(FuzzClock);
    plat::SoundSetOutput(plat::SoundSinkKind::Null);
    FuzzCheck(CreateSoundDevice(nullptr) == 1);
    AudioBridgeConfig config;
    FuzzCheck(AudioBridgeCreate(0, &config) == 1);

    switch (in.choice % 3) {
    case 0: AsRunTable(folder, in); break;
    case 1: AsSpeechBank(folder, in); break;
    default: AsTaunts(folder, in); break;
    }

    StopSpeech();
    ReleaseSound();
    FuzzCheck(plat::SoundBufferCount() == 0);
    SoundBanksClose();
    SoundReadBankTable(nullptr);
    std::filesystem::remove_all(folder / "taunts");
    ResetTauntFiles();   // no taunt file is marked any more
    plat::SetTickSource(nullptr);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(folder);
    return 0;
}
