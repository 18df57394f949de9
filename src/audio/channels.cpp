// channels.cpp -- the sound channels, the engine's bridge, the time base, the volume conversions,
// buffer creation and fills, and the speech and taunt buffers made with the channels.
#include "audio/channels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio.h"
#include "audio/audiohooks.h"
#include "audio/banks.h"
#include "base/switches.h"
#include "input/input.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/window.h"

// These are effect ids that get a looping buffer when PlayChannelSound is called with oneShot 0.
// IsLoopingSample searches them linearly.
const int32_t SOUND_LOOPING_SAMPLES[SOUND_LOOPING_SAMPLE_COUNT] = {
    22,  27,  62,  246, 459, 460, 520, 521, 522, 536, 550, 551, 552, 568, 569, 570, 572, 573, 574,
    575, 576, 578, 715, 782, 788, 789, 871, 872, 879, 881, 882, 884, 885, 892, 893, 913, 914, 915};

// This has room for SOUND_CHANNEL_ROOM channels; only the first g_SoundChannelCount are in use.
SoundChannel g_SoundChannels[SOUND_CHANNEL_ROOM];
int32_t g_SoundChannelCount = 0;
// This is the channel that volume, pan, play, stop and status calls act on. It is -1 when none is
// selected, after the channel is freed, and after the channels are created or released.
int32_t g_SelectedChannel = -1;
// Effects are placed only on channels from this index up to the count. Example: with 16 channels,
// SoundBuffersReserve(12) sets it to 4, so effects use channels 4 to 15.
int32_t g_FirstEffectChannel = 0;
// This holds the answer of the last AudioBridgeCreate; ReleaseSoundChannels sets it back to 0.
std::atomic<int32_t> g_ChannelsCreated{0};
SpeechStream g_SpeechStream;
TauntPlayback g_TauntPlayback;

