// soundengine.cpp -- the sound-effects engine: effect plays through weighted programs, voices and
// their stealing, the pending starts, stops, the engine update with the ambient replay, music
// requests, the speech forward and the looping-sound records.
#include "audio/soundengine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "audio/audiohooks.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/helpers.h"
#include "base/math.h"
#include "base/switches.h"

// Engine state shared by the game thread and, when the sound-thread switch is set, the sound
// thread. The shared parts are changed under EngineLock.
SoundEngine g_SoundEngine;
// -1 until the game asks for music: the game loop's first hand-over is then a stop, which leaves
// the CD free to serve the first music asked for at once.
int32_t g_MusicTrack = -1;
namespace {
std::atomic<int32_t> s_RegionMusicVolume{0};   // set by the game thread, read by the sound update
}
SoundLoopList g_SoundLoops;
// Storage for the looping-sound records. SoundLoopListInit threads them into a list's free chain.
SoundLoopRecord g_SoundLoopRecords[SOUND_LOOP_RECORDS];

namespace {

// Voices started for these effects get their ambient mark set.
constexpr int32_t SOUND_AMBIENT_EFFECTS[] = {120, 40, 61, 91};
// Voices of these effects get muffleEligible 0. All other effects get 1.
constexpr int32_t SOUND_UNMUFFLED_EFFECTS[] = {438, 439, 463, 1127, 2000, 2002};
// EnginePlay returns -1 for this id while muffle is nonzero.
constexpr int16_t EFFECT_REFUSED_WHILE_MUFFLED = 1100;
constexpr int32_t SMALL_EFFECT_IDS = 256;   // ids below: limited, random pan, no repeat
// Turns a layer priority into a bridge channel priority, truncated. For example, 50 becomes 63.
constexpr float CHANNEL_PRIORITY_SCALE = 1.27f;
constexpr int32_t EFFECT_MIX_MAX = 127;
// SoundSetEffectMix maps 0..1 onto an addition of 0..40. A voice's own mix plus that addition is
// capped at EFFECT_MIX_MAX when the voice starts.
constexpr float EFFECT_MIX_RANGE = 40.0f;

// Layer samples rewritten for some programs (the rewrite stays in the table).
struct SampleSubstitution {
    int32_t program;
    uint16_t sample;
};
// EnginePlay uses this table only for layers whose sample is 884, 62 or SAMPLE_SKIPPED_ONCE. The
// first entry that matches the program wins.
constexpr SampleSubstitution SAMPLE_SUBSTITUTIONS[] = {
    {822, 913}, {866, 913}, {885, 913}, {922, 913}, {923, 913}, {926, 914},
    {939, 914}, {942, 914}, {938, 915}, {944, 915}, {945, 915},
};
// When this sample is rewritten, the layer is not started on that play. Later plays see the
// rewritten sample, so they start the layer normally.
constexpr uint16_t SAMPLE_SKIPPED_ONCE = 27;

// The engine lock is a one-slot queue; a thread already holding it passes straight through, so
// the whole of an operation can hold it while the steps inside take it again.
thread_local int32_t t_LockDepth = 0;

// Scoped hold on the engine lock. It does nothing when lockInUse is 0. m_Held records whether this
// instance counted itself in t_LockDepth, so the destructor undoes only what the constructor did.
class EngineLock {
public:
    EngineLock()
    {
        if (g_SoundEngine.lockInUse == 0)
            return;
        m_Held = true;
        if (t_LockDepth++ == 0)
            TokenLockTake(&g_SoundEngine.lock, QUEUE_BLOCK);
    }
    ~EngineLock()
    {
        if (m_Held && --t_LockDepth == 0)
            TokenLockRelease(&g_SoundEngine.lock);
    }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    bool m_Held = false;
};

// The game thread's hand-over of what the engine reads of the game. The lock keeps it apart from
// the sound thread's update, which reads the copy under the same lock.
void TakeGameCopy()
{
    // copyGame fills the engine's game copy. The update and the plays read volumes, stereo and the
    // speech volume from this copy.
    EngineLock hold;
    g_AudioHooks.copyGame(&g_SoundEngine.game);
}

bool InSet(const int32_t* begin, const int32_t* end, int32_t id)
{
    return std::find(begin, end, id) != end;
}

bool IsAmbientEffect(int32_t id)
{
    return InSet(std::begin(SOUND_AMBIENT_EFFECTS), std::end(SOUND_AMBIENT_EFFECTS), id);
}

bool IsUnmuffledEffect(int32_t id)
{
    return InSet(std::begin(SOUND_UNMUFFLED_EFFECTS), std::end(SOUND_UNMUFFLED_EFFECTS), id);
}

// The voice table holds SOUND_VOICE_RECORDS entries. Indexes below SOUND_VOICES are real voices,
// and SOUND_DEFERRED_VOICE is a slot that holds a start waiting for a stolen voice.
SoundVoice* Voices() { return g_SoundEngine.voiceTable.voices; }

// Counters that never hand out -1 (free) when they wrap.
int32_t NextSerial()
{
    SoundEngine& e = g_SoundEngine;
    e.voiceSerial = e.voiceSerial == INT32_MAX ? 0 : e.voiceSerial + 1;
    return e.voiceSerial;
}

// Called before each pick, so PickVariant searches the program ids and weights the banks report
// now.
void RefreshTables()
{
    SoundEngine& e = g_SoundEngine;
    e.programCount = SoundProgramCount();
    e.effectIds = SoundEffectIds();
    e.weights = SoundWeights();
}

// Resets every field, then restores the voice's own index and its engine back-pointer.
void ClearVoice(SoundVoice* v, int32_t index)
{
    *v = SoundVoice{};
    v->index = index;
    v->engine = &g_SoundEngine;
}

// The deferred voice gives its start up.
void ClearDeferredVoice()
{
    SoundVoice& d = Voices()[SOUND_DEFERRED_VOICE];
    // A serial of -1 is what VoicePick checks before it hands this slot out again.
    d.handle = -1;
    d.serial = -1;
    d.channel = -1;
    d.priority = 0;
    d.sampleId = -1;
}

void ReleaseVoiceChannel(SoundVoice* v)
{
    // A voice with no channel (-1), or with the deferred sentinel, has nothing to stop on the
    // bridge.
    if (v->channel >= 0 && v->channel != SOUND_CHANNEL_DEFERRED) {
        AudioBridgeSelect(v->channel);
        if (AudioBridgeIsPlaying())
            AudioBridgeStop();
    }
}

// ---- Pending starts ---------------------------------------------------------------------------

void PendingInit()
{
    SoundPendingList& p = g_SoundEngine.pending;
    p.engine = &g_SoundEngine;
    p.active = nullptr;
    p.free = nullptr;
    // The records are pushed from the last index down, so records[0] ends up at the head of the
    // free chain.
    for (int32_t i = SOUND_PENDING_STARTS - 1; i >= 0; --i) {
        SoundPendingStart& r = p.records[i];
        r.prev = nullptr;
        r.next = p.free;
        r.voice = SoundVoice{};
        r.voice.engine = &g_SoundEngine;
        p.free = &r;
    }
}

SoundPendingStart* PendingTakeFree()
{
    SoundPendingList& p = g_SoundEngine.pending;
    SoundPendingStart* r = p.free;
    // Returns null when all SOUND_PENDING_STARTS records are in use. The start is then lost.
    if (r)
        p.free = r->next;
    return r;
}

// Files a record after the last active record of equal or higher priority.
void PendingInsert(SoundPendingStart* r)
{
    SoundPendingList& p = g_SoundEngine.pending;
    SoundPendingStart* before = nullptr;
    SoundPendingStart* at = p.active;
    // The active list is kept in descending priority, and equal priorities stay in arrival order.
    // For example, inserting 50 into 80, 50, 30 puts it after the existing 50 and before 30.
    while (at && at->voice.priority >= r->voice.priority) {
        before = at;
        at = at->next;
    }
    r->prev = before;
    r->next = at;
    if (before)
        before->next = r;
    else
        p.active = r;
    if (at)
        at->prev = r;
}

void PendingRelease(SoundPendingStart* r)
{
    SoundPendingList& p = g_SoundEngine.pending;
    // Unlinks the record from the active list and pushes it onto the free chain. This reuses
    // r->next, so any walker must read next first.
    if (r->prev)
        r->prev->next = r->next;
    else
        p.active = r->next;
    if (r->next)
        r->next->prev = r->prev;
    r->prev = nullptr;
    r->next = p.free;
    p.free = r;
}

template <typename Match>
void PendingDropWhere(Match match)
{
    SoundPendingStart* r = g_SoundEngine.pending.active;
    while (r) {
        // Next is read before the release, because PendingRelease rewrites r->next to point into
        // the free chain.
        SoundPendingStart* next = r->next;
        if (match(r->voice))
            PendingRelease(r);
        r = next;
    }
}

// Captures the layer and the current play's effect, owner, handle and flags into a pending record.
// Returns the record's serial, or -1 when no record is free.
int32_t PendingAddLayer(const SoundLayer* layer, const float position[3], int32_t program)
{
    SoundEngine& e = g_SoundEngine;
    SoundPendingStart* r = PendingTakeFree();
    if (!r)
        return -1;
    SoundVoice& v = r->voice;
    v.serial = NextSerial();
    v.handle = e.handleCounter;
    v.owner = e.playOwner;
    // A delayed record gets a fresh serial from PendingUpdate once its delay reaches zero.
    v.serialToUse = -1;
    v.programIndex = static_cast<int16_t>(program);
    v.sampleId = static_cast<int16_t>(LayerSampleId(layer));
    v.priority = static_cast<int16_t>(LayerPriority(layer));
    v.delay = LayerDelay(layer);
    v.curve = static_cast<uint8_t>(LayerCurve(layer));
    v.flags = static_cast<uint32_t>(LayerFlags(layer));
    v.effectMix = static_cast<int16_t>(LayerEffectMix(layer));
    v.baseVolume = CHANNEL_VOLUME_MAX;
    v.currentVolume = CHANNEL_VOLUME_MAX;
    v.pitch = 0.0f;
    v.startTick = e.tick;
    std::copy(position, position + 3, v.position);
    v.follow = nullptr;
    v.stopRequested = 0;
    v.effectId = e.playEffect;
    v.nonPositional = e.nonPositional;
    // The flags of this play, not of the record's last user.
    v.pitchScale = e.pitchScale;
    v.ambient = IsAmbientEffect(e.playEffect) ? 1 : 0;
    v.muffleEligible = IsUnmuffledEffect(e.playEffect) ? 0 : 1;
    v.channel = -1;
    v.engine = &e;
    VoiceSetupLayer(&v, layer);
    PendingInsert(r);
    return v.serial;
}

// The deferred voice's start waits in the pending list while the stolen voice drains.
void PendingDeferVoice(const float position[3])
{
    SoundVoice& d = Voices()[SOUND_DEFERRED_VOICE];
    // A deferred start that was stopped before it ran is simply dropped.
    if (d.stopRequested == 0) {
        SoundPendingStart* r = PendingTakeFree();
        if (r) {
            r->voice = d;
            // Keeps the serial the deferred voice was given, so this start keeps its identity.
            // Delay 0 makes PendingUpdate try it on its next pass.
            r->voice.serialToUse = d.serial;
            std::copy(position, position + 3, r->voice.position);
            r->voice.delay = 0;
            PendingInsert(r);
        }
    }
    // Runs whether or not a record was free, so the deferred slot is always released here.
    ClearDeferredVoice();
}

// ---- Voices -----------------------------------------------------------------------------------

} // namespace

