// soundengine.h -- the sound-effects engine: its voices, the pending starts, the looping-sound
// records, and the positional arithmetic that turns a layer and a world position into a voice's
// volume and pan. The game operations themselves are in audio.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/audio.h"
#include "audio/audiohooks.h"
#include "audio/soundprog.h"
#include "base/console.h"

inline constexpr int32_t SOUND_VOICES = 16;            // voices 0-15 own channels
inline constexpr int32_t SOUND_DEFERRED_VOICE = 16;    // holds a start while a stolen voice drains
inline constexpr int32_t SOUND_VOICE_RECORDS = 17;
inline constexpr int32_t SOUND_PENDING_STARTS = 32;
inline constexpr int32_t SOUND_LOOP_RECORDS = 15;      // what level load gives the loop list
inline constexpr int32_t SOUND_EVENT_COUNT = 192;
inline constexpr int32_t SOUND_STEP_COUNT = 91;        // attenuation steps 0..90
inline constexpr int32_t SOUND_SAME_EFFECT_LIMIT = 6;  // voices of one effect id below 256
inline constexpr uint32_t SOUND_PENDING_WAIT_TICKS = 16;
inline constexpr uint32_t SOUND_AMBIENT_REPLAY_TICKS = 4;
inline constexpr int32_t SOUND_CHANNEL_DEFERRED = 99;  // the deferred voice's channel marker
inline constexpr int32_t SOUND_PRIORITY_KEPT = 100;    // never stolen
inline constexpr float SOUND_POSITION_LIMIT = 20000.0f;
inline constexpr float SOUND_FALLOFF_START = 5120.0f;
inline constexpr float SOUND_FALLOFF_MIN = 3072.0f;

// Layer flag bits the engine reads, and the voice's run-time bits.
inline constexpr uint32_t LAYER_SINGLE_INSTANCE = 0x1;
inline constexpr uint32_t LAYER_PITCH_ENVELOPE = 0x2;
inline constexpr uint32_t LAYER_VOLUME_ENVELOPE = 0x4;
inline constexpr uint32_t VOICE_STARTED = 0x8;
inline constexpr uint32_t VOICE_WAITING = 0x10;
inline constexpr uint32_t LAYER_RESTART = 0x40;
inline constexpr uint32_t LAYER_SPEECH = 0x200;
inline constexpr uint32_t LAYER_FOLLOW = LAYER_FLAG_FOLLOW_DISTANCE;   // 0x400
inline constexpr uint32_t LAYER_NO_DISTANCE = 0x800;
inline constexpr uint32_t LAYER_ONE_PER_OWNER = 0x1000;
inline constexpr uint32_t SOUND_GROUP_LEVEL = 4096;    // what level unload stops

// Amplitudes of the attenuation steps: 32000 x ((90 - i) / 90)^5, truncated.
extern int16_t SOUND_STEP_TABLE[SOUND_STEP_COUNT];
// The falloff radius squared, as the last voice volume update left it (5120^2 at start).
extern float g_SoundFalloffR2;

struct SoundVolumeEnvelopeState {
    SoundEnvelope entry;           // its scale step is rewritten at set-up
    float value = 0.0f;
    float rate = 0.0f;             // per tick; positive falls
};

struct SoundPanEnvelopeState {
    int32_t active = 0;
    SoundEnvelope entry;
    float value = 0.0f;
    float rate = 0.0f;
};

struct SoundEngine;

struct SoundVoice {
    int32_t index = 0;
    SoundHandle handle = -1;
    int32_t channel = -1;          // -1 free; SOUND_CHANNEL_DEFERRED on voice 16 while it holds a start
    int32_t serial = -1;           // -1 free
    uint32_t startTick = 0;
    int32_t delay = 0;             // ticks (pending records)
    int32_t currentVolume = 0;     // amplitude 0..32000
    int32_t baseVolume = 0;
    int16_t effectMix = 0;
    float pitch = 0.0f;
    int16_t pan = 64;
    float keptGain = 1.0f;         // distance gain kept up to date
    float startGain = 1.0f;        // distance gain at start
    float doppler = 1.0f;
    int16_t priority = 0;
    int16_t sampleId = -1;
    int16_t programIndex = -1;
    int32_t serialToUse = -1;
    float position[3] = {};
    const float* follow = nullptr; // three floats copied into the position every update
    uint8_t curve = 0;
    SoundEnvelope pitchEnvelope;
    SoundVolumeEnvelopeState volumeEnvelope;
    SoundPanEnvelopeState panEnvelope;
    uint32_t flags = 0;
    int16_t effectId = -1;
    int32_t stopRequested = 0;
    SoundEngine* engine = nullptr;
    intptr_t owner = -1;
    float pitchScale = 1.0f;
    int32_t ambient = 0;
    int32_t nonPositional = 0;
    int32_t muffleEligible = 1;
    float effectGain = 1.0f;
};

struct SoundPendingStart {
    SoundPendingStart* prev = nullptr;
    SoundPendingStart* next = nullptr;
    SoundVoice voice;
};

struct SoundPendingList {
    SoundEngine* engine = nullptr;
    SoundPendingStart* active = nullptr;   // by descending priority
    SoundPendingStart* free = nullptr;
    SoundPendingStart records[SOUND_PENDING_STARTS];
};

struct SoundMuteState {
    int32_t muted = 0;
    float gain = 1.0f;
};

struct SoundVoiceTable {
    SoundEngine* engine = nullptr;
    SoundVoice voices[SOUND_VOICE_RECORDS];
};

