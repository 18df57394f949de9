// sound.cpp -- the software sound device: buffers, their controls and the mix into the sink.
#include "platform/sound/sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/sound/sink.h"

namespace plat {

namespace {

// New devices start stereo 16-bit at this rate until the primary buffer's format is set.
constexpr uint32_t DEFAULT_OUTPUT_RATE = 22050;
// These bounds apply both to buffer formats checked by ValidPcm and to SoundBufferSetFrequency.
constexpr uint32_t MIN_RATE = 100;
constexpr uint32_t MAX_RATE = 200000;
// accum and out hold this many frames, so a longer span is mixed in several chunks.
constexpr uint32_t MIX_CHUNK_FRAMES = 1024;
constexpr int32_t GAIN_ONE = 65536;   // gains are 16.16 fixed point
constexpr int32_t GAIN_HALF = 32768;
// Worked bound: the largest sample difference, 65535, times the largest weight, 32767, is
// 2147385345, which still fits in int32.
constexpr int32_t FRAC_BITS = 15;     // interpolation weight: 15 bits keep products in int32

// ---- Host settings ----------------------------------------------------------------------------
std::mutex g_SettingsLock;
// SoundCreateDevice reads the kind and path once, so changing them affects only devices created
// later.
SoundSinkKind g_OutputKind = SoundSinkKind::Null;
std::string g_WavPath;
SoundFaults g_Faults;
// Buffer serials in release order. A 0 entry marks a device release.
std::vector<uint32_t> g_ReleaseLog;
// A null clock falls back to TickMs in ClockNow.
std::atomic<CounterSource> g_Clock{nullptr};
// Serials start at 1, so 0 never names a buffer. SoundBufferSerial returns 0 for null.
std::atomic<uint32_t> g_NextSerial{1};
// Live buffers across all devices, primaries included.
std::atomic<int32_t> g_BufferCount{0};

uint64_t ClockNow()
{
    CounterSource clock = g_Clock.load();
    return clock ? clock() : TickMs();
}

void LogRelease(uint32_t serial)
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_ReleaseLog.push_back(serial);
}

// Takes one failure off a fault counter; true when the call is to fail.
bool TakeFault(int32_t SoundFaults::*counter)
{
    // With a counter of 2, the next two calls fail and later ones succeed.
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    if (g_Faults.*counter <= 0)
        return false;
    g_Faults.*counter -= 1;
    return true;
}

// Converts hundredths of a dB to a 16.16 gain; zero or more is unity. For example, -600 gives
// 10^-0.3 × 65536 ≈ 32846.
int32_t GainOf(int32_t hundredthsDb)
{
    if (hundredthsDb >= 0)
        return GAIN_ONE;
    return static_cast<int32_t>(std::lround(std::pow(10.0, hundredthsDb / 2000.0) * GAIN_ONE));
}

bool ValidPcm(const WaveFormat& f)
{
    // blockAlign must match the rest of the format, for example 2 channels × 16 bits / 8 = 4.
    return f.formatTag == 1 && (f.channels == 1 || f.channels == 2) &&
           (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= MIN_RATE &&
           f.samplesPerSec <= MAX_RATE && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

} // namespace

struct SoundBuffer {
    SoundDevice* device = nullptr;
    uint32_t serial = 0;
    uint32_t flags = 0;
    bool primary = false;
    WaveFormat format;
    std::vector<uint8_t> data;
    uint32_t frames = 0;          // data bytes / block align
    // The high word is the frame index and the low word the fraction. For example, 0x1'8000'0000
    // lies halfway between frames 1 and 2.
    uint64_t position = 0;        // play position in frames, 32.32 fixed point
    // This is the buffer's playback rate; MixFrames derives its step from this against the output
    // rate.
    uint32_t frequency = 0;       // the rate the buffer plays at
    // Volume and pan are in hundredths of a dB. UpdateGains turns them into the gains below.
    int32_t volume = 0;
    int32_t pan = 0;
    int32_t gainLeft = GAIN_ONE;  // volume and pan on a stereo output
    int32_t gainRight = GAIN_ONE;
    int32_t gainMono = GAIN_ONE;  // volume alone on a mono output
    bool playing = false;
    bool looping = false;
    // Set by SoundLoseBuffer. A lost buffer is not mixed, and Lock and Play refuse it until
    // SoundBufferRestore.
    bool lost = false;
};

struct SoundDevice {
    // Guards every field here and the state of every buffer in the list.
    std::mutex lock;
    Window* window = nullptr;
    int32_t level = 0;
    WaveFormat output;
    // The primary holds no data and is never mixed. Its format mirrors the output format.
    SoundBuffer* primary = nullptr;
    std::vector<SoundBuffer*> buffers;   // every buffer, the primary included
    uint64_t lastMs = 0;                 // clock at the last mix
    uint64_t carry = 0;                  // frame x ms units short of a whole frame
    std::unique_ptr<SoundSink> sink;
    // Each chunk calls these after the buffers, adding into the same accumulator.
    std::vector<std::pair<SoundSourceRoutine, void*>> sources;
    std::vector<int32_t> accum;
    std::vector<int16_t> out;
};

namespace {

void UpdateGains(SoundBuffer& b)
{
    const int32_t volume = GainOf(b.volume);
    // A positive pan attenuates the left side and a negative pan the right, by that many
    // hundredths of a dB.
    const int32_t left = b.pan > 0 ? GainOf(-b.pan) : GAIN_ONE;
    const int32_t right = b.pan < 0 ? GainOf(b.pan) : GAIN_ONE;
    b.gainMono = volume;
    // For example, volume -600 with pan 600 gives left 32846×32846/65536 = 16462 and right 32846.
    b.gainLeft = static_cast<int32_t>(static_cast<int64_t>(volume) * left / GAIN_ONE);
    b.gainRight = static_cast<int32_t>(static_cast<int64_t>(volume) * right / GAIN_ONE);
}

// ---- Mixing -------------------------------------------------------------------------------------

template <int Bits>
inline int32_t SampleAt(const uint8_t* data, uint32_t index)
{
    if constexpr (Bits == 8) {
        // Unsigned 8-bit centred on 128 is scaled to the 16-bit range: 0 becomes -32768 and 255
        // becomes 32512.
        return (static_cast<int32_t>(data[index]) - 128) << 8;
    } else {
        int16_t v;
        // Copying avoids an unaligned read and keeps host byte order.
        std::memcpy(&v, data + static_cast<size_t>(index) * 2, 2);
        return v;
    }
}

// What one buffer's frames are mixed with, held in locals so that writes to the accumulator
// cannot be taken for writes to the buffer's gains.
struct MixInput {
    const uint8_t* data;
    int32_t gainLeft;
    int32_t gainRight;
    int32_t gainMono;
};

// One output frame from source frame i and its successor j, weighted by frac (15 bits).
template <int Bits, int SrcCh, int OutCh>
inline void MixFrame(const MixInput& in, int32_t* acc, uint32_t i, uint32_t j, int32_t frac)
{
    const uint8_t* d = in.data;
    int32_t left;
    int32_t right;
    if constexpr (SrcCh == 1) {
        const int32_t a = SampleAt<Bits>(d, i);
        // Linear interpolation: frac 16384 (half) between 100 and 200 gives 150.
        left = right = a + (((SampleAt<Bits>(d, j) - a) * frac) >> FRAC_BITS);
    } else {
        const int32_t al = SampleAt<Bits>(d, i * 2);
        const int32_t ar = SampleAt<Bits>(d, i * 2 + 1);
        left = al + (((SampleAt<Bits>(d, j * 2) - al) * frac) >> FRAC_BITS);
        right = ar + (((SampleAt<Bits>(d, j * 2 + 1) - ar) * frac) >> FRAC_BITS);
    }
    // Rounded to the nearest: a gain of a few units leaves no -1 behind on negative samples.
    if constexpr (OutCh == 2) {
        // For example, a sample of -1 at gain 3 gives (-3 + 32768) >> 16 = 0.
        acc[0] += (left * in.gainLeft + GAIN_HALF) >> 16;
        acc[1] += (right * in.gainRight + GAIN_HALF) >> 16;
    } else {
        // Mono output averages the two sides before applying the volume-only gain.
        acc[0] += (((left + right) >> 1) * in.gainMono + GAIN_HALF) >> 16;
    }
}

// Mixes up to `frames` output frames of the buffer into acc, advancing its position by step
// (source frames per output frame, 32.32); a one-shot stops at its end, a loop wraps.
template <int Bits, int SrcCh, int OutCh>
void MixBuffer(SoundBuffer& b, int32_t* acc, uint32_t frames, uint64_t step)
{
    const MixInput in{b.data.data(), b.gainLeft, b.gainRight, b.gainMono};
    const uint32_t n = b.frames;
    const uint64_t end = static_cast<uint64_t>(n) << 32;
    uint64_t pos = b.position;
    uint32_t done = 0;
    while (done < frames) {
        // At the end, a one-shot stops and a loop wraps by the overshoot, keeping its fractional
        // phase.
        if (pos >= end) {
            if (!b.looping) {
                b.playing = false;
                // Rewinding means a later Play of a one-shot starts from the beginning.
                pos = 0;
                break;
            }
            pos %= end;
        }
        // For a one-frame buffer this is 0, so every frame takes the single-frame path below.
        const uint64_t lastStart = static_cast<uint64_t>(n - 1) << 32;
        if (pos < lastStart) {
            // Every frame of this run has its successor inside the buffer.
            uint64_t run = (lastStart - pos + step - 1) / step;
            run = std::min<uint64_t>(run, frames - done);
            int32_t* a = acc + static_cast<size_t>(done) * OutCh;
            for (uint64_t k = 0; k < run; ++k) {
                const uint32_t i = static_cast<uint32_t>(pos >> 32);
                // The top 15 bits of the 32-bit fraction become the interpolation weight.
                const int32_t frac = static_cast<int32_t>((pos >> (32 - FRAC_BITS)) &
                                                          ((1u << FRAC_BITS) - 1));
                MixFrame<Bits, SrcCh, OutCh>(in, a, i, i + 1, frac);
                a += OutCh;
                pos += step;
            }
            done += static_cast<uint32_t>(run);
            continue;
        }
        // The last frame leans on the first one of a loop, or on itself.
        const int32_t frac =
            static_cast<int32_t>((pos >> (32 - FRAC_BITS)) & ((1u << FRAC_BITS) - 1));
        // A one-shot's last frame interpolates toward itself, so it holds its value.
        MixFrame<Bits, SrcCh, OutCh>(in, acc + static_cast<size_t>(done) * OutCh, n - 1,
                                     b.looping ? 0 : n - 1, frac);
        pos += step;
        ++done;
    }
    b.position = pos;
}

using MixRoutine = void (*)(SoundBuffer&, int32_t*, uint32_t, uint64_t);

// Picks the instantiation matching the buffer's sample width and channel count for the given
// output channel count.
template <int OutCh>
MixRoutine RoutineFor(const WaveFormat& f)
{
    if (f.bitsPerSample == 8)
        return f.channels == 1 ? MixBuffer<8, 1, OutCh> : MixBuffer<8, 2, OutCh>;
    return f.channels == 1 ? MixBuffer<16, 1, OutCh> : MixBuffer<16, 2, OutCh>;
}

void MixFrames(SoundDevice& d, uint64_t frames)
{
    const uint32_t channels = d.output.channels == 1 ? 1 : 2;
    const uint32_t rate = d.output.samplesPerSec;
    d.accum.resize(MIX_CHUNK_FRAMES * channels);
    d.out.resize(MIX_CHUNK_FRAMES * channels);
    while (frames > 0) {
        const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(frames, MIX_CHUNK_FRAMES));
        const size_t samples = static_cast<size_t>(chunk) * channels;
        // Only the part used by this chunk is cleared, since the last chunk can be shorter.
        std::fill(d.accum.begin(), d.accum.begin() + static_cast<std::ptrdiff_t>(samples), 0);
        for (SoundBuffer* b : d.buffers) {
            // Stopped, lost, primary and empty buffers add nothing to the mix.
            if (!b->playing || b->lost || b->primary || b->frames == 0)
                continue;
            // Source frames per output frame, in 32.32. For example, 11025 into 22050 gives
            // 0x80000000, half a frame.
            const uint64_t step = (static_cast<uint64_t>(b->frequency) << 32) / rate;
            const MixRoutine mix =
                channels == 2 ? RoutineFor<2>(b->format) : RoutineFor<1>(b->format);
            mix(*b, d.accum.data(), chunk, step);
        }
        for (const auto& [routine, context] : d.sources)
            routine(context, d.accum.data(), chunk, channels, rate);
        for (size_t i = 0; i < samples; ++i)
            d.out[i] = static_cast<int16_t>(std::clamp(d.accum[i], -32768, 32767));
        d.sink->Write(d.out.data(), chunk);
        frames -= chunk;
    }
}

// Mixes from the last mix up to the clock; the device's lock is held.
void MixToNow(SoundDevice& d)
{
    const uint64_t now = ClockNow();
    // If the clock has not advanced or went back, nothing is mixed and lastMs is kept.
    if (now <= d.lastMs)
        return;
    // Example at 22050 Hz: 15 ms gives 330750, so 330 frames with 750 carried. The next 15 ms
    // gives 331500, so 331 frames with 500 carried.
    const uint64_t due = (now - d.lastMs) * d.output.samplesPerSec + d.carry;
    d.lastMs = now;
    d.carry = due % 1000;
    MixFrames(d, due / 1000);
}

// Locks the device of a buffer and mixes up to now; the caller acts while it is held.
class DeviceCall {
public:
    // Mixing up to now first means each change applies from the present. Sound already due plays
    // under the old settings.
    explicit DeviceCall(SoundBuffer* b) : m_Hold(b->device->lock) { MixToNow(*b->device); }

private:
    std::lock_guard<std::mutex> m_Hold;
};

void FreeBuffer(SoundDevice& d, SoundBuffer* b)
{
    // Called with the device lock held. Removing a pointer that is not in the list leaves the list
    // unchanged.
    d.buffers.erase(std::remove(d.buffers.begin(), d.buffers.end(), b), d.buffers.end());
    if (d.primary == b)
        d.primary = nullptr;
    LogRelease(b->serial);
    g_BufferCount.fetch_sub(1);
    delete b;
}

bool InRegion(const SoundBuffer& b, const void* p, uint32_t bytes)
{
    // A null pointer passes only with zero bytes. Otherwise the whole range must lie in the data,
    // and a zero-byte range at its end passes.
    if (!p)
        return bytes == 0;
    const uint8_t* at = static_cast<const uint8_t*>(p);
    const uint8_t* begin = b.data.data();
    return at >= begin && at <= begin + b.data.size() &&
           bytes <= static_cast<size_t>(begin + b.data.size() - at);
}

} // namespace

// ---- Device -------------------------------------------------------------------------------------

int32_t SoundCreateDevice(SoundDevice** out)
{
    if (!out)
        return SOUND_ERR_INVALID_PARAM;
    *out = nullptr;
    SoundSinkKind kind;
    std::string path;
    {
        std::lock_guard<std::mutex> hold(g_SettingsLock);
        // Unlike the counted faults, this flag is read and not consumed.
        if (g_Faults.failCreate)
            return SOUND_ERR_NO_DRIVER;
        kind = g_OutputKind;
        path = g_WavPath;
    }
    auto device = std::make_unique<SoundDevice>();
    device->output.formatTag = 1;
    device->output.channels = 2;
    device->output.samplesPerSec = DEFAULT_OUTPUT_RATE;
    device->output.bitsPerSample = 16;
    device->output.blockAlign = 4;
    device->output.avgBytesPerSec = DEFAULT_OUTPUT_RATE * 4;
    // The sink starts in the default format. A later primary SetFormat passes on any change.
    device->sink = MakeSoundSink(kind, path, device->output);
    // The first mix counts time from creation.
    device->lastMs = ClockNow();
    *out = device.release();
    return SOUND_OK;
}

int32_t SoundSetCooperativeLevel(SoundDevice* device, Window* window, int32_t level)
{
    if (!device)
        return SOUND_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> hold(device->lock);
    MixToNow(*device);
    {
        std::lock_guard<std::mutex> settings(g_SettingsLock);
        if (g_Faults.failCooperativeLevel)
            return SOUND_ERR_GENERIC;
    }
    if (level < SOUND_LEVEL_NORMAL || level > SOUND_LEVEL_EXCLUSIVE)
        return SOUND_ERR_INVALID_PARAM;
    device->window = window;
    device->level = level;
    return SOUND_OK;
}

int32_t SoundCooperativeLevel(const SoundDevice* device)
{
    return device ? device->level : 0;
}

int32_t SoundCreateBuffer(SoundDevice* device, const SoundBufferDesc& desc, SoundBuffer** out)
{
    if (!device || !out)
        return SOUND_ERR_INVALID_PARAM;
    *out = nullptr;
    std::lock_guard<std::mutex> hold(device->lock);
    MixToNow(*device);
    const bool primary = (desc.flags & SOUND_BUFFER_PRIMARY) != 0;
    if (primary) {
        // A primary takes no size and no format, and each device has at most one.
        if (desc.bytes != 0 || desc.format || device->primary)
            return SOUND_ERR_INVALID_PARAM;
    } else if (!desc.format || !ValidPcm(*desc.format) || desc.bytes < SOUND_BUFFER_MIN_BYTES ||
               desc.bytes > SOUND_BUFFER_MAX_BYTES) {
        return SOUND_ERR_INVALID_PARAM;
    }
    // The fault is taken only after validation, so bad arguments still report
    // SOUND_ERR_INVALID_PARAM.
    if (TakeFault(&SoundFaults::failBufferCreates))
        return SOUND_ERR_GENERIC;

    auto b = std::make_unique<SoundBuffer>();
    b->device = device;
    b->serial = g_NextSerial.fetch_add(1);
    b->flags = desc.flags;
    b->primary = primary;
    if (primary) {
        b->format = device->output;
    } else {
        b->format = *desc.format;
        b->format.avgBytesPerSec = b->format.samplesPerSec * b->format.blockAlign;
        b->format.extraSize = 0;
        // Filled with silence: 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
        b->data.assign(desc.bytes, b->format.bitsPerSample == 8 ? 0x80 : 0);
        // Rounds down. For example, 1001 bytes at blockAlign 4 give 250 frames, and the last byte
        // is never played.
        b->frames = desc.bytes / b->format.blockAlign;
    }
    // Equal to the output rate, this gives a step of exactly one source frame per output frame.
    b->frequency = b->format.samplesPerSec;
    device->buffers.push_back(b.get());
    if (primary)
        device->primary = b.get();
    g_BufferCount.fetch_add(1);
    *out = b.release();
    return SOUND_OK;
}

void SoundReleaseDevice(SoundDevice* device)
{
    if (!device)
        return;
    {
        std::lock_guard<std::mutex> hold(device->lock);
        MixToNow(*device);
        while (!device->buffers.empty())
            FreeBuffer(*device, device->buffers.back());
        // The sink is finished after the last mix and under the lock, so no write can follow.
        device->sink->Finish();
    }
    LogRelease(0);
    delete device;
}

WaveFormat SoundOutputFormat(const SoundDevice* device)
{
    if (!device)
        return {};
    // Locking needs a mutable mutex; only the lock is touched through the cast.
    std::lock_guard<std::mutex> hold(const_cast<SoundDevice*>(device)->lock);
    return device->output;
}

void SoundMixToClock(SoundDevice* device)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> hold(device->lock);
    MixToNow(*device);
}