void SoundStopVoice(SoundVoice* v)
{
    v->stopRequested = 1;
    v->follow = nullptr;
    // A voice started in the current tick keeps its channel here. Only its stop flag is set.
    if (v->startTick != g_SoundEngine.tick)
        ReleaseVoiceChannel(v);
}

namespace {

// Returns the first voice below SOUND_VOICES with no channel. Failing that, it steals the
// lowest-priority voice that is strictly below the request and not SOUND_PRIORITY_KEPT; on ties
// the later index wins. For example, a request of 60 against priorities 40, 20, 20 stops index 2.
int32_t VoicePick(int32_t priority)
{
    SoundVoice* voices = Voices();
    for (int32_t v = 0; v < SOUND_VOICES; ++v)
        if (voices[v].channel == -1)
            return v;
    int32_t candidate = -1;
    for (int32_t v = 0; v < SOUND_VOICES; ++v) {
        const int32_t p = voices[v].priority;
        if (p < priority && p != SOUND_PRIORITY_KEPT &&
            (candidate < 0 || p <= voices[candidate].priority))
            candidate = v;
    }
    if (candidate < 0)
        return -1;
    SoundStopVoice(&voices[candidate]);
    voices[candidate].handle = -1;
    // The stolen voice is only asked to stop and is not reused at once. The caller gets the
    // deferred slot if that slot is free, otherwise -1.
    return voices[SOUND_DEFERRED_VOICE].serial == -1 ? SOUND_DEFERRED_VOICE : -1;
}

SoundVoice* VoiceStartLayer(const SoundLayer* layer, int32_t program, SoundHandle handle)
{
    SoundEngine& e = g_SoundEngine;
    // Samples beyond the effects bank are refused before the lock is taken.
    if (LayerSampleId(layer) >= EffectsBankCount())
        return nullptr;
    EngineLock hold;
    // Chance is a percentage. For example, with 30 the layer starts only when the random value mod
    // 100 is below 30. At 100 no random number is drawn.
    if (const int32_t chance = LayerChance(layer); chance != 100 && RandomInt2() % 100 >= chance)
        return nullptr;
    const int32_t index = VoicePick(LayerPriority(layer));
    if (index < 0)
        return nullptr;
    SoundVoice& v = Voices()[index];
    if (index == SOUND_DEFERRED_VOICE) {
        v.handle = handle;
        v.serial = NextSerial();
        // The deferred slot gets no bridge channel. Its start goes to the pending list in
        // VoiceApplyAndStart.
        v.channel = SOUND_CHANNEL_DEFERRED;
    } else {
        // Marks the voice being started. EnginePlay refuses nested plays while the mark is set,
        // and StartLayer and StopWhere skip this voice. Every failure path clears it again.
        e.startingVoice.store(static_cast<int16_t>(index));
        const int32_t channel = AudioBridgeAllocate(LayerSampleId(layer));
        if (channel < 0) {
            v.serial = -1;
            v.channel = -1;
            v.priority = 0;
            e.startingVoice.store(-1);
            return nullptr;
        }
        e.allocationCount = static_cast<int16_t>(e.allocationCount + 1);
        v.handle = handle;
        v.serial = NextSerial();
        v.channel = channel;
        e.voiceChannels[index] = static_cast<int16_t>(channel);
        v.delay = LayerDelay(layer);
        AudioBridgeSetPriority(channel,
                               static_cast<int32_t>(LayerPriority(layer) * CHANNEL_PRIORITY_SCALE));
    }
    v.effectId = e.playEffect;
    v.ambient = IsAmbientEffect(e.playEffect) ? 1 : 0;
    v.nonPositional = e.nonPositional;
    v.muffleEligible = IsUnmuffledEffect(e.playEffect) ? 0 : 1;
    v.stopRequested = 0;
    v.owner = e.playOwner;
    v.pitchScale = e.pitchScale;
    v.priority = static_cast<int16_t>(LayerPriority(layer));
    v.baseVolume = CHANNEL_VOLUME_MAX;
    v.currentVolume = CHANNEL_VOLUME_MAX;
    v.pitch = 0.0f;
    v.effectMix = static_cast<int16_t>(LayerEffectMix(layer));
    v.pan = 64;
    v.sampleId = static_cast<int16_t>(LayerSampleId(layer));
    v.programIndex = static_cast<int16_t>(program);
    v.doppler = 1.0f;
    v.startTick = e.tick;
    v.curve = static_cast<uint8_t>(LayerCurve(layer));
    // During a network session every voice gets LAYER_FOLLOW, whatever the layer says.
    v.flags = static_cast<uint32_t>(LayerFlags(layer)) | (g_NetSessionOpen != 0 ? LAYER_FOLLOW : 0);
    v.follow = nullptr;
    return &v;
}

// Looks the voice up by serial across all records. The deferred slot is forwarded to the pending
// list. A silent voice with no volume envelope is marked started without sounding. Otherwise the
// channel is programmed and played once. Returns the voice index, or -1 when the serial is not
// found or the voice is deferred.
int32_t VoiceApplyAndStart(int32_t serial, const float position[3])
{
    SoundEngine& e = g_SoundEngine;
    SoundVoice* voices = Voices();
    int32_t index = -1;
    for (int32_t v = 0; v < SOUND_VOICE_RECORDS && index < 0; ++v)
        if (voices[v].serial == serial)
            index = v;
    int32_t result = -1;
    if (index == SOUND_DEFERRED_VOICE) {
        PendingDeferVoice(position);
    } else if (index >= 0) {
        SoundVoice& v = voices[index];
        if (v.currentVolume == 0 && (v.flags & LAYER_VOLUME_ENVELOPE) == 0) {
            v.flags |= VOICE_STARTED;   // never sounds
        } else {
            AudioBridgeSelect(v.channel);
            if (!AudioBridgeIsPlaying()) {
                AudioBridgeSetPitch(v.pitch);
                AudioBridgeSetEffectMix(std::min(v.effectMix + e.effectMixAddition, EFFECT_MIX_MAX));
                AudioBridgeSetPan(v.pan);
                // Volume is the current volume times startGain times the master factor, truncated.
                AudioBridgeSetVolume(static_cast<int32_t>(static_cast<float>(v.currentVolume) *
                                                          v.startGain * SoundMasterFactor(&v)));
                AudioBridgePlay();
                v.flags |= VOICE_STARTED;
            }
        }
        result = index;
    }
    // Cleared on every path, so the next play is no longer refused.
    e.startingVoice.store(-1);
    return result;
}

void StartLayer(const SoundLayer* layer, float position[3], int32_t program, SoundHandle handle,
                const float* follow)
{
    SoundEngine& e = g_SoundEngine;
    SoundVoice* voices = Voices();
    const int32_t starting = e.startingVoice.load();
    const uint32_t flags = static_cast<uint32_t>(LayerFlags(layer));
    // Each layer start updates the engine's listener to the view nearest this position.
    e.listener = SoundNearestView(position);
    if (flags & LAYER_SINGLE_INSTANCE) {
        for (int32_t v = 0; v < SOUND_VOICES; ++v)
            if (v != starting && voices[v].effectId == e.playEffect)
                return;
        // A single-instance layer is also skipped when its position is inaudible to that listener.
        if (SoundDistanceGain(position, e.listener) == 0.0f)
            return;
    }
    if ((flags & LAYER_ONE_PER_OWNER) && e.playOwner != -1) {
        for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
            if (voices[v].effectId == e.playEffect && voices[v].owner == e.playOwner)
                return;
    }
    // Delayed layers skip the voice search entirely and wait in the pending list.
    if (LayerDelay(layer) != 0) {
        PendingAddLayer(layer, position, program);
        return;
    }
    if (flags & LAYER_RESTART) {
        for (int32_t v = 0; v < SOUND_VOICES; ++v) {
            SoundVoice& old = voices[v];
            // Only the first matching older voice of the same effect and sample is stopped.
            if (v != starting && old.channel != -1 && old.effectId == e.playEffect &&
                (old.flags & LAYER_RESTART) && old.sampleId == LayerSampleId(layer)) {
                SoundStopVoice(&old);
                break;
            }
        }
    }
    SoundVoice* voice = VoiceStartLayer(layer, program, handle);
    if (!voice)
        return;
    std::copy(position, position + 3, voice->position);
    voice->follow = follow;
    voice->effectId = e.playEffect;
    VoiceSetupLayer(voice, layer);
    // The lock covers only the apply step. VoiceStartLayer took and released its own hold.
    EngineLock hold;
    VoiceApplyAndStart(voice->serial, position);
}

int32_t PickVariant(int32_t effectId, bool avoidRepeat)
{
    SoundEngine& e = g_SoundEngine;
    int32_t first = 0;
    int32_t last = 0;
    // FindKeyRange gives the contiguous program range [first, last] for the effect id. If the id
    // has no programs, the result is -1.
    if (effectId < 0 || e.programCount <= 0 ||
        FindKeyRange(e.effectIds, e.programCount, static_cast<uint32_t>(effectId), &first,
                     &last) == 0)
        return -1;
    if (first == last)
        return first;
    int64_t sum = 0;
    for (int32_t i = first; i <= last; ++i)
        sum += static_cast<int64_t>(e.weights[i]) * 10;
    // Each weight counts ten times. For example, weights 1 and 3 give a sum of 40. A draw of 5
    // picks the first program (running sum 10), and a draw of 25 picks the second (running sum
    // 40). A zero sum makes the draw 0.
    const int64_t r = sum > 0 ? RandomInt() % sum : 0;
    int32_t pick = last;
    int64_t running = 0;
    for (int32_t i = first; i <= last; ++i) {
        running += static_cast<int64_t>(e.weights[i]) * 10;
        if (running >= r) {
            pick = i;
            break;
        }
    }
    if (avoidRepeat && pick == e.lastProgram)
        pick = pick == last ? pick - 1 : pick + 1;
    return pick;
}

// ---- The play log ---------------------------------------------------------------------------

enum class PlayLogState : uint8_t { Unread, Open, Off };
// The environment is read only on the first log call. The state then stays Open or Off.
PlayLogState s_PlayLogState = PlayLogState::Unread;
FILE* s_PlayLogFile = nullptr;

FILE* PlayLogFile()
{
    if (s_PlayLogState == PlayLogState::Unread) {
        s_PlayLogState = PlayLogState::Off;
        const char* path = std::getenv("ULMAR2_SOUND_LOG");
        if (path && *path) {
            // The file is opened in append mode. If it fails to open, a single message is printed
            // and logging stays off.
            s_PlayLogFile = std::fopen(path, "a");
            if (s_PlayLogFile) s_PlayLogState = PlayLogState::Open;
            else std::fprintf(stderr, "sound log: cannot open %s; no sound log is kept\n", path);
        }
    }
    return s_PlayLogState == PlayLogState::Open ? s_PlayLogFile : nullptr;
}

void NotePlay(SoundHandle handle, int32_t effectId, const float position[3])
{
    if (FILE* file = PlayLogFile()) {
        std::fprintf(file, "frame %u play %d handle %d at (%.9g, %.9g, %.9g)\n", g_FrameCounter, effectId, handle,
                     static_cast<double>(position[0]), static_cast<double>(position[1]),
                     static_cast<double>(position[2]));
        // Each line is flushed as soon as it is written.
        std::fflush(file);
    }
}

SoundHandle EnginePlay(int32_t effectId, float position[3], const float* follow, intptr_t owner)
{
    SoundEngine& e = g_SoundEngine;
    // Refused while SoundEngineSetup is running, because setUp stays 0 until it ends.
    if (e.setUp.load() == 0)
        return -1;
    EngineLock hold;
    // The id is narrowed to match voices' int16 effectId, and all later checks use this narrowed
    // value.
    const int16_t id = static_cast<int16_t>(effectId);
    if ((e.muffle != 0 && id == EFFECT_REFUSED_WHILE_MUFFLED) || e.startingVoice.load() != -1)
        return -1;
    // Ids below SMALL_EFFECT_IDS are capped at SOUND_SAME_EFFECT_LIMIT voice records holding the
    // same id. The deferred slot counts too.
    if (id < SMALL_EFFECT_IDS) {
        int32_t same = 0;
        for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
            if (Voices()[v].effectId == id)
                ++same;
        if (same >= SOUND_SAME_EFFECT_LIMIT)
            return -1;
    }
    RefreshTables();
    const int32_t program = PickVariant(id, id < SMALL_EFFECT_IDS);
    if (id < SMALL_EFFECT_IDS)
        e.randomPan = static_cast<uint8_t>(static_cast<int32_t>(RandomFloat(127.0f)));
    if (program < 0)
        return -1;
    SoundProgram* p = SoundProgramAt(program);
    // The effect, owner and volume range are set before the layers start, because VoiceStartLayer
    // and PendingAddLayer copy them from the engine.
    e.playEffect = id;
    e.playOwner = owner;
    e.playVolume = SoundVolumeRangeAt(program);
    if (!p || p->layerCount <= 0) {
        // playOwner is reset on every path that leaves after setting it. This stops a later start
        // from inheriting the owner.
        e.playOwner = -1;
        return -1;
    }
    SoundHandle handle;
    {
        EngineLock counting;
        // The handle wraps to 0 after INT32_MAX, so -1 is never handed out.
        e.handleCounter = e.handleCounter == INT32_MAX ? 0 : e.handleCounter + 1;
        handle = e.handleCounter;
        if (id < SMALL_EFFECT_IDS)
            e.lastProgram = program;
    }
    NotePlay(handle, id, position);
    for (int32_t i = 0; i < p->layerCount; ++i) {
        SoundLayer* layer = &p->layers[i];
        const uint16_t sample = layer->sampleId;
        if (sample == 884 || sample == 62 || sample == SAMPLE_SKIPPED_ONCE) {
            bool rewritten = false;
            for (const SampleSubstitution& s : SAMPLE_SUBSTITUTIONS) {
                if (s.program == program) {
                    // This writes into the program's own layer, so the substitution stays for all
                    // later plays of the program.
                    layer->sampleId = s.sample;
                    rewritten = true;
                    break;
                }
            }
            if (rewritten && sample == SAMPLE_SKIPPED_ONCE)
                continue;
        }
        StartLayer(layer, position, program, handle, follow);
    }
    e.playOwner = -1;
    return handle;
}

// Stops one voice for the stop operations: the deferred voice gives its start up, the others lose
// any delay and the waiting bit and stop when they hold a channel.
void StopMatchedVoice(int32_t index)
{
    SoundVoice& v = Voices()[index];
    if (index == SOUND_DEFERRED_VOICE) {
        ClearDeferredVoice();
        return;
    }
    v.delay = 0;
    v.flags &= ~VOICE_WAITING;
    if (v.channel != -1)
        SoundStopVoice(&v);
}

template <typename Match>
int32_t StopWhere(int32_t lastVoice, Match match)
{
    // Matching pending starts are dropped first, then voices 0..lastVoice. The voice being started
    // is skipped. The count includes matched voices that held no channel.
    EngineLock hold;
    PendingDropWhere(match);
    const int32_t starting = g_SoundEngine.startingVoice.load();
    int32_t count = 0;
    for (int32_t v = 0; v <= lastVoice; ++v) {
        if (v == starting || !match(Voices()[v]))
            continue;
        ++count;
        StopMatchedVoice(v);
    }
    return count;
}

void PendingUpdate(uint32_t ticks)
{
    SoundEngine& e = g_SoundEngine;
    EngineLock hold;
    SoundPendingStart* r = e.pending.active;
    while (r) {
        SoundPendingStart* next = r->next;
        SoundVoice& p = r->voice;
        // A delay counts down by the ticks elapsed. For example, delay 5 becomes 2 after 3 ticks,
        // then 0 after 3 more. At 0 the record gets a fresh start tick and serial.
        if (p.delay > 0) {
            p.delay = std::max<int32_t>(0, p.delay - static_cast<int32_t>(ticks));
            if (p.delay == 0) {
                p.startTick = e.tick;
                p.serialToUse = NextSerial();
            }
        } else if (e.tick - p.startTick < SOUND_PENDING_WAIT_TICKS) {
            const int32_t index = VoicePick(p.priority);
            // A stolen voice only stops here. The break leaves this and all later records for a
            // following update.
            if (index < 0 || index == SOUND_DEFERRED_VOICE || Voices()[index].channel != -1)
                break;
            const int32_t channel = AudioBridgeAllocate(p.sampleId);
            if (channel < 0)
                break;
            SoundVoice& v = Voices()[index];
            // The whole pending voice is copied, then the index, channel, serial and start tick
            // are set for the real slot.
            v = p;
            v.index = index;
            v.channel = channel;
            v.serial = p.serialToUse;
            v.startTick = e.tick;
            e.voiceChannels[index] = static_cast<int16_t>(channel);
            VoiceApplyAndStart(v.serial, v.position);
            PendingRelease(r);
        } else {
            PendingRelease(r);
        }
        r = next;
    }
}

void ReadMasterFactors()
{
    SoundEngine& e = g_SoundEngine;
    // Volume bytes 0..255 become factors 0..1. For example, 255 gives 1 and 51 gives 0.2.
    e.effectsFactor = e.game.effectsVolume / 255.0f;
    e.musicFactor = e.game.musicVolume / 255.0f;
    e.speechFactor = e.game.speechVolume / 255.0f;
}

void SoundEngineSetup()
{
    SoundEngine& e = g_SoundEngine;
    // setUp stays 0 until the end of setup, so plays and updates during it return at once.
    e.setUp.store(0);
    e.lockInUse = g_CommandLine.soundThread != 0 ? 1 : 0;
    // The token lock is created only when the sound-thread switch is set, and only once, while
    // host is still null.
    if (e.lockInUse != 0 && e.lock.host == nullptr)
        TokenLockCreate(&e.lock, &e.lockSlot);
    EngineLock hold;
    e.requestedChannels = SOUND_ENGINE_CHANNELS;
    e.eventCount = SOUND_EVENT_COUNT;
    AudioBridgeConfig config;
    config.channels = e.requestedChannels;
    AudioBridgeCreate(e.playerToken, &config);
    std::fill(std::begin(e.voiceChannels), std::end(e.voiceChannels), int16_t{-1});
    e.allocationCount = 0;
    e.startingVoice.store(-1);
    e.tick = 0;
    e.voiceSerial = 0;
    e.handleCounter = 0;
    e.lastProgram = -1;
    e.ambientEffect = 0;
    e.lastAmbientTick = 0;
    e.randomPan = 64;
    e.effectMixAddition = 0;
    e.listener = nullptr;
    e.muffle = 0;
    e.mute = SoundMuteState{};
    e.playEffect = -1;
    e.playOwner = -1;
    e.playVolume = nullptr;
    PendingInit();
    e.voiceTable.engine = &e;
    for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
        ClearVoice(&Voices()[v], v);
    SoundBuildStepTable();
    g_SoundFalloffR2 = SOUND_FALLOFF_START * SOUND_FALLOFF_START;
    // The game copy is taken before the master factors and the stereo flag, which are both read
    // from it.
    TakeGameCopy();
    ReadMasterFactors();
    e.nonPositional = 0;
    e.ambientReplay = 1;
    e.stereo = e.game.stereo != 0 ? 1 : 0;
    e.pitchScale = 1.0f;
    RefreshTables();
    e.setUp.store(1);
    std::fprintf(stderr, "Sound engine: %d voices on %d channels, %d programs, %d effects samples%s\n",
                 SOUND_VOICES, g_SoundChannelCount, e.programCount, EffectsBankCount(),
                 e.lockInUse != 0 ? ", locked for the sound thread" : "");
}

uint32_t SoundEngineUpdate()
{
    SoundEngine& e = g_SoundEngine;
    if (e.setUp.load() == 0)
        return 0;
    // The outer hold makes the whole update one locked step. The inner holds only nest inside it.
    EngineLock whole;
    // On the game thread the update reads the game as it is; on the sound thread only what the
    // game thread handed over.
    if (e.lockInUse == 0)
        TakeGameCopy();
    ReadMasterFactors();
    const uint32_t ticks = SoundTicks();
    {
        EngineLock hold;
        int32_t music = e.game.musicVolume;
        // A region volume scales the game's music volume. For example, music 200 with region 128
        // gives 100. A region value of 0 leaves the music volume unscaled.
        if (const int32_t region = s_RegionMusicVolume.load(); region > 0) music = music * region / 255;
        SetMusicVolume(music);
        StopFadedChannels();
        VoicesUpdate(ticks);
    }
    PendingUpdate(ticks);
    // The ambient effect replays every SOUND_AMBIENT_REPLAY_TICKS during gameplay. It plays at the
    // position of the view nearest the origin, or at the origin when there is none.
    if (g_CommandLine.ambientSoundsOff == 0 && e.ambientReplay != 0 &&
        g_GameModeNow.load() == MODE_GAMEPLAY && e.ambientEffect > 0 &&
        e.tick - e.lastAmbientTick >= SOUND_AMBIENT_REPLAY_TICKS) {
        float origin[3] = {0.0f, 0.0f, 0.0f};
        const SoundListener* listener = SoundNearestView(origin);
        float at[3] = {0.0f, 0.0f, 0.0f};
        if (listener)
            std::copy(listener->position, listener->position + 3, at);
        EnginePlay(e.ambientEffect, at, nullptr, -1);
        e.lastAmbientTick = e.tick;
    }
    // Ticks are added after the pending walk and the ambient check, so both used the tick from
    // before this update.
    e.tick += ticks;
    return e.tick;
}

} // namespace

