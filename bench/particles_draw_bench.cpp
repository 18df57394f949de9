// particles_draw_bench.cpp -- drawing the particles against writing the list: ParticlesDraw of 256
// visible sprites into one view (their matrices built afresh each round), against writing as many
// commands through DlEmit (at most 3x).
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "bench_mesh.h"
#include "bench_report.h"
#include "datagen/cartridge.h"
#include "datagen/particle_effects_writer.h"
#include "game/gamestate.h"
#include "render/displaylist.h"
#include "render/texref.h"
#include "support/wide_view.h"
#include "world/world.h"

namespace {

constexpr int ROUNDS = 25;   // best of many: a loaded machine leaves some rounds undisturbed
// Each timed step repeats its work this many times, which spreads timer resolution over many draws
// or writes.
constexpr int32_t REPEATS = 20;
constexpr int32_t EFFECT = 1;
// Every repeat reopens the list at its start, so the list only has to hold one repeat's commands.
constexpr int32_t LIST_COMMANDS = 40000;
DisplayListCommand s_List[LIST_COMMANDS];

// Builds one effect of 16 particles per spawn, and main spawns PARTICLE_COUNT / 16 of them so that
// every slot is filled.
datagen::Bytes BenchEffects()
{
    datagen::EffectLayerSpec l;
    l.id = EFFECT;
    l.textureSet = 0;
    l.count = 16;
    l.lifetime = 30000;
    l.flags = 0x1;   // alpha falls over the lifetime
    l.fadeMode = 0;
    l.frameMode = 2;
    l.offset = {{{-200.0f, 400.0f}, {-50.0f, 100.0f}, {100.0f, 400.0f}}};
    datagen::ParticleEffectsWriter w;
    w.Add(l);
    return w.Build();
}

// Counts the commands in [from, to) whose w0 is 0xFA; main requires exactly PARTICLE_COUNT of them
// after one draw.
int32_t Sprites(const DisplayListCommand* from, const DisplayListCommand* to)
{
    int32_t n = 0;
    for (const DisplayListCommand* c = from; c < to; ++c) n += c->w0 == 0xFA;
    return n;
}

} // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    const std::string path = MapBenchImage("particles_draw_bench", datagen::DefaultCartridgeSpec());
    if (path.empty()) return 1;
    g_FrameTicks = 1.0f;
    ScriptWideView();
    ViewRecord* view = static_cast<ViewRecord*>(g_Views.usedViews.head);
    if (!view) {
        std::printf("particles_draw_bench: no view\n");
        return 1;
    }
    view->fieldOfView = 47.5f;
    view->farPlane = 4000.0f;
    MatIdentity(view->cameraCopy);

    const datagen::Bytes effects = BenchEffects();
    ParticlesInit(g_ParticleSystem, ByteView{effects.data(), static_cast<uint32_t>(effects.size())}, -1);
    // A fixed seed makes the spawned particles, and so the drawn work, repeat from run to run.
    g_RandomState = 1234;
    for (int32_t i = 0; i < PARTICLE_COUNT / 16; ++i)
        ParticleSpawnEffect(g_ParticleSystem, {.effectId = EFFECT});
    ParticleSlot* first = static_cast<ParticleSlot*>(g_ParticleSystem->activeList.head);
    if (!first || g_ParticleSystem->activeList.count != PARTICLE_COUNT) {
        std::printf("particles_draw_bench: %d particles to draw, not %d\n", g_ParticleSystem->activeList.count,
                    PARTICLE_COUNT);
        return 1;
    }
    CacheBlock* held = RequestTextureHeaderNow(&first->texture);   // kept cached for the run

    int32_t commands = 0;
    int32_t sprites = 0;
    auto draw = [&] {
        for (int32_t r = 0; r < REPEATS; ++r) {
            // Clearing the flag makes each repeat rebuild every matrix; otherwise only the first
            // repeat would pay for matrix building.
            for (ParticleSlot& p : g_ParticleSystem->slots) p.flags &= ~PARTICLE_MATRIX_BUILT;
            DisplayListOpen(s_List, LIST_COMMANDS);
            ForgetRenderState();
            ParticlesDraw(g_ParticleSystem, view);
        }
        // This counts only the last repeat's commands, because each DisplayListOpen restarts the
        // list at s_List.
        commands = static_cast<int32_t>(DisplayListPosition() - s_List);
    };
    auto write = [&] {
        for (int32_t r = 0; r < REPEATS; ++r) {
            DisplayListOpen(s_List, LIST_COMMANDS);
            // Emits as many commands as one draw produced, so the ratio compares per-command cost.
            // For example, 300 drawn commands give 20 × 300 writes per step.
            for (int32_t i = 0; i < commands; ++i) DlEmit(DL_PIPE_SYNC, static_cast<uint32_t>(i));
        }
    };
    // The untimed first draw sets commands, which write needs before any timing. It also leaves
    // one draw's list in place for the sprite count.
    draw();
    sprites = Sprites(s_List, DisplayListPosition());
    if (sprites != PARTICLE_COUNT) {
        std::printf("particles_draw_bench: %d sprites drawn, not %d\n", sprites, PARTICLE_COUNT);
        return 1;
    }
    const BestPair best = BestSecondsInTurns(ROUNDS, draw, write);
    DisplayListClose();
    if (held) CacheRelease(held);
    // Draw time over write time: for example, 0.6 ms against 0.25 ms gives 2.4, which passes the
    // at-most-3 check.
    const double ratio = best.first / best.second;
    std::printf("particles_draw_bench: %d draws of %d sprites (%d commands) %.3f ms, writing them %.3f ms: %.2fx "
                "(at most 3x)\n",
                REPEATS, sprites, commands, best.first * 1e3, best.second * 1e3, ratio);
    std::filesystem::remove(path);
    return ReportVerdict("particles_draw_bench", ratio <= 3.0);
}
