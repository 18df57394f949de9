// voicemix.cpp -- voice set-up, update and positional mixing: the listener, distance gain and its
// falloff curves, the attenuation steps, volume and pan envelopes, master and per-effect gains,
// the muffle, and the rules that end a voice.
#include <algorithm>
#include <bit>
#include <cmath>

#include "audio/channels.h"
#include "audio/soundengine.h"
#include "base/math.h"

// Indexed by step magnitude. It stays all zero, so every voice is silent, until
// SoundBuildStepTable fills it.
int16_t SOUND_STEP_TABLE[SOUND_STEP_COUNT];
// VoiceUpdateVolume rewrites this for each voice it updates, and SoundDistanceGain reads it. A
// gain therefore uses the radius set by the latest update.
float g_SoundFalloffR2 = SOUND_FALLOFF_START * SOUND_FALLOFF_START;

namespace {

constexpr float STEP_FRACTION = 0.011111111f;   // 1/90 as the table was always built
constexpr float PAN_CLOSE_SQUARED = 100.0f;     // closer than 10 units across: centre
constexpr float KEPT_GAIN_END = 0.075f;         // quieter voices end
// This effect is exempt from VoiceUpdate's rule that ends quiet voices.
constexpr int16_t EFFECT_NEVER_INAUDIBLE = 552;
constexpr float CINEMA_GLIDE = 0.017f;          // kept gain per tick during a cut-scene
// Applied once, at set-up, while the cinema camera is on.
constexpr float CINEMA_EFFECT_GAIN = 0.8f;
// These multiply the squared radius, so curve 1's radius grows by sqrt(1.25), about 1.118, and
// curve 2's by sqrt(1.5).
constexpr float CURVE1_RADIUS = 1.25f;
constexpr float CURVE2_RADIUS = 1.5f;

struct EffectGainRow {
    float effectId;
    float gain;
};
// Searched linearly by SoundEffectGain, where the first row with an id wins; ids with no row get
// 1.0.
constexpr EffectGainRow EFFECT_GAINS[31] = {
    {10, 0.85f}, {11, 0.85f}, {12, 0.85f}, {20, 0.9f},  {30, 1.0f},  {40, 1.0f},  {50, 1.0f},
    {60, 1.0f},  {61, 1.0f},  {70, 1.0f},  {80, 1.0f},  {81, 1.0f},  {82, 1.0f},  {90, 0.9f},
    {92, 1.0f},  {93, 1.0f},  {91, 1.0f},  {100, 1.0f}, {110, 1.0f}, {120, 1.0f}, {150, 1.0f},
    {160, 1.0f}, {170, 1.0f}, {180, 1.0f}, {190, 1.0f}, {200, 1.0f}, {200, 1.0f}, {220, 1.0f},
    {230, 1.0f}, {240, 1.0f}, {250, 1.0f},
};

// The amplitude of a truncated step; steps beyond +-90 are silent.
float StepAmplitude(float step)
{
    // Truncates toward zero, then takes the magnitude: -45.7 reads entry 45.
    const int32_t s = std::abs(static_cast<int32_t>(step));
    return s < SOUND_STEP_COUNT ? static_cast<float>(SOUND_STEP_TABLE[s]) : 0.0f;
}

float Short(uint16_t v) { return ShortFloatToFloat(v); }

// Moves value toward target by rate x ticks without passing it (a positive rate falls).
float StepEnvelope(float value, float target, float rate, uint32_t ticks)
{
    // Example: value 1.0, target 0.2, rate 0.1 and 3 ticks give 0.7; the next 3 ticks give 0.4,
    // then 0.2 is held. A zero rate never moves.
    const float next = value - rate * static_cast<float>(ticks);
    if (rate > 0.0f)
        return std::max(next, target);
    if (rate < 0.0f)
        return std::min(next, target);
    return value;
}

// Counts an envelope's delay down; true while it still waits.
bool EnvelopeWaits(SoundEnvelope* entry, uint32_t ticks)
{
    // The call that brings the delay to 0 still reports waiting. For example, delay 5 with 8 ticks
    // becomes 0 and returns true, and the next call returns false. It counts down the voice's own
    // copy of the entry.
    if (entry->delay <= 0)
        return false;
    entry->delay = static_cast<int16_t>(std::max<int32_t>(0, entry->delay - static_cast<int32_t>(ticks)));
    return true;
}

bool Positional(const SoundVoice* v) { return v->nonPositional == 0; }

void VoiceSetupVolume(SoundVoice* v, const SoundLayer* layer)
{
    const SoundEngine& e = g_SoundEngine;
    v->effectGain = SoundEffectGain(v->effectId);
    if (e.game.cinemaCamera != 0)
        v->effectGain *= CINEMA_EFFECT_GAIN;
    const SoundEnvelope* envelope =
        layer->volumeEnvelope != -1 ? VolumeEnvelope(layer->volumeEnvelope) : nullptr;
    // The step comes from the envelope's short-float scale step, or from the layer's fixed step
    // when no envelope is named.
    const float step = envelope ? Short(envelope->scaleStep) : static_cast<float>(layer->volumeStep);
    float c = 1.0f;
    // The random factor c and the distance gain apply only to positional voices without
    // LAYER_NO_DISTANCE and with a listener; other voices keep c = 1 and gain 1.
    if ((v->flags & LAYER_NO_DISTANCE) == 0 && Positional(v) && e.listener) {
        const float a = e.playVolume ? e.playVolume->minimum / 100.0f : 1.0f;
        const float b = e.playVolume ? e.playVolume->maximum / 100.0f : 1.0f;
        // With minimum 100%, c is 1 whatever the maximum. With 50/50 it is 0.5, and with 50/80 it
        // is 0.5 plus RandomFloat(0.3).
        if (a == 1.0f)
            c = 1.0f;
        else if (b == a)
            c = a;
        else
            c = a + RandomFloat(b - a);
        v->startGain = v->keptGain =
            SoundCurveGain(v->curve, SoundDistanceGain(v->position, e.listener));
    } else {
        v->startGain = v->keptGain = 1.0f;
    }
    const float amplitude = StepAmplitude(step);
    if ((v->flags & LAYER_VOLUME_ENVELOPE) && envelope) {
        SoundVolumeEnvelopeState& s = v->volumeEnvelope;
        s.entry = *envelope;
        const float start = Short(envelope->startValue);
        const float target = Short(envelope->targetValue);
        // The envelope's start level is applied only here, at set-up. Updates multiply the stored
        // scale step by the envelope value instead.
        v->currentVolume = static_cast<int32_t>(
            static_cast<float>(static_cast<int32_t>(amplitude * start)) * c);
        // The scale step is rewritten as the upper half of amplitude * c's float bits, so later
        // Short() reads give that scaled amplitude with its low mantissa bits dropped.
        s.entry.scaleStep = static_cast<uint16_t>(HighWord(std::bit_cast<int32_t>(amplitude * c)));
        v->baseVolume = static_cast<int32_t>(Short(s.entry.scaleStep));
        // Rate per tick: start 1, target 0 and duration 50 give 0.02. A zero duration gives rate
        // 0, so the value stays at start.
        s.rate = envelope->duration != 0 ? (start - target) / envelope->duration : 0.0f;
        s.value = start;
    } else {
        // A layer flagged for an envelope it does not name plays at its fixed step.
        v->flags &= ~LAYER_VOLUME_ENVELOPE;
        // Example: step 45 and c = 1 give 1000.
        v->currentVolume = v->baseVolume = static_cast<int32_t>(amplitude * c);
    }
}

void VoiceSetupPan(SoundVoice* v, const SoundLayer* layer)
{
    const SoundEngine& e = g_SoundEngine;
    SoundPanEnvelopeState& s = v->panEnvelope;
    const SoundEnvelope* envelope =
        layer->panEnvelope != -1 ? PanEnvelope(layer->panEnvelope) : nullptr;
    if (envelope) {
        s.entry = *envelope;
        const float start = Short(envelope->startValue);
        const float target = Short(envelope->targetValue);
        // A zero duration reaches the target on the first step.
        s.rate = envelope->duration != 0 ? (start - target) / envelope->duration
                                          : (start - target);
        s.value = start;
        s.active = 1;
        // The channel's pan starts at the envelope's start value.
        v->pan = static_cast<int16_t>(start);
        return;
    }
    s.active = 0;
    v->pan = 64;
    // Stereo positional voices pan by position when their effect id is 256 or more; lower ids
    // share e.randomPan.
    if (Positional(v) && e.stereo != 0)
        v->pan = v->effectId >= 256 ? static_cast<int16_t>(SoundPanFromPosition(v->position, e.listener))
                                    : static_cast<int16_t>(e.randomPan);
}

void VoiceUpdateVolume(SoundVoice* v, uint32_t ticks)
{
    const SoundEngine& e = g_SoundEngine;
    const SoundListener* listener = e.listener;
    // The radius is the listener's far plane, but never less than SOUND_FALLOFF_MIN.
    float r = listener ? std::max(listener->farPlane, SOUND_FALLOFF_MIN) : SOUND_FALLOFF_MIN;
    g_SoundFalloffR2 = r * r;
    if (v->curve == 1)
        g_SoundFalloffR2 *= CURVE1_RADIUS;
    else if (v->curve == 2)
        g_SoundFalloffR2 *= CURVE2_RADIUS;
    const float m = SoundMasterFactor(v);
    // Following voices recompute their gain at every update. During a cinema the gain moves toward
    // the new value by CINEMA_GLIDE per call rather than jumping to it.
    if ((v->flags & LAYER_FOLLOW) && Positional(v) && (v->flags & LAYER_NO_DISTANCE) == 0) {
        const float g = SoundCurveGain(v->curve, SoundDistanceGain(v->position, listener));
        if (e.game.cinemaPlaying != 0)
            MoveToward(&v->keptGain, g, CINEMA_GLIDE);
        else
            v->keptGain = g;
    } else {
        // Non-following voices have keptGain reset to 1, so VoiceUpdate's quiet-voice rule affects
        // them only through their set-up gain until this first update.
        v->keptGain = 1.0f;
    }
    int32_t out;
    if (v->flags & LAYER_VOLUME_ENVELOPE) {
        SoundVolumeEnvelopeState& s = v->volumeEnvelope;
        if (!EnvelopeWaits(&s.entry, ticks)) {
            const float target = Short(s.entry.targetValue);
            s.value = StepEnvelope(s.value, target, s.rate, ticks);
            // Reaching a target of zero stops the voice.
            if (s.value == target && target == 0.0f)
                SoundStopVoice(v);
        }
        // Example: scaled amplitude 1000 with envelope value 0.5 gives 500.
        v->currentVolume = static_cast<int32_t>(Short(s.entry.scaleStep) * s.value);
        out = static_cast<int32_t>(static_cast<float>(v->currentVolume) * v->keptGain * m);
    } else {
        // Non-following voices keep the distance gain from set-up.
        const float g = (v->flags & LAYER_FOLLOW) ? v->keptGain : v->startGain;
        out = static_cast<int32_t>(static_cast<float>(v->currentVolume) * g * m);
    }
    AudioBridgeSelect(v->channel);
    // Example: currentVolume 1000, kept gain 0.5, master 0.8 and effect gain 0.85 give out 400,
    // sent as 340.
    AudioBridgeSetVolume(static_cast<int32_t>(static_cast<float>(out) * v->effectGain));
}

void VoiceUpdatePan(SoundVoice* v, uint32_t ticks)
{
    const SoundEngine& e = g_SoundEngine;
    // Mono output forces every channel to centre, whatever the envelope says.
    if (e.stereo == 0) {
        AudioBridgeSelect(v->channel);
        AudioBridgeSetPan(64);
        return;
    }
    SoundPanEnvelopeState& s = v->panEnvelope;
    if (s.active != 0) {
        // A zero-duration envelope steps one tick by its full span (start - target), landing on
        // the target at once.
        if (!EnvelopeWaits(&s.entry, ticks))
            s.value = StepEnvelope(s.value, Short(s.entry.targetValue), s.rate,
                                   s.entry.duration != 0 ? ticks : 1);
        v->pan = static_cast<int16_t>(s.value);
    } else if ((v->flags & LAYER_FOLLOW) == 0 || !Positional(v)) {
        v->pan = 64;   // the channel keeps its start pan
        return;
    } else {
        v->pan = static_cast<int16_t>(SoundPanFromPosition(v->position, e.listener));
    }
    AudioBridgeSelect(v->channel);
    AudioBridgeSetPan(v->pan);
}

} // namespace

