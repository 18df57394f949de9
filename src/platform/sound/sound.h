// sound.h -- the host's sound device as the game expects it: a device, a primary buffer that sets
// the output format, and secondary buffers mixed in software into an output sink (nothing, a
// memory record for tests, or a 16-bit PCM WAV file). Never the host's own audio.
//
// There is no mixing thread: every call on a device or one of its buffers first mixes up to the
// device's clock (whole sample frames, the rest carried to the next call) under the device's
// mutex, and releasing the device mixes up to its clock once more.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel.h"

namespace plat {

struct Window;
struct SoundDevice;
struct SoundBuffer;

// A PCM format as buffers take it (the host's 18-byte record: tag, channels, rate, average bytes
// per second, block align, bits per sample, extra size).
struct WaveFormat {
    uint16_t formatTag = 0;         // 1: PCM
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;         // always 0 here
};

// ---- Results ----------------------------------------------------------------------------
inline constexpr int32_t SOUND_OK = 0;
inline constexpr int32_t SOUND_ERR_GENERIC = -1;              // a failure with no better name
inline constexpr int32_t SOUND_ERR_INVALID_PARAM = -2;
inline constexpr int32_t SOUND_ERR_BUFFER_LOST = -3;          // restore it, then fill it again
inline constexpr int32_t SOUND_ERR_CONTROL_UNAVAILABLE = -4;  // the buffer was made without it
inline constexpr int32_t SOUND_ERR_NO_DRIVER = -5;            // no device could be created
inline constexpr int32_t SOUND_ERR_INVALID_CALL = -6;         // not for this kind of buffer

// ---- Buffer description -----------------------------------------------------------------
inline constexpr uint32_t SOUND_BUFFER_PRIMARY = 0x1;       // the output: no size, no format
inline constexpr uint32_t SOUND_BUFFER_STATIC = 0x2;
inline constexpr uint32_t SOUND_BUFFER_LOC_SOFTWARE = 0x8;
inline constexpr uint32_t SOUND_BUFFER_CTRL_FREQUENCY = 0x20;
inline constexpr uint32_t SOUND_BUFFER_CTRL_PAN = 0x40;
inline constexpr uint32_t SOUND_BUFFER_CTRL_VOLUME = 0x80;
inline constexpr uint32_t SOUND_BUFFER_GET_CURRENT_POSITION2 = 0x10000;

inline constexpr uint32_t SOUND_BUFFER_MIN_BYTES = 4;
inline constexpr uint32_t SOUND_BUFFER_MAX_BYTES = 0x0FFFFFFF;

struct SoundBufferDesc {
    uint32_t flags = 0;
    uint32_t bytes = 0;                  // 0 for the primary buffer
    const WaveFormat* format = nullptr;  // null for the primary buffer
};

// Play flags, lock flags, status bits, volume and pan ranges.
inline constexpr uint32_t SOUND_PLAY_LOOPING = 0x1;
inline constexpr uint32_t SOUND_LOCK_ENTIRE_BUFFER = 0x2;
inline constexpr uint32_t SOUND_STATUS_PLAYING = 0x1;
inline constexpr uint32_t SOUND_STATUS_BUFFER_LOST = 0x2;
inline constexpr uint32_t SOUND_STATUS_LOOPING = 0x4;
inline constexpr int32_t SOUND_VOLUME_MIN = -10000;   // hundredths of a decibel
inline constexpr int32_t SOUND_VOLUME_MAX = 0;
inline constexpr int32_t SOUND_PAN_LEFT = -10000;     // the right side attenuated by 100 dB
inline constexpr int32_t SOUND_PAN_RIGHT = 10000;

// Cooperative levels as the game names them.
inline constexpr int32_t SOUND_LEVEL_NORMAL = 1;
inline constexpr int32_t SOUND_LEVEL_PRIORITY = 2;
inline constexpr int32_t SOUND_LEVEL_EXCLUSIVE = 3;

// ---- Device -----------------------------------------------------------------------------
// Creates the default device with the output and clock chosen below; SOUND_OK with the device,
// else SOUND_ERR_NO_DRIVER and null.
int32_t SoundCreateDevice(SoundDevice** out);
// Records the window and level (1..3); SOUND_ERR_INVALID_PARAM for another level.
int32_t SoundSetCooperativeLevel(SoundDevice* device, Window* window, int32_t level);
int32_t SoundCooperativeLevel(const SoundDevice* device);   // 0 before it was set
// Creates a primary buffer (one per device) or a secondary buffer: PCM, 1 or 2 channels, 8 or
// 16 bits, 100..200,000 Hz, block align = channels x bytes, SOUND_BUFFER_MIN_BYTES..MAX_BYTES.
int32_t SoundCreateBuffer(SoundDevice* device, const SoundBufferDesc& desc, SoundBuffer** out);
// Mixes up to the clock, releases the buffers still held and the device, and finishes the sink.
void SoundReleaseDevice(SoundDevice* device);
// The output format (22,050 Hz stereo 16-bit until the primary buffer's format is set).
WaveFormat SoundOutputFormat(const SoundDevice* device);
// Mixes up to the clock now (what every call does first).
void SoundMixToClock(SoundDevice* device);

// A source that renders into the mix itself (a stream that is not a buffer): called with the
// device's lock held for each chunk, it adds `frames` frames of `channels` interleaved samples
// at `rate` Hz to acc. It must not call back into the device.
using SoundSourceRoutine = void (*)(void* context, int32_t* acc, uint32_t frames,
                                    uint32_t channels, uint32_t rate);
// Mixes up to the clock, then adds or removes the source (a routine and its context).
void SoundAddSource(SoundDevice* device, SoundSourceRoutine routine, void* context);
void SoundRemoveSource(SoundDevice* device, SoundSourceRoutine routine, void* context);
// The devices' clock now, in milliseconds.
uint64_t SoundClockNow();

// ---- Buffers ----------------------------------------------------------------------------
// Mixes up to the clock, then frees the buffer.
int32_t SoundBufferRelease(SoundBuffer* buffer);
// Primary buffer only: the output format (mixed up to the clock in the old one first).
int32_t SoundBufferSetFormat(SoundBuffer* buffer, const WaveFormat& format);
int32_t SoundBufferGetFormat(SoundBuffer* buffer, WaveFormat* format);
// Locks bytes from offset: the first region runs to the end of the buffer at most, the rest of
// the bytes form the second region from offset 0 (null and 0 when nothing wraps). With
// SOUND_LOCK_ENTIRE_BUFFER the whole buffer is the first region. A lost buffer refuses
// (SOUND_ERR_BUFFER_LOST) until restored.
int32_t SoundBufferLock(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** first,
                        uint32_t* firstBytes, void** second, uint32_t* secondBytes,
                        uint32_t flags);
int32_t SoundBufferUnlock(SoundBuffer* buffer, void* first, uint32_t firstBytes, void* second,
                          uint32_t secondBytes);
// Play and write cursors in bytes (the write cursor is the play cursor: mixing is done by the
// time a call returns).
int32_t SoundBufferGetPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write);
int32_t SoundBufferSetPosition(SoundBuffer* buffer, uint32_t play);
int32_t SoundBufferPlay(SoundBuffer* buffer, uint32_t flags);
int32_t SoundBufferStop(SoundBuffer* buffer);
// SOUND_STATUS_* bits: a one-shot that reached its end no longer plays.
int32_t SoundBufferGetStatus(SoundBuffer* buffer, uint32_t* status);
// -10000..0: the gain is 10^(volume / 2000).
int32_t SoundBufferSetVolume(SoundBuffer* buffer, int32_t volume);
int32_t SoundBufferGetVolume(SoundBuffer* buffer, int32_t* volume);
// -10000..10000: a negative pan attenuates the right side by |pan|, a positive one the left;
// no effect on mono output.
int32_t SoundBufferSetPan(SoundBuffer* buffer, int32_t pan);
int32_t SoundBufferGetPan(SoundBuffer* buffer, int32_t* pan);
// Needs SOUND_BUFFER_CTRL_FREQUENCY (else SOUND_ERR_CONTROL_UNAVAILABLE); 0 restores the
// format's rate.
int32_t SoundBufferSetFrequency(SoundBuffer* buffer, uint32_t frequency);
int32_t SoundBufferGetFrequency(SoundBuffer* buffer, uint32_t* frequency);
// A lost buffer becomes usable again with silent contents.
int32_t SoundBufferRestore(SoundBuffer* buffer);

