// voicemix_test.cpp -- voice set-up and update: attenuation steps, distance gain and its curves,
// the falloff radius, pan from position, effect gains, envelopes, the position limit, voices that
// ignore distance, and what the channels finally render.
#include <cmath>
#include <vector>

#include "data/streaming.h"
#include "engine_fixture.h"
#include "support/cinema_state.h"

namespace {

using datagen::ShortFloatBits;
using datagen::SoundProgramWriter;

constexpr float R0 = 5120.0f;   // the falloff radius before any voice update

TEST(SoundSteps, TableRowsAndStepsOutsideAreSilent)
{
    SoundBuildStepTable();
    // Step 0 is 32000, step 45 is 1000, and steps 89 and 90 are silent.
    const int32_t rows[][2] = {{0, 32000}, {5, 24045}, {10, 17757}, {20, 9108}, {30, 4213},
                               {45, 1000}, {60, 131},  {75, 4},     {89, 0},    {90, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(SOUND_STEP_TABLE[r[0]], r[1]) << r[0];
    struct Case {
        int8_t step;
        int32_t volume;
    };
    // A negative step reads the same row as its positive (-45 gives 1000), and steps past 90 are
    // silent. The voice is non-positional, so the table value arrives unchanged.
    for (const Case c : {Case{0, 32000}, Case{-45, 1000}, Case{45, 1000}, Case{91, 0},
                         Case{-91, 0}, Case{127, 0}}) {
        SoundVoice voice;
        voice.nonPositional = 1;
        SoundLayer layer;
        layer.volumeStep = c.step;
        VoiceSetupLayer(&voice, &layer);
        EXPECT_EQ(voice.currentVolume, c.volume) << int(c.step);
    }
}

TEST(SoundDistance, GainCurvesAndThePositionLimit)
{
    ViewsReset(&g_Views);
    g_SoundFalloffR2 = R0 * R0;
    SoundTakeGameCopy();
    const SoundListener* view = &g_SoundEngine.game.builtIn;
    struct Case {
        float x, z, gain;
    };
    // The gain is 1 at the listener and 0 at the radius or beyond. At R0 / √2, d² is half of R0²,
    // which gives 0.5.
    for (const Case c : {Case{0, 0, 1.0f}, Case{R0, 0, 0.0f}, Case{0, 9000, 0.0f},
                         Case{0, R0 / std::sqrt(2.0f), 0.5f}}) {
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_NEAR(SoundDistanceGain(p, view), c.gain, 1e-5f) << c.x << " " << c.z;
    }
    // At 0.5, curve 0 gives about 0.0039, curve 1 gives 0.25, curve 2 passes the gain through and
    // curve 3 gives 0.
    EXPECT_NEAR(SoundCurveGain(0, 0.5f), 0.0039f, 0.0001f);
    EXPECT_FLOAT_EQ(SoundCurveGain(1, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(SoundCurveGain(2, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(SoundCurveGain(3, 0.5f), 0.0f);

    // The position is clamped in place, with x dropping from 30000 to 20000.
    float far[3] = {30000.0f, 0.0f, 0.0f};
    EXPECT_EQ(SoundNearestView(far), view) << "no views yet: the built-in one";
    EXPECT_FLOAT_EQ(far[0], 20000.0f);
}

TEST(SoundDistance, PanFromPositionInTheViewsFrame)
{
    ViewRecord view{};
    ViewInit(&view);
    SoundListener listener = g_AudioHooks.listenerOf(&view);
    struct Case {
        float x, z;
        int32_t pan;
    };
    // The view faces -z with +x on its right, as the picture shows it: a source at +100 pans right.
    for (const Case c : {Case{-5, -5, 64}, Case{100, 0, 128}, Case{-100, 0, 0}, Case{0, 100, 64},
                         Case{100, -100, 109}}) {
        const float p[3] = {c.x, 0.0f, c.z};
        EXPECT_EQ(SoundPanFromPosition(p, &listener), c.pan) << c.x << " " << c.z;
    }
    // Turned half round about y, the view sees the sides swapped.
    view.cameraMatrix[0] = -1.0f;
    view.cameraMatrix[10] = -1.0f;
    listener = g_AudioHooks.listenerOf(&view);
    const float west[3] = {-100.0f, 0.0f, 0.0f};
    EXPECT_EQ(SoundPanFromPosition(west, &listener), 128) << "facing +z, -x lies on the right";
    // With no listener the pan is the centre, 64.
    EXPECT_EQ(SoundPanFromPosition(west, nullptr), 64);
}

TEST_F(SoundEngineTest, SingleInstanceIsRefusedAtTheRadiusAndWhilePlaying)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 50, 0, LAYER_SINGLE_INSTANCE)})};
    Start(table);
    // At the radius the gain is 0 and nothing plays. At 100 one voice plays, and a second start is
    // refused while the first still plays.
    EXPECT_TRUE(VoicesOf(SoundPlayAt(300, R0, 0, 0, nullptr, -1)).empty());
    EXPECT_EQ(VoicesOf(SoundPlayAt(300, 100, 0, 0, nullptr, -1)).size(), 1u);
    EXPECT_TRUE(VoicesOf(SoundPlayAt(300, 50, 0, 0, nullptr, -1)).empty());
}

TEST_F(SoundEngineTest, StereoOffAndDistanceFreeVoicesPlayCentredAtFullGain)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 50, 0, LAYER_FOLLOW)}),
                      Program(301, {Layer(2, 50, 0, LAYER_NO_DISTANCE | LAYER_FOLLOW)}),
                      Program(302, {Layer(3)})};
    g_GameState.settings.stereo = 0;
    Start(table);
    SoundVoice* side = VoicesOf(SoundPlayAt(300, -100, 0, 0, nullptr, -1))[0];
    // With stereo off, the voice at -100 is still given the centre pan of 64, and its channel gets
    // pan 0.
    EXPECT_EQ(side->pan, 64);
    SoundVoice* free = VoicesOf(SoundPlayAt(301, 4000, 0, 0, nullptr, -1))[0];
    SoundVoice* flat = VoicesOf(SoundPlay(302))[0];
    SoundVoice* near = VoicesOf(SoundPlayAt(302, 4000, 0, 0, nullptr, -1))[0];
    // Layer 3 has no distance flag, so at 4000 its distance gain is nearly silent.
    EXPECT_LT(near->startGain, 0.01f);
    for (int32_t i = 0; i < 3; ++i)
        Update();
    EXPECT_EQ(ChannelPan(side), 0);
    // Voices with LAYER_NO_DISTANCE, or played without a position, keep a gain of 1 and are not
    // stopped.
    for (const SoundVoice* v : {free, flat}) {
        EXPECT_FLOAT_EQ(v->startGain, 1.0f);
        EXPECT_FLOAT_EQ(v->keptGain, 1.0f);
        EXPECT_EQ(v->stopRequested, 0);
    }
}