SoundVoice* SoundEngineVoice(int32_t v)
{
    // Returns null outside 0..SOUND_VOICE_RECORDS-1.
    return v >= 0 && v < SOUND_VOICE_RECORDS ? &Voices()[v] : nullptr;
}

int32_t SoundPendingCount()
{
    EngineLock hold;
    int32_t n = 0;
    for (const SoundPendingStart* r = g_SoundEngine.pending.active; r; r = r->next)
        ++n;
    return n;
}

// ---- Game operations --------------------------------------------------------------------------

void SoundEngineInit() { SoundEngineSetup(); }

SoundHandle SoundPlayAt(int32_t effectId, float x, float y, float z, const float* follow,
                        intptr_t owner)
{
    EngineLock hold;
    // The game copy is refreshed under the same hold as the play.
    TakeGameCopy();
    float position[3] = {x, y, z};
    return EnginePlay(effectId, position, follow, owner);
}

SoundHandle SoundPlayAtScaled(int32_t effectId, float x, float y, float z, const float* follow,
                              intptr_t owner, float pitchScale)
{
    EngineLock hold;
    g_SoundEngine.pitchScale = pitchScale;
    const SoundHandle handle = SoundPlayAt(effectId, x, y, z, follow, owner);
    // Resets the scale to 1.0, not to whatever value it had before the call.
    g_SoundEngine.pitchScale = 1.0f;
    return handle;
}

