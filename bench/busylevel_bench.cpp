// busylevel_bench.cpp -- a busy level as a share of the game's tick: 32 ticked actors, 256 live
// particles bouncing on the floor and 4 players on a split screen, 128 grid sections
// collected. One pass is the world's tick (collection, the views' drawing into the display lists,
// the particles, the objects' ticks, the timed events) and the players' update, with one tick of
// time per pass; its time is set against 1/15 s, the length of a tick (at most a tenth of it).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/console.h"
#include "base/framestate.h"
#include "base/math.h"
#include "bench_level.h"
#include "bench_report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "datagen/particle_effects_writer.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "support/wide_view.h"
#include "world/collision.h"
#include "world/world.h"

namespace {

using namespace datagen;

constexpr int32_t ACTORS = 32;
constexpr int32_t PLAYERS = 4;
constexpr int32_t TICKS = 30;   // two seconds of play per round
constexpr int ROUNDS = 7;
constexpr int32_t EFFECT = 1;
constexpr double TICK_SECONDS = 1.0 / 15;
constexpr double SHARE_GOAL = 0.1;   // the busy level's tick may take at most this share of 1/15 s

Bytes BenchImage()
{
    CartridgeSpec s = BenchLevelCartridge(ACTORS);
    // Sparks thrown up and out, falling back and bouncing on the floor: 16 a throw.
    EffectLayerSpec sparks;
    sparks.id = EFFECT;
    sparks.count = 16;
    sparks.lifetime = 30000;
    sparks.direction = {{{-1.0f, 2.0f}, {0.5f, 1.0f}, {-1.0f, 2.0f}}};
    sparks.gravity = {-1200.0f, 0.0f};
    sparks.launchSpeed = {60.0f, 60.0f};
    sparks.bounce = 0.5f;
    sparks.friction = 0.2f;
    sparks.wallResponse = 3;
    sparks.floorResponse = 3;
    s.particleEffects = {sparks};
    return CartridgeWriter(s).Build();
}

} // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    ReserveConsoleMemory();
    const Bytes image = BenchImage();
    if (!BenchLoadLevel("busylevel_bench", image, PLAYERS)) return 1;
    WorldState& w = g_WorldState;
    WorldTick(&w);   // the sections and models come in once
    PlayersUpdate(&g_Players);

    const float centre[3] = {240.0f, 5.0f, 240.0f};
    CollisionRegion* region = FindRegionAtPoint(&w, centre);
    if (!region) {
        std::printf("busylevel_bench: no region under the sparks\n");
        return 1;
    }
    // A fresh set of 256 sparks before each round, the same each time.
    auto sparks = [&] {
        g_RandomState = 1234;
        ParticlesInit(w.particles, w.particleEffects.view, -1);
        for (int32_t i = 0; i < PARTICLE_COUNT / 16; ++i)
            ParticleSpawnEffect(w.particles, {.effectId = EFFECT,
                                                .position = {centre[0], centre[1], centre[2]},
                                                .region = region});
    };
    sparks();
    const int32_t made = ParticleLiveCount(w.particles);
    auto ticks = [&] {
        for (int32_t i = 0; i < TICKS; ++i) {
            WorldTick(&w);
            PlayersUpdate(&g_Players);
            g_FrameTicks = 1.0f;
        }
    };
    double best = 1e9;
    int32_t liveAfter = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        sparks();
        best = std::min(best, SecondsOf(ticks));
        liveAfter = ParticleLiveCount(w.particles);
    }
    const int32_t players = g_Players.active.count;
    const double share = best / TICKS / TICK_SECONDS;
    std::printf("ticked %d actors, %d particles made (%d still live after %d ticks), %d players, sections %d\n",
                w.tickedCount, made, liveAfter, TICKS, players, MAX_FRAME_GRID_SECTIONS);
    std::printf("one tick of the busy level %9.3f ms = %.3f of the 1/15 s tick (at most %.2f) %s\n",
                best / TICKS * 1e3, share, SHARE_GOAL, share <= SHARE_GOAL ? "ok" : "TOO SLOW");
    StopStreaming();
    return ReportVerdict("busylevel_bench", share <= SHARE_GOAL && w.tickedCount == ACTORS && made == PARTICLE_COUNT &&
                                                players == PLAYERS);
}