TEST_F(SoundEngineTest, TheFarPlaneSetsTheRadiusByCurve)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(1, 50, 0, LAYER_NO_DISTANCE)}),
                      Program(301, {Layer(1, 50, 0, LAYER_NO_DISTANCE | 0x4000)}),
                      Program(302, {Layer(1, 50, 0, LAYER_NO_DISTANCE | 0x8000)})};
    Start(table);
    StreamingConfig cache;   // the views live in a cache block
    cache.threads = false;
    StartStreaming(cache);
    ViewsInit(&g_Views, 1);
    ViewRecord* view = ViewAlloc(&g_Views);
    ASSERT_NE(view, nullptr);
    struct Case {
        float farPlane;
        int32_t effect;
        float r2;
    };
    // A far plane of 1000 still gives a radius of 3072, while 4000 gives 4000. Flag 0x4000 on the
    // playing layer scales r² by 1.25 and 0x8000 scales it by 1.5.
    for (const Case c : {Case{1000, 300, 3072.0f * 3072.0f}, Case{4000, 300, 4000.0f * 4000.0f},
                         Case{4000, 301, 4000.0f * 4000.0f * 1.25f},
                         Case{4000, 302, 4000.0f * 4000.0f * 1.5f}}) {
        view->farPlane = c.farPlane;
        // The radius is read only after one update with the effect playing.
        SoundStopAll(-1);
        Update();
        Update();
        ASSERT_EQ(VoicesOf(SoundPlay(c.effect)).size(), 1u);
        Update();
        EXPECT_FLOAT_EQ(g_SoundFalloffR2, c.r2) << c.farPlane << " " << c.effect;
    }
    ViewsReset(&g_Views);
    StopStreaming();
}

TEST_F(SoundEngineTest, EffectGainsAndTheCutSceneCamera)
{
    struct Case {
        int32_t effect;
        float gain;
    };
    // Effects 10 and 12 get 0.85, 20 and 90 get 0.9, and the others get 1.
    for (const Case c : {Case{10, 0.85f}, Case{12, 0.85f}, Case{20, 0.9f}, Case{90, 0.9f},
                         Case{30, 1.0f}, Case{13, 1.0f}, Case{300, 1.0f}})
        EXPECT_FLOAT_EQ(SoundEffectGain(c.effect), c.gain) << c.effect;
    SoundProgramWriter table;
    table.programs = {Program(10, {Layer(1)})};
    Start(table);
    EXPECT_FLOAT_EQ(VoicesOf(SoundPlay(10))[0]->effectGain, 0.85f);
    CinemaTestPlay(1, 1, 0);
    // With the cut-scene camera on, 0.85 becomes 0.68, a further factor of 0.8.
    EXPECT_FLOAT_EQ(VoicesOf(SoundPlay(10))[0]->effectGain, 0.68f);
}