namespace {

// Engine requests (the -soundThread timer on the main thread, or the game thread), the console
// (game thread) and the launcher's wave files (main thread) all meet here. Re-entrant: operations
// call one another.
plat::CriticalSection s_ChannelLock;

// This holds s_ChannelLock for one scope. It cannot be copied, so each Enter is matched by exactly
// one Leave, even on early returns.
class ChannelCall {
public:
    ChannelCall() { s_ChannelLock.Enter(); }
    ~ChannelCall() { s_ChannelLock.Leave(); }
    ChannelCall(const ChannelCall&) = delete;
    ChannelCall& operator=(const ChannelCall&) = delete;
};

// These are the start flag and reference time of SoundTicks; SoundTicksReset clears them so the
// next call starts a fresh count.
bool s_TicksStarted = false;
uint64_t s_TickReference = 0;

bool IsLoopingSample(int32_t sampleId)
{
    return std::find(std::begin(SOUND_LOOPING_SAMPLES), std::end(SOUND_LOOPING_SAMPLES),
                     sampleId) != std::end(SOUND_LOOPING_SAMPLES);
}

// The buffer that volume, pan, play, stop and status act on: the looping one, else the one-shot.
plat::SoundBuffer* BufferOf(const SoundChannel& c)
{
    return c.looping ? c.looping : c.oneShot;
}

plat::SoundBuffer* SelectedBuffer()
{
    // This answers null when no channel is selected or the index is not below the current count.
    if (g_SelectedChannel < 0 || g_SelectedChannel >= g_SoundChannelCount)
        return nullptr;
    return BufferOf(g_SoundChannels[g_SelectedChannel]);
}

void ReleaseBuffer(plat::SoundBuffer*& buffer)
{
    if (buffer) {
        plat::SoundBufferRelease(buffer);
        // The pointer is nulled, so releasing it a second time does nothing.
        buffer = nullptr;
    }
}

// The sample's PCM and format from the effects bank: a coded entry through the decoded-sample
// cache, a RIFF entry in place. Null when it cannot be had.
const void* EffectSampleData(int32_t sampleId, WaveFormat* format, uint32_t* bytes)
{
    const std::span<const uint8_t> entry = EffectsBankEntry(sampleId);
    // The mark is read with memcpy, in native byte order, without needing alignment. Entries under
    // 4 bytes and entries without the mark go to RIFF parsing, which handles empty spans too.
    if (entry.size() >= 4) {
        int32_t mark;
        std::memcpy(&mark, entry.data(), 4);
        if (mark == SAMPLE_CODED_MARK)
            return GetEffectSample(sampleId, format, bytes);
    }
    return ParseRiffEntry(entry, format, bytes);
}

// Locks what a fill writes, restoring a lost buffer once. The regions, or the failure.
int32_t LockForFill(plat::SoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** first,
                    uint32_t* firstBytes, void** second, uint32_t* secondBytes)
{
    int32_t result = plat::SoundBufferLock(buffer, offset, bytes, first, firstBytes, second,
                                           secondBytes, 0);
    // Only one restore and retry is made. If the second lock fails, its error is answered.
    if (result == plat::SOUND_ERR_BUFFER_LOST) {
        plat::SoundBufferRestore(buffer);
        result = plat::SoundBufferLock(buffer, offset, bytes, first, firstBytes, second,
                                       secondBytes, 0);
    }
    return result;
}

// Fills from offset 0 (tail <= 0) or the last tail bytes of a buffer of `bytes` bytes; `copy`
// writes a region and answers whether it could.
template <typename Copy>
int32_t FillBuffer(plat::SoundBuffer* buffer, uint32_t bytes, int32_t tail, Copy copy)
{
    if (!buffer)
        return plat::SOUND_ERR_INVALID_PARAM;
    uint32_t offset = 0;
    uint32_t length = bytes;
    // Example: with bytes 1000 and tail 200, the fill writes 200 bytes at offset 800. With tail 0,
    // it writes all 1000 from offset 0. A tail larger than the buffer is refused.
    if (tail > 0) {
        if (static_cast<uint32_t>(tail) > bytes)
            return plat::SOUND_ERR_INVALID_PARAM;
        offset = bytes - static_cast<uint32_t>(tail);
        length = static_cast<uint32_t>(tail);
    }
    void* first = nullptr;
    void* second = nullptr;
    uint32_t firstBytes = 0;
    uint32_t secondBytes = 0;
    const int32_t locked =
        LockForFill(buffer, offset, length, &first, &firstBytes, &second, &secondBytes);
    if (locked != plat::SOUND_OK)
        return locked;
    // A lock can wrap and yield two regions. The copy writes them in order and skips an empty
    // second one. The buffer is unlocked even when the copy fails.
    const bool copied = copy(first, firstBytes) && (secondBytes == 0 || copy(second, secondBytes));
    plat::SoundBufferUnlock(buffer, first, firstBytes, second, secondBytes);
    if (!copied)
        return plat::SOUND_ERR_GENERIC;
    // The play cursor is set to the start of what was written, and the answer is that call's
    // result.
    return plat::SoundBufferSetPosition(buffer, offset);
}

// Step 2 of PlayChannelSound: an available channel that holds the sample; -1 when none.
int32_t ReuseChannel(int32_t sampleId)
{
    for (int32_t i = g_FirstEffectChannel; i < g_SoundChannelCount; ++i) {
        SoundChannel& c = g_SoundChannels[i];
        plat::SoundBuffer* buffer = BufferOf(c);
        if (!c.available || c.sampleId != sampleId || !buffer)
            continue;
        uint32_t status = 0;
        // A channel whose buffer was lost is released and skipped. The sample is then loaded anew
        // in a later step.
        if (plat::SoundBufferGetStatus(buffer, &status) == plat::SOUND_OK &&
            (status & plat::SOUND_STATUS_BUFFER_LOST)) {
            ReleaseChannel(i);
            continue;
        }
        // The reused channel starts from the beginning at attenuation 0 (which is what the top
        // amplitude converts to) and centred, like a freshly loaded one.
        plat::SoundBufferSetPosition(buffer, 0);
        plat::SoundBufferSetVolume(buffer, 0);
        plat::SoundBufferSetFrequency(buffer, c.format.samplesPerSec);   // refused: no control
        plat::SoundBufferSetPan(buffer, 0);
        c.startTick = SoundClockMs();
        c.available = 0;
        // played is 1 for a reused channel, while a freshly loaded one gets 0.
        c.played = 1;
        c.reuseCount += 1;
        return i;
    }
    return -1;
}

// Step 3: the available channel that has waited longest (on equal times the later one).
int32_t OldestAvailableChannel()
{
    int32_t oldest = -1;
    for (int32_t i = g_FirstEffectChannel; i < g_SoundChannelCount; ++i) {
        const SoundChannel& c = g_SoundChannels[i];
        // Example: if channels 3 and 7 are both available with start tick 500, channel 7 is
        // chosen.
        if (c.available && (oldest < 0 || c.startTick <= g_SoundChannels[oldest].startTick))
            oldest = i;
    }
    return oldest;
}

} // namespace