void SoundAddSource(SoundDevice* device, SoundSourceRoutine routine, void* context)
{
    if (!device || !routine)
        return;
    std::lock_guard<std::mutex> hold(device->lock);
    MixToNow(*device);
    device->sources.emplace_back(routine, context);
}

void SoundRemoveSource(SoundDevice* device, SoundSourceRoutine routine, void* context)
{
    if (!device)
        return;
    std::lock_guard<std::mutex> hold(device->lock);
    MixToNow(*device);
    auto& sources = device->sources;
    sources.erase(std::remove(sources.begin(), sources.end(), std::make_pair(routine, context)),
                  sources.end());
}

uint64_t SoundClockNow() { return ClockNow(); }

// ---- Buffers ------------------------------------------------------------------------------------

int32_t SoundBufferRelease(SoundBuffer* buffer)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    // The buffer must still belong to a live device; its lock is taken before the buffer is freed.
    SoundDevice& d = *buffer->device;
    std::lock_guard<std::mutex> hold(d.lock);
    MixToNow(d);
    FreeBuffer(d, buffer);
    return SOUND_OK;
}

int32_t SoundBufferSetFormat(SoundBuffer* buffer, const WaveFormat& format)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!buffer->primary)
        return SOUND_ERR_INVALID_CALL;
    if (!ValidPcm(format))
        return SOUND_ERR_INVALID_PARAM;
    SoundDevice& d = *buffer->device;
    d.output = format;
    d.output.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    d.output.extraSize = 0;
    // carry was counted in the old rate's units, so it is dropped. The sound due at the old rate
    // was mixed by DeviceCall just above.
    d.carry = 0;
    buffer->format = d.output;
    d.sink->SetFormat(d.output);
    return SOUND_OK;
}