// ---- Host settings ----------------------------------------------------------------------
// Where devices created from now on send their mix: nothing, the memory record, or a 16-bit PCM
// WAV file in the output format whose sizes are rewritten after each second of sound and at
// release, so that a stopped run leaves a playable file.
// Live plays the mix on the desktop's sound device (see SoundLiveStats).
enum class SoundSinkKind { Null, Memory, Wav, Live };
void SoundSetOutput(SoundSinkKind kind, std::string_view wavPath = {});
// The devices' clock in milliseconds; null restores TickMs.
void SoundSetClock(CounterSource msClock);

// The live output's counts since its device was created: frames waiting in its bounded queue now
// and at most, frames played, device reads that found the queue short (silence played), and mixed
// frames lost because the queue was full.
struct LiveSoundStats {
    uint64_t queuedFrames = 0;
    uint64_t maxQueuedFrames = 0;
    uint64_t playedFrames = 0;
    uint64_t underruns = 0;
    uint64_t droppedFrames = 0;
};
LiveSoundStats SoundLiveStats();
// The most frames the live queue holds at a rate.
uint32_t SoundLiveQueueLimit(uint32_t samplesPerSec);

// ---- Test hooks -------------------------------------------------------------------------
struct SoundFaults {
    bool failCreate = false;            // SoundCreateDevice answers SOUND_ERR_NO_DRIVER
    bool failCooperativeLevel = false;  // SoundSetCooperativeLevel answers SOUND_ERR_GENERIC
    int32_t failBufferCreates = 0;      // the next n buffer creations answer SOUND_ERR_GENERIC
    int32_t failLocks = 0;              // the next n locks answer SOUND_ERR_GENERIC
};
void SoundSetFaults(const SoundFaults& faults);
// Marks the buffer lost (as when another program takes the device): it stops and refuses locks
// and play until restored.
void SoundLoseBuffer(SoundBuffer* buffer);
// The memory record of the newest device created with the memory output: interleaved 16-bit
// frames in its output format. Kept after the device is released, emptied by the next one.
std::vector<int16_t> SoundMemoryFrames();
// A buffer's serial number (from 1), and the serial numbers of the buffers released since the
// log was cleared, in order; a device's release is logged as 0.
uint32_t SoundBufferSerial(const SoundBuffer* buffer);
std::vector<uint32_t> SoundReleaseLog();
void SoundReleaseLogClear();
// Buffers alive on all devices (leak checks).
int32_t SoundBufferCount();

} // namespace plat