SoundHandle SoundPlay(int32_t effectId)
{
    EngineLock hold;
    const int32_t saved = g_SoundEngine.nonPositional;
    // The non-positional flag applies to this play only, and the previous value is restored after.
    g_SoundEngine.nonPositional = 1;
    const SoundHandle handle = SoundPlayAt(effectId, 0.0f, 0.0f, 0.0f, nullptr, -1);
    g_SoundEngine.nonPositional = saved;
    return handle;
}

void SpeechPlay(int32_t phraseId)
{
    TakeGameCopy();
    // The speech volume is read from the freshly taken game copy.
    QueueSpeechPhrase(phraseId, g_SoundEngine.game.speechVolume);
}

int32_t SoundStop(SoundHandle handle)
{
    // A handle of -1 matches nothing, so this returns 0 without taking the lock.
    if (handle == -1)
        return 0;
    return StopWhere(SOUND_DEFERRED_VOICE,
                     [handle](const SoundVoice& v) { return v.handle == handle; });
}

void SoundStopEffect(int32_t effectId)
{
    const int16_t id = static_cast<int16_t>(effectId);
    StopWhere(SOUND_DEFERRED_VOICE, [id](const SoundVoice& v) { return v.effectId == id; });
}

void SoundStopOwner(intptr_t owner)
{
    StopWhere(SOUND_DEFERRED_VOICE, [owner](const SoundVoice& v) { return v.owner == owner; });
}