// ---- Set-up -----------------------------------------------------------------------------------

int32_t CreateSoundChannels(int32_t count)
{
    ChannelCall call;
    // Old channels are released before the count changes. A negative count gives no channels.
    ReleaseSoundChannels();
    g_SoundChannelCount = std::clamp(count, 0, SOUND_CHANNEL_ROOM);
    g_SelectedChannel = -1;
    g_FirstEffectChannel = 0;
    plat::SoundDevice* device = SoundDeviceObject();
    // Without a device this answers 0 and no slot is reset.
    if (!device)
        return 0;
    if (!PrimarySoundBuffer() || !PrimarySoundFormat()) {
        plat::DebugOutput("DirectSound Creation failed.\n");
        return 0;
    }
    WaveFormat speech;
    // The speech buffer is mono 16-bit at SPEECH_STREAM_RATE. A failure to create it does not stop
    // the channels being made.
    MakeWaveFormat(&speech, SPEECH_STREAM_RATE, 0, 1);
    if (CreateSoundBuffer(device, &g_SpeechStream.buffer, SPEECH_STREAM_BYTES, &speech, 0, 0) !=
        plat::SOUND_OK)
        g_SpeechStream.buffer = nullptr;   // speech stays silent
    g_SpeechStream.writePosition = 0;
    g_SpeechStream.queueCount = 0;
    for (int32_t i = 0; i < g_SoundChannelCount; ++i) {
        // Each slot starts empty and available; its buffer is created only when PlayChannelSound
        // first loads a sample into it.
        g_SoundChannels[i] = SoundChannel{};
        g_SoundChannels[i].available = 1;
    }
    g_TauntPlayback = TauntPlayback{};
    ResetTauntFiles();
    return 1;
}

void ReleaseSoundChannels()
{
    ChannelCall call;
    // Channels are released before the count is zeroed, because ReleaseChannel rejects indices at
    // or above the count.
    for (int32_t i = 0; i < g_SoundChannelCount; ++i)
        ReleaseChannel(i);
    ReleaseBuffer(g_SpeechStream.buffer);
    ReleaseBuffer(g_TauntPlayback.buffer);
    g_SpeechStream = SpeechStream{};
    g_TauntPlayback = TauntPlayback{};
    g_SoundChannelCount = 0;
    g_SelectedChannel = -1;
    g_FirstEffectChannel = 0;
    g_ChannelsCreated.store(0);
}

// ---- Channel operations -----------------------------------------------------------------------

