// effects_fuzz.cpp -- fuzz target: any bytes as the level's "particle swooshes" table, whose
// records start ribbon trails on particles and on an object's bones; the trails are grown, aged
// and drawn for a bounded number of frames and the recording driver walks the lists. A record
// that fails its checks starts nothing and is reported once. With the choice's top bit, the
// bytes are a tint script instead (float words; the program's scripts end in a stop, so the words
// are followed by stop words): stepping it stays inside its words, does a bounded amount of work a
// step, and the selected tint clamps into 0..255.
#include <cmath>

#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "render/effects.h"
#include "render_harness.h"
#include "world/worldstate.h"

namespace {

constexpr int32_t FRAMES = 24;
constexpr int32_t TINT_STEPS = 200;
// Stop words after a script: enough for the longest command's arguments and the stop after it.
constexpr size_t TINT_TAIL_WORDS = 8;

alignas(16) float g_Bones[4][16];

void Trails(const std::vector<uint8_t>& table, uint8_t choice)
{
    harness::Begin({});
    HandDownRenderHooks();
    g_GameState = {};
    g_FrameTicks = 1.0f;
    g_FrameParity = 0;
    for (int32_t i = 0; i < 3; ++i) {
        g_LevelBoundingBox[i] = -1000.0f;
        g_LevelBoundingBox[3 + i] = 1000.0f;
    }
    g_WorldState.particleSwooshes.view = ByteView{table.data(), static_cast<uint32_t>(table.size())};
    InitRenderEffects(&g_RenderEffects);
    BeginEffectsFrame(&g_RenderEffects);
    const int32_t reportsBefore = TrailReportCount();

    // Three particles of trail types the choice picks; the second keyed on its owner.
    static int32_t s_Owner;
    ParticleTrailState particles[3]{};
    for (int32_t i = 0; i < 3; ++i) {
        ParticleTrailState& p = particles[i];
        void* owner = i == 1 ? static_cast<void*>(&s_Owner) : nullptr;
        const uint32_t effectFlags =
            (i == 1 ? EFFECT_TRAIL_ON_OWNER : 0) | ((choice & 0x40) ? EFFECT_TRAIL_CAMERA_FACING : 0);
        MatIdentity(p.matrix[0]);
        MatIdentity(p.matrix[1]);
        StartObjectTrail(&g_RenderEffects, &p, owner, i, effectFlags, 1, (choice + i) & 7);
    }
    FuzzCheck(g_RenderEffects.trails.activeList.count <= 3);
    for (auto& m : g_Bones) MatIdentity(m);
    float camera[16];
    MatIdentity(camera);
    for (int32_t f = 0; f < FRAMES; ++f) {
        BeginEffectsFrame(&g_RenderEffects);
        for (int32_t i = 0; i < 3; ++i) {
            float m[16];
            MatTranslation(m, static_cast<float>(3 * f), static_cast<float>(i * f), static_cast<float>(f % 5));
            AppendTrailsFromMatrix(&g_RenderEffects, &particles[i], m);
        }
        g_Bones[1][12] = static_cast<float>(f);
        AppendTrailsFromBones(&g_RenderEffects, &s_Owner, g_Bones[0], 4);
        if (f == FRAMES / 2) UpdateObjectTrails(&g_RenderEffects, &particles[choice % 3]);
        UpdateTrails(&g_RenderEffects);
        FuzzCheck(g_RenderEffects.vertexBudget >= 0 && g_RenderEffects.vertexBudget <= TRAIL_VERTEX_BUDGET);
        DrawTrails(&g_RenderEffects, camera);
        FuzzCheck(g_RenderEffects.vertexBudget >= 0);
        g_FrameParity ^= 1;
        g_FrameCounter += 1;
    }
    // Each bad record is reported once, whatever the number of starts.
    FuzzCheck(TrailReportCount() - reportsBefore <= 3);
    RecordAddArena(&g_RenderEffects, sizeof g_RenderEffects);
    harness::WalkList();
    g_WorldState.particleSwooshes = LoadedTable{};
    harness::End();
}

void Tint(const std::vector<uint8_t>& bytes, uint8_t choice)
{
    const size_t words = bytes.size() / 4;
    std::vector<float> script(words + TINT_TAIL_WORDS, 0.0f);
    if (words > 0) std::memcpy(script.data(), bytes.data(), words * 4);
    TintState state;
    static int32_t s_Owner;
    InitTintState(&state, &s_Owner);
    StartTintScript(&state, script.data());
    g_FrameTicks = 0.5f + static_cast<float>(choice & 7);
    for (int32_t step = 0; step < TINT_STEPS; ++step) {
        StepTintScript(&state);
        FuzzCheck(state.cursor >= script.data() && state.cursor < script.data() + script.size());
        FuzzCheck(state.command == TINT_IDLE || state.command == TINT_WAITING || state.command == TINT_FADING_ALPHA ||
                  state.command == TINT_FADING_COLOUR);
        SelectTint(&state);
        ClampTint();
        for (float c : g_TintColour) FuzzCheck(c >= 0.0f && c <= 255.0f);
        FuzzCheck(g_TintIntensity >= 0.0f && g_TintIntensity <= 255.0f);
        FuzzCheck(g_TintAlpha >= 0.0f && g_TintAlpha <= 255.0f);
        FuzzCheck(g_TintMode == 0 || g_TintMode == 1 || g_TintMode == 3 || g_TintMode == 6);
    }
    g_TintMode = 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t> bytes = in.bytes;   // exact-size copy
    if (in.choice & 0x80) {
        Tint(bytes, in.choice);
    } else if (bytes.size() <= 0x10000) {
        Trails(bytes, in.choice);
    }
    return 0;
}