void SoundStopGroup(uint32_t mask)
{
    StopWhere(SOUND_DEFERRED_VOICE, [mask](const SoundVoice& v) { return (v.flags & mask) != 0; });
}

void SoundStopAll(int32_t keepEffectId)
{
    {
        EngineLock hold;
        const int16_t keep = static_cast<int16_t>(keepEffectId);
        // Voices hold effect id -1 once free; a kept id of -1 keeps nothing that sounds.
        StopWhere(SOUND_VOICES - 1, [keep](const SoundVoice& v) {
            return v.effectId != keep || keep == -1;
        });
        // The effect-mix addition set by SoundSetEffectMix is cleared along with the voices.
        g_SoundEngine.effectMixAddition = 0;
    }
    // Speech is stopped after the engine lock is released.
    StopSpeech();
}

int32_t SoundHandleVoices(SoundHandle handle)
{
    if (handle == -1)
        return 0;
    EngineLock hold;
    int32_t n = 0;
    for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
        if (Voices()[v].handle == handle)
            ++n;
    return n;
}

void MusicPlay(int32_t id)
{
    if (id == g_MusicTrack)
        return;
    g_MusicTrack = id;
    // Only track 0 sends a stop to the CD. Other ids are only recorded here.
    if (id == 0)
        CdPlayGameMusic(-1);
}

