// world_bench.cpp -- region search speed: FindRegionAtPoint over a 20,000-region mesh with
// clusters of 16 against a linear PointInRegionXZ scan of every region, in the same run.
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_mesh.h"
#include "bench_report.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "world/world.h"

namespace {

constexpr int32_t COLUMNS = 100;
constexpr int32_t ROWS = 100;   // 2 x 100 x 100 = 20,000 regions
constexpr int32_t POINTS = 2000;
constexpr int ROUNDS = 5;

// The baseline: every region tested, the same scoring as the search.
const CollisionRegion* LinearScan(const CollisionMesh& m, const float p[3])
{
    const CollisionRegion* best = nullptr;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < m.regionCount; ++i) {
        const CollisionRegion* r = &m.regions[i];
        if (!PointInRegionXZ(r, p[0], p[2])) continue;
        const float score = std::fabs(p[1] - RegionFloorHeight(r, p[0], p[2]));
        if (!best || score < bestScore) {
            best = r;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    const datagen::MeshSpec field = RollingBenchMesh(COLUMNS, ROWS);
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    if (!PublishBenchMesh("world_bench", field, &storage, &mesh)) return 1;

    std::vector<float> points;
    uint32_t seed = 12345;
    const float extent = COLUMNS * 15.0f;
    for (int32_t i = 0; i < POINTS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float x = static_cast<float>(seed >> 8) / 16777216.0f * extent;
        seed = seed * 1664525u + 1013904223u;
        const float z = static_cast<float>(seed >> 8) / 16777216.0f * extent;
        points.insert(points.end(), {x, 10.0f, z});
    }

    int32_t mismatches = 0;
    for (int32_t i = 0; i < POINTS; ++i) {
        const float* p = &points[static_cast<size_t>(3 * i)];
        mismatches += FindRegionAtPoint(&g_WorldState, p) != LinearScan(mesh, p);
    }

    volatile uintptr_t sink = 0;
    const double search = BestSeconds(ROUNDS, [&] {
        for (int32_t i = 0; i < POINTS; ++i)
            sink = sink + reinterpret_cast<uintptr_t>(FindRegionAtPoint(&g_WorldState, &points[static_cast<size_t>(3 * i)]));
    });
    const double scan = BestSeconds(ROUNDS, [&] {
        for (int32_t i = 0; i < POINTS; ++i)
            sink = sink + reinterpret_cast<uintptr_t>(LinearScan(mesh, &points[static_cast<size_t>(3 * i)]));
    });
    const double ratio = scan / search;
    std::printf("regions %d, clusters %d, points %d\n", mesh.regionCount, mesh.clusterCount, POINTS);
    std::printf("FindRegionAtPoint %9.3f us/point\n", search / POINTS * 1e6);
    std::printf("linear scan       %9.3f us/point\n", scan / POINTS * 1e6);
    const bool pass = ratio >= 10.0 && mismatches == 0;
    std::printf("ratio %.1fx (need 10x)%s\n", ratio, mismatches ? ", WRONG REGIONS" : "");
    return ReportVerdict("world_bench", pass);
}
