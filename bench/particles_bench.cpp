// particles_bench.cpp -- the particle update against its moves in the same run: ParticlesUpdate of
// 256 live particles bouncing on a floor, against 256 MoveWithCollision calls of the same
// particles under their own movement classes (at most 1.5x).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "bench_mesh.h"
#include "bench_report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/particle_effects_writer.h"
#include "game/gamestate.h"
#include "world/collision.h"
#include "world/world.h"

namespace {

constexpr int32_t FRAMES = 40;
constexpr int ROUNDS = 7;
constexpr int32_t EFFECT = 1;

// Sparks thrown up and out from one point, falling back and bouncing on the floor.
datagen::Bytes BenchEffects()
{
    datagen::EffectLayerSpec l;
    l.id = EFFECT;
    l.count = 16;
    l.lifetime = 30000;
    l.direction = {{{-1.0f, 2.0f}, {0.5f, 1.0f}, {-1.0f, 2.0f}}};
    l.gravity = {-1200.0f, 0.0f};
    l.launchSpeed = {60.0f, 60.0f};
    l.bounce = 0.5f;
    l.friction = 0.2f;
    l.wallResponse = 3;
    l.floorResponse = 3;
    datagen::ParticleEffectsWriter w;
    w.Add(l);
    return w.Build();
}

} // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    const std::string path = MapBenchImage("particles_bench", datagen::DefaultCartridgeSpec());
    if (path.empty()) return 1;
    datagen::MeshSpec meshSpec;
    meshSpec.columns = 40;
    meshSpec.rows = 40;
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    if (!PublishBenchMesh("particles_bench", meshSpec, &storage, &mesh)) return 1;
    CollisionInitClasses();
    const float box[6] = {-100000.0f, -100000.0f, -100000.0f, 100000.0f, 100000.0f, 100000.0f};
    std::memcpy(g_LevelBoundingBox, box, sizeof box);
    g_FrameTicks = 1.0f;

    const datagen::Bytes effects = BenchEffects();
    const ByteView table{effects.data(), static_cast<uint32_t>(effects.size())};
    const float centre[3] = {300.0f, 5.0f, 300.0f};
    CollisionRegion* region = FindRegionAtPoint(&g_WorldState, centre);
    if (!region) {
        std::printf("particles_bench: no region under the spawn point\n");
        return 1;
    }

    // A fresh pool of 256 particles over the floor, the same each round.
    static ParticleSlot s_Copies[PARTICLE_COUNT];
    auto fill = [&] {
        g_RandomState = 1234;
        ParticlesInit(g_ParticleSystem, table, -1);
        for (int32_t i = 0; i < PARTICLE_COUNT / 16; ++i)
            ParticleSpawnEffect(g_ParticleSystem, {.effectId = EFFECT,
                                                   .position = {centre[0], centre[1], centre[2]},
                                                   .region = region});
        std::memcpy(static_cast<void*>(s_Copies), g_ParticleSystem->slots, sizeof s_Copies);
    };
    fill();
    if (ParticleLiveCount(g_ParticleSystem) != PARTICLE_COUNT) {
        std::printf("particles_bench: %d particles made, not %d\n", ParticleLiveCount(g_ParticleSystem), PARTICLE_COUNT);
        return 1;
    }
    auto update = [&] {
        fill();
        for (int32_t f = 0; f < FRAMES; ++f) ParticlesUpdate(g_ParticleSystem);
    };
    auto moves = [&] {
        fill();
        for (int32_t f = 0; f < FRAMES; ++f)
            for (ParticleSlot& p : s_Copies)
                MoveWithCollision(&p.header, p.header.position[0], p.header.position[1], p.header.position[2],
                                  &p.movement, g_ParticleContact);
    };
    const BestPair best = BestSecondsInTurns(ROUNDS, update, moves);
    const double ratio = best.first / best.second;
    std::printf("particles_bench: %d updates of %d particles %.3f ms, their moves %.3f ms: %.2fx (at most 1.5x)\n",
                FRAMES, PARTICLE_COUNT, best.first * 1e3, best.second * 1e3, ratio);
    std::filesystem::remove(path);
    return ReportVerdict("particles_bench", ratio <= 1.5);
}