int32_t SoundBufferGetFormat(SoundBuffer* buffer, WaveFormat* format)
{
    if (!buffer || !format)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    *format = buffer->format;
    return SOUND_OK;
}

int32_t SoundBufferLock(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** first,
                        uint32_t* firstBytes, void** second, uint32_t* secondBytes,
                        uint32_t flags)
{
    if (!buffer || !first || !firstBytes)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (buffer->primary)
        return SOUND_ERR_INVALID_CALL;
    if (buffer->lost)
        return SOUND_ERR_BUFFER_LOST;
    const uint32_t size = static_cast<uint32_t>(buffer->data.size());
    if (flags & SOUND_LOCK_ENTIRE_BUFFER) {
        offset = 0;
        bytes = size;
    }
    // Wrapping is allowed but never more than the buffer. An offset at or past the end, or zero
    // bytes, is refused.
    if (offset >= size || bytes == 0 || bytes > size)
        return SOUND_ERR_INVALID_PARAM;
    if (TakeFault(&SoundFaults::failLocks))
        return SOUND_ERR_GENERIC;
    // For example, size 1000, offset 800 and 500 bytes give 200 bytes at 800 plus 300 from the
    // start.
    const uint32_t head = std::min(bytes, size - offset);
    *first = buffer->data.data() + offset;
    *firstBytes = head;
    if (second)
        *second = head < bytes ? buffer->data.data() : nullptr;
    if (secondBytes)
        *secondBytes = bytes - head;
    return SOUND_OK;
}