int32_t PlayChannelSound(int32_t sampleId, int32_t oneShot)
{
    ChannelCall call;
    // The sample id is checked before any channel changes. After that the order is: reuse a
    // channel holding the sample, else load into the oldest available channel, else answer -1.
    if (sampleId < 0 || sampleId >= EffectsBankCount())
        return -1;
    const int32_t reused = ReuseChannel(sampleId);
    if (reused >= 0)
        return reused;
    const int32_t channel = OldestAvailableChannel();
    if (channel < 0)
        return -1;
    // The previous buffer of the chosen channel is released and its sample id set to -1 before
    // reloading.
    ReleaseChannel(channel);
    SoundChannel& c = g_SoundChannels[channel];
    // A channel loops only when the caller allows it and the sample is listed in
    // SOUND_LOOPING_SAMPLES.
    c.loopingFlag = oneShot == 0 && IsLoopingSample(sampleId) ? 1 : 0;

    WaveFormat format;
    uint32_t bytes = 0;
    const void* data = EffectSampleData(sampleId, &format, &bytes);
    // On failure the channel stays available with no buffer.
    if (!data) {
        c.available = 1;
        c.loopingFlag = 0;
        return -1;
    }
    c.format = format;
    plat::SoundBuffer*& buffer = c.loopingFlag ? c.looping : c.oneShot;
    // The buffer is sized to the sample, and the whole sample is copied in from offset 0.
    if (CreateSoundBuffer(SoundDeviceObject(), &buffer, bytes, &c.format, 0, 0) !=
            plat::SOUND_OK ||
        FillBufferFromMemory(buffer, data, bytes, 0) != 0) {
        // Both buffers are released, since creation may have left one behind.
        ReleaseBuffer(c.looping);
        ReleaseBuffer(c.oneShot);
        c.available = 1;
        c.loopingFlag = 0;
        return -1;
    }
    plat::SoundBufferSetVolume(buffer, 0);
    plat::SoundBufferSetFrequency(buffer, format.samplesPerSec);   // refused: no control
    plat::SoundBufferSetPan(buffer, 0);
    c.sampleId = sampleId;
    c.sampleRate = format.samplesPerSec;
    c.priority = CHANNEL_PRIORITY_LOADED;
    c.available = 0;
    c.played = 0;
    c.reuseCount = 0;
    // The start tick orders OldestAvailableChannel and times StopFadedChannels.
    c.startTick = SoundClockMs();
    return channel;
}

int32_t SelectChannel(int32_t channel)
{
    ChannelCall call;
    if (channel < 0 || channel >= g_SoundChannelCount)
        return 0;
    g_SelectedChannel = channel;
    return 1;
}

int32_t FreeChannel(int32_t channel)
{
    ChannelCall call;
    if (channel < 0 || channel >= g_SoundChannelCount)
        return 0;
    if (g_SelectedChannel == channel)
        g_SelectedChannel = -1;
    // The buffer and sample id are kept, so ReuseChannel can hand the channel out again for the
    // same sample without reloading it.
    g_SoundChannels[channel].available = 1;
    return 1;
}

void ReleaseChannel(int32_t channel)
{
    ChannelCall call;
    if (channel < 0 || channel >= g_SoundChannelCount)
        return;
    SoundChannel& c = g_SoundChannels[channel];
    c.sampleId = -1;
    c.startTick = 0;
    c.available = 1;
    // Only one buffer is released: the looping one when present.
    if (c.looping)
        ReleaseBuffer(c.looping);
    else
        ReleaseBuffer(c.oneShot);
}

int32_t ChannelIsPlaying()
{
    ChannelCall call;
    plat::SoundBuffer* buffer = SelectedBuffer();
    uint32_t status = 0;
    if (!buffer || plat::SoundBufferGetStatus(buffer, &status) != plat::SOUND_OK)
        return 0;
    // A lost buffer counts as not playing.
    return SoundStatusPlaying(status) ? 1 : 0;
}

int32_t SetChannelVolume(int32_t amplitude)
{
    ChannelCall call;
    plat::SoundBuffer* buffer = SelectedBuffer();
    // An amplitude outside 0 to CHANNEL_VOLUME_MAX is refused rather than clamped.
    if (amplitude < 0 || amplitude > CHANNEL_VOLUME_MAX || !buffer)
        return 0;
    return plat::SoundBufferSetVolume(buffer, AmplitudeToAttenuation(amplitude)) ==
                   plat::SOUND_OK
               ? 1
               : 0;
}