int32_t MusicCurrent() { return g_MusicTrack; }

// The value is clamped to 0..255. The update treats 0 as no scaling.
void MusicSetVolume(int32_t volume) { s_RegionMusicVolume.store(std::clamp(volume, 0, 255)); }

void MusicStop() { CdPlayGameMusic(-1); }

void SoundSetAmbient(int32_t effectId)
{
    EngineLock hold;
    g_SoundEngine.ambientEffect = effectId;
    // An effect id of 0 also turns the replay off.
    g_SoundEngine.ambientReplay = effectId != 0 ? 1 : 0;
}

void SoundAmbientOff()
{
    EngineLock hold;
    g_SoundEngine.ambientReplay = 0;
}

void SoundAmbientOn()
{
    EngineLock hold;
    g_SoundEngine.ambientReplay = 1;
}

void SoundSetNonPositional(int32_t flag)
{
    EngineLock hold;
    g_SoundEngine.nonPositional = flag;
}

// The view is read here, on the game thread that owns it; the engine keeps a copy.
void SoundSetListenerView(const ViewRecord* view)
{
    EngineLock hold;
    g_SoundEngine.namedListener = g_AudioHooks.listenerOf(view);
    // The listener points at the engine's own copy, not at the view.
    g_SoundEngine.listener = &g_SoundEngine.namedListener;
}