int32_t SoundBufferUnlock(SoundBuffer* buffer, void* first, uint32_t firstBytes, void* second,
                          uint32_t secondBytes)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    // Writes go straight into the buffer's data, so unlocking only checks that the pointers came
    // from this buffer.
    if (!InRegion(*buffer, first, firstBytes) || !InRegion(*buffer, second, secondBytes))
        return SOUND_ERR_INVALID_PARAM;
    return SOUND_OK;
}

int32_t SoundBufferGetPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    // The play and write cursors are the same byte offset: the whole frame index times blockAlign.
    const uint32_t at = static_cast<uint32_t>(buffer->position >> 32) * buffer->format.blockAlign;
    if (play)
        *play = at;
    if (write)
        *write = at;
    return SOUND_OK;
}

int32_t SoundBufferSetPosition(SoundBuffer* buffer, uint32_t play)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (buffer->primary)
        return SOUND_ERR_INVALID_CALL;
    if (play >= buffer->data.size())
        return SOUND_ERR_INVALID_PARAM;
    // Rounds down to a frame start and clears the fraction. For example, 7 at blockAlign 4 gives
    // frame 1.
    buffer->position = static_cast<uint64_t>(play / buffer->format.blockAlign) << 32;
    return SOUND_OK;
}

int32_t SoundBufferPlay(SoundBuffer* buffer, uint32_t flags)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (buffer->lost)
        return SOUND_ERR_BUFFER_LOST;
    buffer->playing = true;
    // Playing an already playing buffer keeps its position and only updates looping.
    buffer->looping = (flags & SOUND_PLAY_LOOPING) != 0;
    return SOUND_OK;
}

