// phrases.cpp -- speech phrases: a phrase id becomes its slot through the speech run table, the
// slot becomes a run of speech-bank entries in a ring of 16, and the game thread streams the
// entries one at a time into the tail of the speech buffer.
#include <algorithm>
#include <cmath>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "audio/soundprog.h"
#include "base/gamewords.h"
#include "input/input.h"
#include "platform/sound/sound.h"

namespace {

// Slots whose phrase is spoken as several speech-bank entries.
struct SpeechRun {
    int32_t slot;
    int32_t first;
    int32_t last;
};
constexpr SpeechRun SPEECH_RUNS[] = {
    {69, 140, 144},  {76, 145, 147},  {77, 148, 152},  {85, 153, 161},  {90, 162, 167},
    {93, 168, 174},  {97, 175, 177},  {99, 178, 180},  {103, 181, 184}, {104, 185, 191},
    {105, 192, 195}, {106, 196, 198}, {107, 199, 201}, {108, 202, 211}, {109, 212, 215},
    {135, 216, 218}, {136, 219, 221}, {137, 222, 223}, {138, 224, 225},
};
// In a network game the slots 1 and 8 speak entries of their own.
constexpr int32_t NET_SLOT_A = 1;
constexpr int32_t NET_ENTRY_A = 226;
constexpr int32_t NET_SLOT_B = 8;
constexpr int32_t NET_ENTRY_B = 227;

bool SpeechServiceReady()
{
    return g_ChannelsCreated.load() != 0 && g_SoundOn.load() != 0;
}

bool BufferPlaying(plat::SoundBuffer* buffer)
{
    uint32_t status = 0;
    return buffer && plat::SoundBufferGetStatus(buffer, &status) == plat::SOUND_OK &&
           SoundStatusPlaying(status);
}

// The speech buffer's one format: what an entry must be to be played.
bool StreamableEntry(const WaveFormat& format, uint32_t bytes)
{
    return format.formatTag == 1 && format.channels == 1 && format.bitsPerSample == 16 &&
           format.samplesPerSec == SPEECH_STREAM_RATE && bytes > 0 &&
           bytes <= SPEECH_STREAM_BYTES;
}

// Reads the entry into the end of the speech buffer and plays it once; false when it cannot.
bool StreamEntry(int32_t entry)
{
    SpeechStream& s = g_SpeechStream;
    WaveFormat format;
    uint32_t bytes = 0;
    if (!s.buffer || ReadSpeechHeader(entry, &format, &bytes) == 0 ||
        !StreamableEntry(format, bytes))
        return false;
    if (FillBufferFromFile(s.buffer, SpeechBankFile(), SPEECH_STREAM_BYTES,
                           static_cast<int32_t>(bytes)) != 0)
        return false;
    s.writePosition = SPEECH_STREAM_BYTES - bytes;
    plat::SoundBufferSetVolume(s.buffer, s.attenuation);
    return plat::SoundBufferPlay(s.buffer, 0) == plat::SOUND_OK;
}

} // namespace

int32_t QueueSpeechPhrase(int32_t phraseId, int32_t volume)
{
    SpeechStream& s = g_SpeechStream;
    if (phraseId == s.currentPhrase)
        return 0;
    StopSpeech();
    if (phraseId < 0 || volume == 0)
        return 1;
    int32_t slot = -1;
    if (SpeechSampleRange(phraseId, &slot, nullptr) == 0)
        return 0;
    if (slot < 0 || slot >= SPEECH_PHRASE_SLOTS || (g_DisableAdOn != 0 && slot < SPEECH_ADVERT_SLOTS))
        return 0;
    int32_t first = slot;
    int32_t count = 1;
    for (const SpeechRun& run : SPEECH_RUNS) {
        if (run.slot == slot) {
            first = run.first;
            count = run.last - run.first + 1;
        }
    }
    if (g_NetSessionOpen != 0 && slot == NET_SLOT_A)
        first = NET_ENTRY_A;
    else if (g_NetSessionOpen != 0 && slot == NET_SLOT_B)
        first = NET_ENTRY_B;
    QueueSpeechSamples(first, count);
    s.currentPhrase = phraseId;
    // A volume byte: above 255 would ask for more than full level.
    const double level = std::clamp(volume, 0, 255) / 255.0;
    s.attenuation = static_cast<int32_t>(std::pow(level, 0.333) * 5000.0 - 5000.0);
    return 1;
}

void QueueSpeechSamples(int32_t first, int32_t count)
{
    SpeechStream& s = g_SpeechStream;
    for (int32_t i = 0; i < count && s.queueCount < SPEECH_QUEUE_SLOTS; ++i) {
        s.queue[(s.head + s.queueCount) % SPEECH_QUEUE_SLOTS] = first + i;
        s.queueCount += 1;
    }
}

void StopSpeech()
{
    SpeechStream& s = g_SpeechStream;
    if (s.buffer)
        plat::SoundBufferStop(s.buffer);
    s.queueCount = 0;
    s.currentPhrase = -1;
}

int32_t SpeechCurrentPhrase() { return g_SpeechStream.currentPhrase; }
int32_t SpeechQueuedCount() { return g_SpeechStream.queueCount; }

void UpdateSpeechStream()
{
    SpeechStream& s = g_SpeechStream;
    if (!SpeechServiceReady() || BufferPlaying(s.buffer) || s.queueCount == 0)
        return;
    StreamEntry(s.queue[s.head]);   // an entry that cannot be played is passed over
    s.head = (s.head + 1) % SPEECH_QUEUE_SLOTS;
    s.queueCount -= 1;
    if (s.queueCount == 0)
        s.currentPhrase = -1;
}