int32_t SetChannelPan(int32_t pan)
{
    ChannelCall call;
    plat::SoundBuffer* buffer = SelectedBuffer();
    if (!buffer)
        return 0;
    // Only the low byte is used, and 64 is the centre. Example: 0 gives -g_MaxPan, 128 gives
    // +g_MaxPan, and 255 gives about 2.98 × g_MaxPan, which is then clamped to SOUND_PAN_RIGHT.
    const double value = ((pan & 0xFF) - 64) * static_cast<double>(g_MaxPan) * 0.015625;
    const int32_t attenuation = static_cast<int32_t>(std::clamp(
        std::trunc(value), static_cast<double>(plat::SOUND_PAN_LEFT),
        static_cast<double>(plat::SOUND_PAN_RIGHT)));
    return plat::SoundBufferSetPan(buffer, attenuation) == plat::SOUND_OK ? 1 : 0;
}

int32_t PlaySelectedChannel()
{
    ChannelCall call;
    plat::SoundBuffer* buffer = SelectedBuffer();
    if (!buffer)
        return 0;
    SoundChannel& c = g_SoundChannels[g_SelectedChannel];
    // Looping buffers play with the looping flag. The start tick is reset, so the fade timing and
    // the oldest-channel order count from this play.
    const uint32_t flags = c.looping ? plat::SOUND_PLAY_LOOPING : 0;
    c.startTick = SoundClockMs();
    return plat::SoundBufferPlay(buffer, flags) == plat::SOUND_OK ? 1 : 0;
}

int32_t StopSelectedChannel()
{
    ChannelCall call;
    plat::SoundBuffer* buffer = SelectedBuffer();
    if (!buffer)
        return 0;
    return plat::SoundBufferStop(buffer) == plat::SOUND_OK ? 1 : 0;
}

int32_t SetChannelPriority(int32_t channel, int32_t value)
{
    ChannelCall call;
    // The index is checked against the room, not the count, so a slot beyond the current count can
    // take a priority.
    if (channel < 0 || channel >= SOUND_CHANNEL_ROOM)
        return 0;
    g_SoundChannels[channel].priority = value;
    return 1;
}

void StopFadedChannels()
{
    ChannelCall call;
    const uint64_t now = SoundClockMs();
    for (int32_t i = 0; i < g_SoundChannelCount; ++i) {
        SoundChannel& c = g_SoundChannels[i];
        int32_t volume = 0;
        // Only in-use looping channels that started more than FADED_CHANNEL_MS ago are checked.
        // The now < startTick test keeps the unsigned difference from wrapping.
        if (!c.looping || c.available || now < c.startTick ||
            now - c.startTick <= FADED_CHANNEL_MS)
            continue;
        if (plat::SoundBufferGetVolume(c.looping, &volume) == plat::SOUND_OK &&
            volume <= FADED_CHANNEL_VOLUME)
            plat::SoundBufferStop(c.looping);
    }
}

void SoundStopLoopChannels()
{
    ChannelCall call;
    for (int32_t i = 0; i < g_SoundChannelCount; ++i) {
        const SoundChannel& c = g_SoundChannels[i];
        // Only looping buffers are stopped; one-shots play out.
        if (!c.available && c.looping)
            plat::SoundBufferStop(c.looping);
    }
}

void SoundStopAllChannels()
{
    ChannelCall call;
    for (int32_t i = 0; i < g_SoundChannelCount; ++i) {
        const SoundChannel& c = g_SoundChannels[i];
        if (!c.available && BufferOf(c))
            plat::SoundBufferStop(BufferOf(c));
    }
}

int32_t SoundBuffersReserve(int32_t n)
{
    ChannelCall call;
    if (n < 0 || n > g_SoundChannelCount)
        return 0;
    // Example: with 16 channels, n 12 gives a first effect channel of 4, and SoundBuffersReserved
    // then answers 12.
    g_FirstEffectChannel = g_SoundChannelCount - n;
    return 1;
}