int32_t SoundBufferStop(SoundBuffer* buffer)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    buffer->playing = false;
    return SOUND_OK;
}

int32_t SoundBufferGetStatus(SoundBuffer* buffer, uint32_t* status)
{
    if (!buffer || !status)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (buffer->lost) {
        *status = SOUND_STATUS_BUFFER_LOST;
        return SOUND_OK;
    }
    *status = 0;
    if (buffer->playing) {
        *status |= SOUND_STATUS_PLAYING;
        if (buffer->looping)
            *status |= SOUND_STATUS_LOOPING;
    }
    return SOUND_OK;
}

int32_t SoundBufferSetVolume(SoundBuffer* buffer, int32_t volume)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    // Each control is available only when its flag was given at creation.
    if (!(buffer->flags & SOUND_BUFFER_CTRL_VOLUME))
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    if (volume < SOUND_VOLUME_MIN || volume > SOUND_VOLUME_MAX)
        return SOUND_ERR_INVALID_PARAM;
    buffer->volume = volume;
    UpdateGains(*buffer);
    return SOUND_OK;
}

int32_t SoundBufferGetVolume(SoundBuffer* buffer, int32_t* volume)
{
    if (!buffer || !volume)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!(buffer->flags & SOUND_BUFFER_CTRL_VOLUME))
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    *volume = buffer->volume;
    return SOUND_OK;
}