struct SoundEngine {
    int32_t requestedChannels = 0;
    int32_t eventCount = 0;
    void* heap = nullptr;
    int32_t playerToken = 0;
    int16_t voiceChannels[SOUND_VOICES] = {};
    int16_t allocationCount = 0;
    std::atomic<int16_t> startingVoice{-1};   // read by the next play outside the lock
    uint32_t tick = 0;                        // 16-ms engine ticks
    int32_t voiceSerial = 0;
    SoundHandle handleCounter = 0;
    MessageQueue lock;
    QueueMessage lockSlot = 0;
    int32_t lastProgram = -1;                 // last program chosen for an effect id below 256
    int32_t ambientEffect = 0;
    SoundPendingList pending;
    SoundMuteState mute;
    SoundVoiceTable voiceTable;
    // The program tables (refreshed from the reader at every play).
    int32_t programCount = 0;
    const uint32_t* effectIds = nullptr;
    const uint32_t* weights = nullptr;
    // The play in progress.
    const SoundVolumeRange* playVolume = nullptr;
    int16_t playEffect = -1;
    intptr_t playOwner = -1;
    uint8_t randomPan = 64;
    const SoundListener* listener = nullptr;  // one of the copy's below
    int32_t effectMixAddition = 0;            // 0..40
    float effectsFactor = 1.0f;
    float musicFactor = 1.0f;
    float speechFactor = 1.0f;
    int32_t nonPositional = 0;
    int32_t stereo = 1;
    int32_t ambientReplay = 1;
    int32_t muffle = 0;
    float pitchScale = 1.0f;
    // Kept by this engine beyond the record above.
    std::atomic<int32_t> setUp{0};
    int32_t lockInUse = 0;                    // -soundThread: the lock guards the voices and the copy
    uint32_t lastAmbientTick = 0;
    // What the engine reads of the game: the copy the game thread handed over last. Only the game
    // thread writes it, under the lock; an update on the sound thread reads it under the lock.
    SoundGameCopy game;
    // The listener the players last named (SoundSetListenerView), copied out of its view.
    SoundListener namedListener;
};

extern SoundEngine g_SoundEngine;

// Voice v (0..16) of the engine.
SoundVoice* SoundEngineVoice(int32_t v);
// Stop-requested and no follow pointer; the channel stops unless the voice started on this
// engine tick. The voice's next update frees it.
void SoundStopVoice(SoundVoice* voice);
// Pending starts waiting (tests, reports).
int32_t SoundPendingCount();

// ---- The play log -------------------------------------------------------------------------------
// When ULMAR2_SOUND_LOG names a file, every play the engine accepts (a handle was given) appends
// a line to it: "frame F play E handle H at (x, y, z)", F the frame it came in.

// ---- Voice set-up, update and positional mixing --------------------------------------------
// Fills SOUND_STEP_TABLE (engine set-up).
void SoundBuildStepTable();
// The speech factor for speech layers, else the effects factor, halved by the muffle for voices
// it may halve.
float SoundMasterFactor(const SoundVoice* voice);
// The listener for a position, of the engine's copy of the game: limits the position to
// SOUND_POSITION_LIMIT from the origin (in place), then the used view whose camera is nearest, or
// the built-in view while there are none (null before the game describes one).
const SoundListener* SoundNearestView(float position[3]);
// 1 - d^2 / R^2, 0 at R and beyond; 0 with no listener.
float SoundDistanceGain(const float position[3], const SoundListener* listener);
// The same under the engine lock, for a caller beside the engine (a taunt): the falloff radius is
// the last voice update's, which the sound thread writes (-soundThread).
float SoundDistanceGainHeld(const float position[3], const SoundListener* listener);
// g^8, g^2, g or 0 for curves 0..3.
float SoundCurveGain(int32_t curve, float gain);
// The pan 0..128 (64 centre) of a source seen from the listener's camera; 64 with no listener.
int32_t SoundPanFromPosition(const float position[3], const SoundListener* listener);
// The effect gain of effect ids up to 255 (1.0 for others and ids not listed).
float SoundEffectGain(int32_t effectId);
void VoiceSetupLayer(SoundVoice* voice, const SoundLayer* layer);
void VoicesUpdate(uint32_t ticks);
void VoiceUpdate(SoundVoice* voice, uint32_t ticks);

// ---- Looping sounds ------------------------------------------------------------------------
struct SoundLoopRecord {
    SoundLoopRecord* prev = nullptr;
    SoundLoopRecord* next = nullptr;
    SoundHandle handle = -1;
    int32_t effectId = -1;
    float position[3] = {};
    const float* follow = nullptr;
};

struct SoundLoopList {
    SoundLoopRecord* free = nullptr;
    SoundLoopRecord* active = nullptr;
    int32_t paused = 0;
};

extern SoundLoopList g_SoundLoops;
extern SoundLoopRecord g_SoundLoopRecords[SOUND_LOOP_RECORDS];

SoundLoopList* GetSoundLoops();
void SoundLoopListInit(SoundLoopList* list, SoundLoopRecord* records, int32_t n);
// The record, or null when none is free (kept even when the play returned -1).
SoundLoopRecord* SoundLoopStart(SoundLoopList* list, int32_t effectId, const float position[3],
                                const float* follow, intptr_t owner);
int32_t SoundLoopStop(SoundLoopList* list, SoundLoopRecord* record);
void SoundLoopsPause(SoundLoopList* list);
void SoundLoopsResume(SoundLoopList* list);
void SoundLoopsCheck(SoundLoopList* list);
void SoundLoopsRelease(SoundLoopList* list);