int32_t SoundBuffersReserved()
{
    ChannelCall call;
    return g_SoundChannelCount - g_FirstEffectChannel;
}

uint32_t SoundTicks()
{
    ChannelCall call;
    const uint64_t now = SoundClockMs();
    // The first call answers 0 and only starts the count.
    if (!s_TicksStarted) {
        s_TicksStarted = true;
        s_TickReference = now;
        return 0;
    }
    const uint64_t elapsed = now - s_TickReference;
    if (elapsed < SOUND_TICK_MS)
        return 0;
    // Example: with an elapsed time of 2.5 ticks, this answers 2 and moves the reference on by 2
    // ticks. The half tick is kept for the next call, so no time is lost.
    const uint64_t ticks = elapsed / SOUND_TICK_MS;
    s_TickReference += ticks * SOUND_TICK_MS;
    return static_cast<uint32_t>(ticks);
}

void SoundTicksReset()
{
    ChannelCall call;
    s_TicksStarted = false;
    s_TickReference = 0;
}

bool SoundStatusPlaying(uint32_t status)
{
    // A buffer counts as playing when it is playing or looping and its buffer has not been lost.
    return (status & (plat::SOUND_STATUS_PLAYING | plat::SOUND_STATUS_LOOPING)) != 0 &&
           (status & plat::SOUND_STATUS_BUFFER_LOST) == 0;
}

// ---- Conversions ------------------------------------------------------------------------------

int32_t AmplitudeToAttenuation(int32_t amplitude)
{
    const double a = std::clamp(amplitude, 0, CHANNEL_VOLUME_MAX);
    // Example: the top amplitude gives 0 (no attenuation), 0 gives -5000, and one eighth of the
    // top gives -2498 (0.5003 × 5000 - 5000, truncated toward zero).
    return static_cast<int32_t>(std::pow(a / CHANNEL_VOLUME_MAX, 0.333) * 5000.0 - 5000.0);
}

int32_t VolumeByteToAttenuation(int32_t volume)
{
    // The byte is scaled to 0 to 16000, so 255 gives 16000. It then goes through int16 and is held
    // at 0 or above before the same curve.
    const int16_t s = static_cast<int16_t>(static_cast<int32_t>(volume / 255.0 * 16000.0));
    const double a = std::max<double>(s, 0.0);
    return static_cast<int32_t>(std::pow(a / CHANNEL_VOLUME_MAX, 0.333) * 5000.0 - 5000.0);
}

int32_t SfxVolumeAttenuation()
{
    // Example: step 0 gives byte 128 and step 15 gives 248.
    return VolumeByteToAttenuation(g_AudioHooks.effectsVolumeStep() * 8 + 128);
}

// ---- Buffers ----------------------------------------------------------------------------------

int32_t CreateSoundBuffer(plat::SoundDevice* device, plat::SoundBuffer** out, uint32_t bytes,
                          const WaveFormat* format, int32_t primary, uint32_t extraFlags)
{
    if (!device || !out || !format)
        return plat::SOUND_ERR_INVALID_PARAM;
    plat::SoundBufferDesc desc;
    // A primary buffer is created with only the primary flag, and its format is set afterwards.
    // The answer is the set-format result.
    if (primary) {
        desc.flags = plat::SOUND_BUFFER_PRIMARY;
        const int32_t result = plat::SoundCreateBuffer(device, desc, out);
        if (result != plat::SOUND_OK)
            return result;
        return plat::SoundBufferSetFormat(*out, *format);
    }
    // The pan and volume controls are what SetChannelPan and SetChannelVolume act on.
    desc.flags = extraFlags | plat::SOUND_BUFFER_CTRL_PAN | plat::SOUND_BUFFER_CTRL_VOLUME |
                 plat::SOUND_BUFFER_GET_CURRENT_POSITION2;
    // Buffers are mixed in software unless the hardware-mixing switch is set.
    if (g_CommandLine.hardwareMixing == 0)
        desc.flags |= plat::SOUND_BUFFER_LOC_SOFTWARE;
    desc.bytes = bytes;
    desc.format = format;
    return plat::SoundCreateBuffer(device, desc, out);
}