int32_t SoundBufferSetPan(SoundBuffer* buffer, int32_t pan)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!(buffer->flags & SOUND_BUFFER_CTRL_PAN))
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    if (pan < SOUND_PAN_LEFT || pan > SOUND_PAN_RIGHT)
        return SOUND_ERR_INVALID_PARAM;
    buffer->pan = pan;
    UpdateGains(*buffer);
    return SOUND_OK;
}

int32_t SoundBufferGetPan(SoundBuffer* buffer, int32_t* pan)
{
    if (!buffer || !pan)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!(buffer->flags & SOUND_BUFFER_CTRL_PAN))
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    *pan = buffer->pan;
    return SOUND_OK;
}

int32_t SoundBufferSetFrequency(SoundBuffer* buffer, uint32_t frequency)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!(buffer->flags & SOUND_BUFFER_CTRL_FREQUENCY) || buffer->primary)
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    // 0 restores the buffer's own format rate.
    if (frequency == 0)
        frequency = buffer->format.samplesPerSec;
    if (frequency < MIN_RATE || frequency > MAX_RATE)
        return SOUND_ERR_INVALID_PARAM;
    buffer->frequency = frequency;
    return SOUND_OK;
}

int32_t SoundBufferGetFrequency(SoundBuffer* buffer, uint32_t* frequency)
{
    if (!buffer || !frequency)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (!(buffer->flags & SOUND_BUFFER_CTRL_FREQUENCY) || buffer->primary)
        return SOUND_ERR_CONTROL_UNAVAILABLE;
    *frequency = buffer->frequency;
    return SOUND_OK;
}

