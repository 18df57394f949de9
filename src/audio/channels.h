// channels.h -- the sound channels and the bridge the sound-effects engine calls through: a fixed
// array of channels, each owning one buffer that holds one effects-bank sample (one-shot or
// looping), reused by sample and by age; the engine's time base; the console's channel commands;
// the volume conversions; buffer creation and fills; and the speech and taunt buffers made with
// the channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "audio/wave.h"
#include "platform/sound/sound.h"

inline constexpr int32_t SOUND_CHANNEL_ROOM = 24;        // room in g_SoundChannels
inline constexpr int32_t SOUND_ENGINE_CHANNELS = 17;     // what the engine asks for
inline constexpr int32_t SOUND_LOOPING_SAMPLE_COUNT = 38;
// The effects-bank samples that load into a looping buffer.
extern const int32_t SOUND_LOOPING_SAMPLES[SOUND_LOOPING_SAMPLE_COUNT];

inline constexpr int32_t CHANNEL_PRIORITY_LOADED = 127;  // a freshly loaded channel's priority
inline constexpr uint64_t FADED_CHANNEL_MS = 1000;       // a loop this old ...
inline constexpr int32_t FADED_CHANNEL_VOLUME = -4999;   // ... and this quiet is stopped
inline constexpr uint32_t SOUND_TICK_MS = 16;            // SoundTicks counts 16-ms ticks
inline constexpr int32_t CHANNEL_VOLUME_MAX = 32000;     // amplitudes 0..32000

// The speech stream buffer: mono 16-bit 11,025 Hz.
inline constexpr uint32_t SPEECH_STREAM_BYTES = 0x78800;   // 493,568 bytes
inline constexpr uint32_t SPEECH_STREAM_RATE = 11025;
inline constexpr int32_t SPEECH_QUEUE_SLOTS = 16;
inline constexpr int32_t TAUNT_QUEUE_SLOTS = 16;
inline constexpr int32_t TAUNT_FILE_NAME_SIZE = 100;       // 99 characters and the NUL

struct SoundChannel {
    plat::SoundBuffer* oneShot = nullptr;
    plat::SoundBuffer* looping = nullptr;   // a channel holds at most one of the two
    WaveFormat format;                      // of the loaded sample
    uint64_t startTick = 0;                 // SoundClockMs of the last load or play
    int32_t sampleId = -1;                  // effects-bank entry; -1 none
    int32_t unused = 0;                     // set at creation, not read
    uint32_t sampleRate = 0;                // kept, not read
    int32_t available = 0;                  // 1: may be reused; 0: a voice owns it
    int32_t loopingFlag = 0;                // the sample loads into the looping buffer
    int32_t priority = 0;                   // kept, not read
    int32_t played = 0;                     // kept, not read
    int32_t reuseCount = 0;                 // kept, not read
};

extern SoundChannel g_SoundChannels[SOUND_CHANNEL_ROOM];
extern int32_t g_SoundChannelCount;       // channels created
extern int32_t g_SelectedChannel;         // -1 none
extern int32_t g_FirstEffectChannel;      // first channel PlayChannelSound may use
// Set by AudioBridgeCreate on the engine's thread; the sound timer reads it on its own.
extern std::atomic<int32_t> g_ChannelsCreated;

// The speech stream with its ring of speech-bank entries, and the taunt buffer with its queue.
struct SpeechStream {
    plat::SoundBuffer* buffer = nullptr;
    uint32_t writePosition = 0;
    int32_t queueCount = 0;                 // entries waiting in the ring
    int32_t queue[SPEECH_QUEUE_SLOTS] = {};
    int32_t head = 0;
    int32_t currentPhrase = -1;             // -1 none
    int32_t attenuation = 0;                // hundredths of a decibel
};
struct TauntQueueSlot {
    int32_t entry = -1;                     // -1 empty
    int32_t pan = 0;
    int32_t volume = 0;
    char file[TAUNT_FILE_NAME_SIZE] = {};   // empty: from the bank
};
struct TauntPlayback {
    plat::SoundBuffer* buffer = nullptr;
    WaveFormat format;
    int32_t current = -1;                   // entry loaded, -1 none
    TauntQueueSlot queue[TAUNT_QUEUE_SLOTS];
    int32_t head = 0;
    int32_t count = 0;
};
extern SpeechStream g_SpeechStream;
extern TauntPlayback g_TauntPlayback;

// ---- Channel set-up ---------------------------------------------------------------------
// Creates count channels (at most 24), the speech stream buffer and the taunt record; 1, or 0
// without a device or without a primary buffer ("DirectSound Creation failed.\n" to the debugger
// output). Channels made before are released first.
int32_t CreateSoundChannels(int32_t count);
// Releases every channel's buffer, the speech and taunt buffers, and forgets the channels.
void ReleaseSoundChannels();