int32_t FillBufferFromMemory(plat::SoundBuffer* buffer, const void* data, uint32_t bytes,
                             int32_t tail)
{
    if (!data)
        return plat::SOUND_ERR_INVALID_PARAM;
    const uint8_t* from = static_cast<const uint8_t*>(data);
    // from advances across both regions, so the second continues where the first stopped. With a
    // tail, the data's first byte lands at offset bytes - tail.
    return FillBuffer(buffer, bytes, tail, [&from](void* to, uint32_t n) {
        std::memcpy(to, from, n);
        from += n;
        return true;
    });
}

int32_t FillBufferFromFile(plat::SoundBuffer* buffer, std::FILE* file, uint32_t bytes,
                           int32_t tail)
{
    if (!file)
        return plat::SOUND_ERR_INVALID_PARAM;
    return FillBuffer(buffer, bytes, tail, [file](void* to, uint32_t n) {
        // A short read fails the fill with SOUND_ERR_GENERIC after the unlock. The file is left
        // after whatever was read.
        return std::fread(to, 1, n, file) == n;
    });
}

int32_t SetPrimaryFormat(int32_t stereo, uint32_t rate, int32_t sixteenBits)
{
    ChannelCall call;
    WaveFormat* format = PrimarySoundFormat();
    plat::SoundBuffer* primary = PrimarySoundBuffer();
    if (!SoundDeviceObject() || !format || !primary)
        return 0;
    // The shared format is rewritten even if the device refuses it. The stereo switch is recorded
    // only on success, and the answer is 1 either way once a device exists.
    MakeWaveFormat(format, rate, stereo, sixteenBits);
    if (plat::SoundBufferSetFormat(primary, *format) == plat::SOUND_OK)
        g_CommandLine.stereo = stereo != 0 ? 1 : 0;
    return 1;
}

// ---- Bridge -----------------------------------------------------------------------------------

int32_t AudioBridgeCreate(int32_t /*player*/, const AudioBridgeConfig* config)
{
    // A null config uses SOUND_ENGINE_CHANNELS.
    const int32_t channels = config ? config->channels : SOUND_ENGINE_CHANNELS;
    const int32_t created = CreateSoundChannels(channels);
    g_ChannelsCreated.store(created);
    return created;
}

int32_t AudioBridgeAllocate(int32_t sampleId)
{
    // With sound off no channel is taken, and the answer is -1, as for a failed allocation.
    // oneShot 0 lets listed samples loop.
    return g_SoundOn.load() != 0 ? PlayChannelSound(sampleId, 0) : -1;
}

int32_t AudioBridgeFree(int32_t channel) { return FreeChannel(channel); }
int32_t AudioBridgeSelect(int32_t channel) { return SelectChannel(channel); }
int32_t AudioBridgeIsPlaying() { return ChannelIsPlaying(); }
int32_t AudioBridgePlay() { return PlaySelectedChannel(); }
int32_t AudioBridgeStop() { return StopSelectedChannel(); }
int32_t AudioBridgeSetVolume(int32_t amplitude) { return SetChannelVolume(amplitude); }
int32_t AudioBridgeSetPan(int32_t pan) { return SetChannelPan(pan); }
// The pitch and mix values are ignored; the answer only says whether sound is available.
int32_t AudioBridgeSetPitch(float /*ratio*/) { return SoundAvailable(); }
int32_t AudioBridgeSetEffectMix(int32_t /*mix*/) { return SoundAvailable(); }
int32_t AudioBridgeSetPriority(int32_t channel, int32_t value)
{
    return SetChannelPriority(channel, value);
}