void SoundBuildStepTable()
{
    for (int32_t i = 0; i < SOUND_STEP_COUNT; ++i) {
        // f falls from 1 to 0 as i rises. Entry 0 is 32000; entry 45 gives f = 0.5, 0.5 to the
        // fifth is 0.03125, so 1000.
        const float f = static_cast<float>(90 - i) * STEP_FRACTION;
        SOUND_STEP_TABLE[i] = static_cast<int16_t>(32000.0f * (f * f * f * f * f));
    }
}

// Speech layers use the speech factor and are never muffled. The muffle halves only eligible
// effects.
float SoundMasterFactor(const SoundVoice* v)
{
    const SoundEngine& e = g_SoundEngine;
    if (v->flags & LAYER_SPEECH)
        return e.speechFactor;
    return v->muffleEligible != 0 && e.muffle != 0 ? e.effectsFactor * 0.5f : e.effectsFactor;
}

// The caller's position is clamped in place before the search.
const SoundListener* SoundNearestView(float position[3])
{
    VecLimitLength(position, SOUND_POSITION_LIMIT);
    const SoundGameCopy& game = g_SoundEngine.game;
    const SoundListener* best = nullptr;
    float bestD2 = 0.0f;
    for (int32_t i = 0; i < game.viewCount; ++i) {
        const SoundListener* v = &game.views[i];
        const float* c = v->position;
        const float dx = c[0] - position[0];
        const float dy = c[1] - position[1];
        const float dz = c[2] - position[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        // The nearest view by squared distance wins, and ties keep the earlier view. With no
        // views, the built-in listener is used only while it listens; otherwise the result is
        // null.
        if (!best || d2 < bestD2) {
            best = v;
            bestD2 = d2;
        }
    }
    if (best)
        return best;
    return game.builtInListens != 0 ? &game.builtIn : nullptr;
}

float SoundDistanceGain(const float position[3], const SoundListener* listener)
{
    if (!listener)
        return 0.0f;
    const float* c = listener->position;
    const float dx = c[0] - position[0];
    const float dy = c[1] - position[1];
    const float dz = c[2] - position[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    // Gain falls linearly in squared distance. For example, a radius of 100 (R2 = 10000) and a
    // distance of 50 (d2 = 2500) give 0.75; at 100 or beyond, the gain is 0.
    if (d2 >= g_SoundFalloffR2)
        return 0.0f;
    return 1.0f - d2 / g_SoundFalloffR2;
}

float SoundCurveGain(int32_t curve, float g)
{
    // Example with g = 0.75: curve 0 gives g^8, about 0.10; curve 1 gives 0.5625; curve 2 gives
    // 0.75. Any other curve is silent.
    switch (curve) {
    case 0: {
        const float g2 = g * g;
        const float g4 = g2 * g2;
        return g4 * g4;
    }
    case 1:
        return g * g;
    case 2:
        return g;
    default:
        return 0.0f;
    }
}

int32_t SoundPanFromPosition(const float position[3], const SoundListener* listener)
{
    if (!listener)
        return 64;
    // The way to the sound, turned into the camera's frame: a view has its camera's +x on its
    // right, so a sound on that side pans right.
    const float d[3] = {position[0] - listener->position[0],
                        position[1] - listener->position[1],
                        position[2] - listener->position[2]};
    // Only the horizontal x and z offsets count; a sound closer than 10 units across is centred
    // whatever its height.
    if (d[0] * d[0] + d[2] * d[2] < PAN_CLOSE_SQUARED)
        return 64;
    float local[3];
    MatInverseRotateVector(listener->cameraMatrix, d, local);
    float x = local[0];
    float z = local[2];
    const float length = std::sqrt(x * x + z * z);
    if (length != 0.0f) {
        x /= length;
        z /= length;
    }
    if (x == 0.0f)
        return 64;
    // After normalising, s equals |x|. A sound straight to the right (x = 1, z = 0) gives 128, and
    // one at 45 degrees gives about 64 + 45 = 109.
    const float s = std::sin(ArcCos(std::clamp(z, -1.0f, 1.0f)));
    return static_cast<int32_t>(x > 0.0f ? 64.0f + 64.0f * s : 64.0f - 64.0f * s);
}

float SoundEffectGain(int32_t effectId)
{
    // Ids above 255 always get 1.0.
    if (effectId > 255)
        return 1.0f;
    const float id = static_cast<float>(effectId);
    for (const EffectGainRow& row : EFFECT_GAINS)
        if (row.effectId == id)
            return row.gain;
    return 1.0f;
}

void VoiceSetupLayer(SoundVoice* voice, const SoundLayer* layer)
{
    voice->pitch = 0.0f;   // pitch is carried, never applied
    // The pitch envelope is copied only when its index resolves to an entry.
    if (layer->pitchEnvelope != -1 && PitchEnvelope(layer->pitchEnvelope))
        voice->pitchEnvelope = *PitchEnvelope(layer->pitchEnvelope);
    VoiceSetupVolume(voice, layer);
    VoiceSetupPan(voice, layer);
}

void VoicesUpdate(uint32_t ticks)
{
    // The voice being started is skipped, as are voices without a channel.
    const int32_t starting = g_SoundEngine.startingVoice.load();
    for (int32_t v = 0; v < SOUND_VOICES; ++v) {
        SoundVoice* voice = SoundEngineVoice(v);
        if (v != starting && voice->channel != -1)
            VoiceUpdate(voice, ticks);
    }
}

void VoiceUpdate(SoundVoice* v, uint32_t ticks)
{
    SoundEngine& e = g_SoundEngine;
    // The nearest view is picked per voice and used by the volume and pan updates below. The pick
    // also clamps v->position, and uses the position from before the follow copy.
    e.listener = SoundNearestView(v->position);
    AudioBridgeSelect(v->channel);
    const bool playing = AudioBridgeIsPlaying() != 0;
    // stopRequested is never cleared here. Once set by a quiet voice, an envelope at zero volume,
    // or an ambient voice whose effect is no longer the ambient one, it stops the voice.
    if ((v->keptGain <= KEPT_GAIN_END && v->effectId != EFFECT_NEVER_INAUDIBLE) ||
        ((v->flags & LAYER_VOLUME_ENVELOPE) && v->currentVolume == 0) ||
        (v->ambient != 0 && v->effectId != e.ambientEffect))
        v->stopRequested = 1;
    // A stop is issued only while the channel plays; a finished channel falls through to the
    // release below.
    if (playing && v->stopRequested != 0) {
        SoundStopVoice(v);
        return;
    }
    if (playing) {
        if (v->follow)
            std::copy(v->follow, v->follow + 3, v->position);
        VoiceUpdateVolume(v, ticks);
        VoiceUpdatePan(v, ticks);
        return;
    }
    // The channel has finished, so it is freed and the voice's fields are reset to -1, marking it
    // unused.
    AudioBridgeFree(v->channel);
    e.voiceChannels[v->index] = -1;
    v->priority = 0;
    v->handle = -1;
    v->serial = -1;
    v->channel = -1;
    v->effectId = -1;
    v->sampleId = -1;
    v->owner = -1;
}
