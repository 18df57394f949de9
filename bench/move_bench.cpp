// move_bench.cpp -- movement speed: nanoseconds per move for a free fall in one region, a slide
// along a wall and a crossing of 50 regions, each against one PointInRegionXZ plus
// RegionFloorHeight on the same region in the same run; and no heap allocation per move.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/framestate.h"
#include "bench_mesh.h"
#include "bench_report.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "world/world.h"

namespace {

std::atomic<int64_t> s_Allocations{0};

constexpr int32_t MOVES = 20000;
constexpr int ROUNDS = 5;
constexpr int32_t CROSSED = 50;

struct Mover {
    TypeAttributes attributes{};
    ActorRecord actor{};
};

}  // namespace

void* operator new(size_t size)
{
    s_Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    datagen::MeshSpec spec;
    spec.columns = 30;   // one row of 60 regions: a straight move along x crosses two per cell
    spec.rows = 1;
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    if (!PublishBenchMesh("move_bench", spec, &storage, &mesh)) return 1;
    CollisionInitClasses();
    g_FrameTicks = 1.0f;

    static Mover m;
    m.attributes.objectClass = CLASS_CREATURE;
    m.actor.header.objectClass = OBJECT_ACTOR;
    m.actor.header.attributes = &m.attributes;
    m.actor.ai.Health = 100 << 8;
    ObjectHeader* o = &m.actor.header;
    CollisionRegion* first = &mesh.regions[0];
    auto place = [&](float x, float y, float z, CollisionRegion* r) {
        o->position[0] = x;
        o->position[1] = y;
        o->position[2] = z;
        o->region = r;
        m.actor.velocity[0] = m.actor.velocity[1] = m.actor.velocity[2] = 0.0f;
    };

    volatile float sink = 0.0f;
    auto baseline = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            const float x = 3.0f + static_cast<float>(i & 7) * 0.5f;
            sink = sink + static_cast<float>(PointInRegionXZ(first, x, 4.0f)) + RegionFloorHeight(first, x, 4.0f);
        }
    };
    // Free fall under row 17 (gravity, no slope following), high above the floor of one region.
    auto fall = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            place(4.0f, 1000.0f, 4.0f, first);
            MoveWithCollision(o, 4.0f, 1000.0f, 4.0f, MovementClassRow(17), nullptr);
        }
    };
    // Into the mesh's south wall at a slant under row 30: a contact and a slide along it.
    auto slide = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            place(4.0f, 0.0f, 2.0f, first);
            MoveWithCollision(o, 9.0f, 0.0f, -6.0f, MovementClassRow(30), nullptr);
        }
    };
    // Along the row through 50 regions (25 cells).
    auto cross = [&] {
        for (int32_t i = 0; i < MOVES; ++i) {
            place(2.0f, 0.0f, 7.0f, first);
            MoveWithCollision(o, 2.0f + 25.0f * 15.0f, 0.0f, 7.0f, MovementClassRow(30), nullptr);
        }
    };

    place(2.0f, 0.0f, 7.0f, first);
    MoveWithCollision(o, 2.0f + 25.0f * 15.0f, 0.0f, 7.0f, MovementClassRow(30), nullptr);
    const int32_t reached = RegionIndexOf(&g_WorldState, o->region);

    const int64_t before = s_Allocations.load();
    const BestPair fallTimes = BestSecondsInTurns(ROUNDS, fall, baseline);
    const BestPair slideTimes = BestSecondsInTurns(ROUNDS, slide, baseline);
    const BestPair crossTimes = BestSecondsInTurns(ROUNDS, cross, baseline);
    const int64_t allocations = s_Allocations.load() - before;

    const double base = 1e9 * std::min({fallTimes.second, slideTimes.second, crossTimes.second}) / MOVES;
    const double fallNs = 1e9 * fallTimes.first / MOVES;
    const double slideNs = 1e9 * slideTimes.first / MOVES;
    const double crossNs = 1e9 * crossTimes.first / MOVES;
    std::printf("baseline (PointInRegionXZ + RegionFloorHeight): %.1f ns\n", base);
    std::printf("free fall in one region: %.1f ns per move (%.1fx, at most 50x)\n", fallNs, fallNs / base);
    std::printf("slide along a wall: %.1f ns per move (%.1fx, at most 100x)\n", slideNs, slideNs / base);
    std::printf("crossing %d regions (ends in region %d): %.1f ns per move (%.2fx per region, at most 20x)\n", CROSSED,
                reached, crossNs, crossNs / base / CROSSED);
    std::printf("heap allocations during %d moves: %lld\n", 3 * ROUNDS * MOVES, static_cast<long long>(allocations));
    const bool pass = fallNs / base <= 50.0 && slideNs / base <= 100.0 && crossNs / base / CROSSED <= 20.0 &&
                      allocations == 0 && reached == 50;
    return ReportVerdict("move_bench", pass);
}