// ---- Channel operations (each under one lock: the engine's thread and the console meet here)
// Loads or reuses a channel for the sample; the channel, or -1.
int32_t PlayChannelSound(int32_t sampleId, int32_t oneShot);
int32_t SelectChannel(int32_t channel);
int32_t FreeChannel(int32_t channel);
void ReleaseChannel(int32_t channel);
// The selected channel (volume, pan, play, stop, status answer 0 without one or its buffer).
int32_t ChannelIsPlaying();
// 0..32000 -> truncation of (pow(v / 32000, 0.333) x 5000 - 5000); 0 outside.
int32_t SetChannelVolume(int32_t amplitude);
// 0..255 (mod 256) -> truncation of ((p - 64) x g_MaxPan / 64), clamped to -10000..10000.
int32_t SetChannelPan(int32_t pan);
int32_t PlaySelectedChannel();
int32_t StopSelectedChannel();
// Stores the value for channels 0..23; 0 otherwise.
int32_t SetChannelPriority(int32_t channel, int32_t value);
// Stops every owned loop older than 1,000 ms whose volume is -4,999 or lower.
void StopFadedChannels();
// The console's CLEAR LOOP and CLEAR SOUND.
void SoundStopLoopChannels();
void SoundStopAllChannels();
// The console's SOUNDBUFFERS: effect starts use only the last n channels (0..count); 1, or 0
// and no change.
int32_t SoundBuffersReserve(int32_t n);
int32_t SoundBuffersReserved();

// The engine's time base: 16-ms ticks since the previous counted tick (the rest carried); the
// first call answers 0.
uint32_t SoundTicks();
void SoundTicksReset();

// A buffer status that counts as playing: playing (1), looping (4) or both; not a lost buffer.
bool SoundStatusPlaying(uint32_t status);

// ---- Conversions ------------------------------------------------------------------------
// The amplitude 0..32000 as attenuation (hundredths of a decibel): 32000 -> 0, 0 -> -5000.
int32_t AmplitudeToAttenuation(int32_t amplitude);
// A volume byte 0..255: 255 -> -1030, 0 -> -5000.
int32_t VolumeByteToAttenuation(int32_t volume);
// SfxVolumeAttenuation (audio.h): the effects volume step of the settings, the same way.

// ---- Buffers ----------------------------------------------------------------------------
// A primary buffer in format, or a secondary buffer of bytes in format with pan and volume
// control (software location without hardware mixing); the device's result.
int32_t CreateSoundBuffer(plat::SoundDevice* device, plat::SoundBuffer** out, uint32_t bytes,
                          const WaveFormat* format, int32_t primary, uint32_t extraFlags);
// Fills bytes of data from offset 0 (tail <= 0) or the last tail bytes of a buffer of bytes
// bytes (tail > 0), and sets the play position to the start of what was filled; a lost buffer is
// restored and locked again. 0 on success; another lock failure, or a tail larger than the
// buffer, fails with nothing written.
int32_t FillBufferFromMemory(plat::SoundBuffer* buffer, const void* data, uint32_t bytes,
                             int32_t tail);
int32_t FillBufferFromFile(plat::SoundBuffer* buffer, std::FILE* file, uint32_t bytes,
                           int32_t tail);
// Sets the primary buffer's format; on success the stereo switch takes the new value. 1, or 0
// without a device and primary buffer.
int32_t SetPrimaryFormat(int32_t stereo, uint32_t rate, int32_t sixteenBits);

// ---- The engine's bridge ----------------------------------------------------------------
struct AudioBridgeConfig {
    int32_t channels = SOUND_ENGINE_CHANNELS;
};
int32_t AudioBridgeCreate(int32_t player, const AudioBridgeConfig* config);
// PlayChannelSound(sample, 0) while g_SoundOn is set, else -1.
int32_t AudioBridgeAllocate(int32_t sampleId);
int32_t AudioBridgeFree(int32_t channel);
int32_t AudioBridgeSelect(int32_t channel);
int32_t AudioBridgeIsPlaying();
int32_t AudioBridgePlay();
int32_t AudioBridgeStop();
int32_t AudioBridgeSetVolume(int32_t amplitude);
int32_t AudioBridgeSetPan(int32_t pan);
int32_t AudioBridgeSetPitch(float ratio);      // no effect: 1
int32_t AudioBridgeSetEffectMix(int32_t mix);  // no effect: 1
int32_t AudioBridgeSetPriority(int32_t channel, int32_t value);

// ---- The device the channels use (held by the device set-up) ----------------------------
plat::SoundDevice* SoundDeviceObject();
plat::SoundBuffer* PrimarySoundBuffer();
// The primary buffer's format record, or null when there is none.
WaveFormat* PrimarySoundFormat();