TEST_F(SoundEngineTest, AFadingEnvelopeEndsItsVoiceWhenItReachesZeroAfterItsDelay)
{
    SoundProgramWriter table;
    datagen::SoundLayerDesc layer = Layer(1, 50, 0, LAYER_VOLUME_ENVELOPE);
    layer.volumeEnvelope = 0;
    table.programs = {Program(300, {layer})};
    table.volumeEnvelopes = {{ShortFloatBits(0.0f), ShortFloatBits(1.0f), ShortFloatBits(0.0f), 4, 2}};
    Start(table);
    SoundVoice* voice = VoicesOf(SoundPlay(300))[0];
    EXPECT_EQ(voice->currentVolume, 32000);
    // After two ticks of delay the volume falls by 8000 a tick, which is a quarter of 32000.
    const int32_t volumes[] = {32000, 32000, 24000, 16000, 8000};   // two ticks' delay, then 1/4
    for (int32_t expected : volumes) {
        Update();
        EXPECT_EQ(voice->currentVolume, expected);
        EXPECT_EQ(voice->stopRequested, 0);
    }
    // The sixth update reaches 0, which ends the voice.
    Update();
    EXPECT_EQ(voice->stopRequested, 1);
    EXPECT_EQ(voice->currentVolume, 0);
}

// ---- Rendered through the channels --------------------------------------------------------------

class SoundEngineRendered : public SoundEngineTest {
protected:
    // A bank of constant samples, the table, and the mix emptied up to now.
    void StartLevel(const SoundProgramWriter& table)
    {
        datagen::SampleBankWriter bank;
        // Four one-second entries hold the constant LEVEL at 22,050 Hz.
        for (int32_t n = 0; n < 4; ++n)
            bank.entries.push_back(
                datagen::RiffEntry(std::vector<int16_t>(22050, LEVEL), 22050));
        ASSERT_EQ(OpenEffectsBank(Write("q5snd.22c", bank.Build()).c_str(), nullptr), 1);
        StartOnBank(table);
        SoundMixToClock();
        // Frames mixed before the level starts are skipped by Rms.
        m_Mixed = plat::SoundMemoryFrames().size();
    }
    // RMS of one side over the last 100 ms of 200 ms mixed from now.
    void Mix() {
        g_SoundTestNow += 200;
        SoundMixToClock();
        m_Frames = plat::SoundMemoryFrames();
    }
    double Rms(int side) const
    {
        // Starting at the middle of the new frames leaves only the last 100 ms. Rounding down to
        // an even index finds a left sample, and side picks left (0) or right (1); for example,
        // 100 old values plus 8820 new ones start at 4510.
        const size_t from = m_Mixed + (m_Frames.size() - m_Mixed) / 2;
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = from - from % 2 + side; i < m_Frames.size(); i += 2, ++n)
            sum += double(m_Frames[i]) * m_Frames[i];
        // With no samples the RMS is 0.
        return n ? std::sqrt(sum / n) : 0.0;
    }

    static constexpr int16_t LEVEL = 20000;
    size_t m_Mixed = 0;
    std::vector<int16_t> m_Frames;
};

TEST_F(SoundEngineRendered, HalfGainOnTheLinearCurveIsHeardAtItsAttenuation)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(2, 50, 0, 0x8000)})};   // curve 2
    StartLevel(table);
    // Curve 2 leaves the 0.5 distance gain unchanged, and a source straight behind is centred.
    const SoundVoice* voice =
        VoicesOf(SoundPlayAt(300, 0, 0, R0 / std::sqrt(2.0f), nullptr, -1))[0];
    EXPECT_NEAR(voice->startGain, 0.5f, 1e-4f);
    EXPECT_EQ(voice->pan, 64);
    EXPECT_NEAR(ChannelVolume(voice), -1030, 1);
    Mix();
    // 10 to the power of -1030 / 2000 is about 0.3055, so both sides should measure about 6110.
    const double expected = LEVEL * std::pow(10.0, -1030.0 / 2000.0);
    EXPECT_NEAR(Rms(0), expected, expected * 0.01);
    EXPECT_NEAR(Rms(1), expected, expected * 0.01);
}

TEST_F(SoundEngineRendered, ASourceOnTheRightPansAtMaxPan)
{
    SoundProgramWriter table;
    table.programs = {Program(300, {Layer(2)})};
    StartLevel(table);
    // The listener faces -z, with +x on its right.
    const SoundVoice* voice = VoicesOf(SoundPlayAt(300, 100, 0, 0, nullptr, -1))[0];
    EXPECT_EQ(voice->pan, 128);
    Mix();
    // At pan 128 the left side measures about half the right side, a ratio of 0.501.
    EXPECT_NEAR(Rms(0) / Rms(1), 0.501, 0.501 * 0.01);
}

} // namespace