void SoundSetMuffle(int32_t flag)
{
    EngineLock hold;
    g_SoundEngine.muffle = flag;
}

void SoundMute()
{
    EngineLock hold;
    // Muted with a factor of 0. SoundUnmute restores a factor of 1.
    g_SoundEngine.mute = SoundMuteState{1, 0.0f};
}

void SoundUnmute()
{
    EngineLock hold;
    g_SoundEngine.mute = SoundMuteState{0, 1.0f};
}

void SoundSetEffectMix(float value)
{
    EngineLock hold;
    // The value is clamped to 0..1 and scaled by 40. For example, 0.5 gives an addition of 20.
    g_SoundEngine.effectMixAddition =
        static_cast<int32_t>(EFFECT_MIX_RANGE * std::clamp(value, 0.0f, 1.0f));
}

void SoundClearVoiceLinks()
{
    EngineLock hold;
    // Clears every voice's follow pointer, so no voice reads the positions it pointed at after
    // this call.
    for (int32_t v = 0; v < SOUND_VOICE_RECORDS; ++v)
        Voices()[v].follow = nullptr;
}

uint32_t SoundUpdate() { return SoundEngineUpdate(); }

void SoundTakeGameCopy() { TakeGameCopy(); }

float SoundDistanceGainHeld(const float position[3], const SoundListener* listener)
{
    EngineLock hold;
    return SoundDistanceGain(position, listener);
}