int32_t SoundBufferRestore(SoundBuffer* buffer)
{
    if (!buffer)
        return SOUND_ERR_INVALID_PARAM;
    DeviceCall call(buffer);
    if (buffer->lost) {
        buffer->lost = false;
        // Restoring silences the data and rewinds. playing stays false, as SoundLoseBuffer left
        // it.
        std::fill(buffer->data.begin(), buffer->data.end(),
                  buffer->format.bitsPerSample == 8 ? 0x80 : 0);
        buffer->position = 0;
    }
    return SOUND_OK;
}

// ---- Host settings and test hooks ---------------------------------------------------------------

void SoundSetOutput(SoundSinkKind kind, std::string_view wavPath)
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_OutputKind = kind;
    g_WavPath.assign(wavPath);
}

void SoundSetClock(CounterSource msClock)
{
    // Atomic, so ClockNow reads it without the settings lock.
    g_Clock.store(msClock);
}

void SoundSetFaults(const SoundFaults& faults)
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    // All counters are replaced together, and failCreate stays set until replaced.
    g_Faults = faults;
}

void SoundLoseBuffer(SoundBuffer* buffer)
{
    if (!buffer)
        return;
    DeviceCall call(buffer);
    // A primary is never marked lost.
    if (buffer->primary)
        return;
    buffer->lost = true;
    buffer->playing = false;
}

uint32_t SoundBufferSerial(const SoundBuffer* buffer)
{
    return buffer ? buffer->serial : 0;
}

std::vector<uint32_t> SoundReleaseLog()
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    return g_ReleaseLog;
}

void SoundReleaseLogClear()
{
    std::lock_guard<std::mutex> hold(g_SettingsLock);
    g_ReleaseLog.clear();
}

int32_t SoundBufferCount()
{
    return g_BufferCount.load();
}

} // namespace plat