// ---- Looping sounds ---------------------------------------------------------------------------

namespace {

// Unlinks the record from whichever list head is given and clears both of its links.
void LoopUnlink(SoundLoopRecord** head, SoundLoopRecord* r)
{
    if (r->prev)
        r->prev->next = r->next;
    else
        *head = r->next;
    if (r->next)
        r->next->prev = r->prev;
    r->prev = nullptr;
    r->next = nullptr;
}

void LoopPush(SoundLoopRecord** head, SoundLoopRecord* r)
{
    r->prev = nullptr;
    r->next = *head;
    if (*head)
        (*head)->prev = r;
    *head = r;
}

bool LoopIsActive(const SoundLoopList* list, const SoundLoopRecord* record)
{
    for (const SoundLoopRecord* r = list->active; r; r = r->next)
        if (r == record)
            return true;
    return false;
}

} // namespace

SoundLoopList* GetSoundLoops() { return &g_SoundLoops; }

void SoundLoopListInit(SoundLoopList* list, SoundLoopRecord* records, int32_t n)
{
    list->free = nullptr;
    list->active = nullptr;
    list->paused = 0;
    // The records are pushed from the last index down, so records[0] heads the free list.
    for (int32_t i = n - 1; i >= 0; --i) {
        records[i] = SoundLoopRecord{};
        LoopPush(&list->free, &records[i]);
    }
}

SoundLoopRecord* SoundLoopStart(SoundLoopList* list, int32_t effectId, const float position[3],
                                const float* follow, intptr_t owner)
{
    SoundLoopRecord* r = list->free;
    if (!r)
        return nullptr;
    // A free record is taken even when the play fails. The handle is then -1.
    LoopUnlink(&list->free, r);
    LoopPush(&list->active, r);
    r->handle = SoundPlayAt(effectId, position[0], position[1], position[2], follow, owner);
    r->effectId = effectId;
    std::copy(position, position + 3, r->position);
    r->follow = follow;
    return r;
}

int32_t SoundLoopStop(SoundLoopList* list, SoundLoopRecord* record)
{
    // Records that are not on the active list are refused with 0.
    if (!record || !LoopIsActive(list, record))
        return 0;
    SoundStop(record->handle);
    LoopUnlink(&list->active, record);
    LoopPush(&list->free, record);
    return 1;
}

void SoundLoopsPause(SoundLoopList* list)
{
    // The sounds stop but the records stay active, so SoundLoopsResume can replay them.
    for (SoundLoopRecord* r = list->active; r; r = r->next)
        SoundStop(r->handle);
    list->paused = 1;
}

void SoundLoopsResume(SoundLoopList* list)
{
    // Each loop is replayed with owner -1 and gets a new handle.
    for (SoundLoopRecord* r = list->active; r; r = r->next)
        r->handle = SoundPlayAt(r->effectId, r->position[0], r->position[1], r->position[2],
                                r->follow, -1);
    list->paused = 0;
}

void SoundLoopsCheck(SoundLoopList* list)
{
    // Skipped while paused, because the paused loops' handles have been stopped on purpose.
    if (list->paused != 0)
        return;
    for (SoundLoopRecord* r = list->active; r; r = r->next) {
        // A loop whose voices have all ended keeps its record on the active list. It loses its
        // handle and effect id.
        if (SoundHandleVoices(r->handle) == 0) {
            r->handle = -1;
            r->effectId = -1;
        }
    }
}

void SoundLoopsRelease(SoundLoopList* list)
{
    // Every active record is stopped and returned to the free list.
    while (list->active) {
        SoundLoopRecord* r = list->active;
        SoundStop(r->handle);
        r->handle = -1;
        r->effectId = -1;
        LoopUnlink(&list->active, r);
        LoopPush(&list->free, r);
    }
}
