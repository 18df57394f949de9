// automap_bench.cpp -- the map's frame over a 20,000-region mesh (the seen-marking fill around a
// player in its middle, then the display list of the open map) against one FindRegionAtPoint on
// the same mesh, in the same run: at most 10x.
#include <cstdio>
#include <vector>

#include "base/framestate.h"
#include "bench_mesh.h"
#include "bench_report.h"
#include "datagen/mesh_builder.h"
#include "game/gamestate.h"
#include "render/displaylist.h"
#include "world/world.h"

namespace {

constexpr int32_t COLUMNS = 100;
constexpr int32_t ROWS = 100;   // 2 x 100 x 100 = 20,000 regions
constexpr int32_t FRAMES = 200;
constexpr int32_t SEARCHES = 20000;
constexpr int ROUNDS = 5;
constexpr int32_t LIST_COMMANDS = 4096;

}  // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    WorldContextReset();
    // Rolling floors and a group per 4 x 4 block of cells in 11 map colours, so borders between
    // groups are drawn and inner edges are not.
    datagen::MeshSpec field = RollingBenchMesh(COLUMNS, ROWS);
    for (int32_t row = 0; row < ROWS; ++row) {
        for (int32_t column = 0; column < COLUMNS; ++column) field.cellGroups.push_back((row / 4) * (COLUMNS / 4) + column / 4);
    }
    field.groups.resize(static_cast<size_t>((ROWS / 4) * (COLUMNS / 4)));
    for (size_t g = 0; g < field.groups.size(); ++g) field.groups[g].mapColour = static_cast<uint8_t>(g % 11);
    std::vector<uint64_t> storage;
    CollisionMesh mesh{};
    if (!PublishBenchMesh("automap_bench", field, &storage, &mesh)) return 1;

    g_FrameTicks = 1.0f;
    g_GameState.nextMode = MODE_GAMEPLAY;
    AutomapInitBuffers(&g_Automap);
    g_Automap.state = 2;
    g_Automap.openFraction = 1.0f;
    const float middle[3] = {COLUMNS * 15.0f / 2.0f + 3.0f, 200.0f, ROWS * 15.0f / 2.0f + 4.0f};
    CollisionRegion* region = FindRegionAtPoint(&g_WorldState, middle);
    if (region == nullptr) {
        std::printf("automap_bench: no region under the player\n");
        return 1;
    }

    std::vector<DisplayListCommand> list(LIST_COMMANDS);
    int32_t lines = 0;
    auto frames = [&] {
        for (int32_t i = 0; i < FRAMES; ++i) {
            AutomapTrackPlayer(&g_Automap, region, 0.3f, middle[0], middle[1], middle[2]);
            DisplayListOpen(list.data(), LIST_COMMANDS);
            ResetRenderState();
            AutomapDraw(&g_Automap);
            DisplayListClose();
            lines = g_AutomapVertices[g_FrameParity & 1].lineCount;
        }
    };
    volatile uintptr_t sink = 0;
    auto searches = [&] {
        for (int32_t i = 0; i < SEARCHES; ++i) {
            const float p[3] = {middle[0] + static_cast<float>(i % 7), middle[1], middle[2] + static_cast<float>(i % 5)};
            sink = sink + reinterpret_cast<uintptr_t>(FindRegionAtPoint(&g_WorldState, p));
        }
    };
    frames();   // the first frame writes the seen marks; the timed ones find them set
    int32_t seen = 0;
    for (int32_t i = 0; i < mesh.regionCount; ++i) seen += (mesh.regions[i].flags & REGION_AUTOMAP_SEEN) != 0;

    const double revealOnly = BestSeconds(ROUNDS, [&] {
        for (int32_t i = 0; i < FRAMES; ++i) AutomapTrackPlayer(&g_Automap, region, 0.3f, middle[0], middle[1], middle[2]);
    }) / FRAMES;
    const BestPair best = BestSecondsInTurns(ROUNDS, frames, searches);
    const double frame = best.first / FRAMES;
    const double search = best.second / SEARCHES;
    const double ratio = frame / search;
    // A player walking 2 units a frame along x (for information: the fill runs again whenever
    // the ring of the filled set comes within reach, nearly every frame).
    std::vector<CollisionRegion*> path(FRAMES);
    for (int32_t i = 0; i < FRAMES; ++i) {
        const float p[3] = {middle[0] - 200.0f + 2.0f * static_cast<float>(i), middle[1], middle[2]};
        path[static_cast<size_t>(i)] = FindRegionAtPoint(&g_WorldState, p);
    }
    auto walk = [&] {
        for (int32_t i = 0; i < FRAMES; ++i) {
            AutomapTrackPlayer(&g_Automap, path[static_cast<size_t>(i)], 0.3f,
                               middle[0] - 200.0f + 2.0f * static_cast<float>(i), middle[1], middle[2]);
            DisplayListOpen(list.data(), LIST_COMMANDS);
            ResetRenderState();
            AutomapDraw(&g_Automap);
            DisplayListClose();
        }
    };
    walk();
    const double walking = BestSeconds(ROUNDS, walk) / FRAMES;

    std::printf("regions %d, seen around the player %d, line vertices drawn %d\n", mesh.regionCount, seen, lines);
    std::printf("reveal + draw      %9.3f us/frame (the reveal alone %.3f us)\n", frame * 1e6, revealOnly * 1e6);
    std::printf("FindRegionAtPoint  %9.3f us/search\n", search * 1e6);
    std::printf("ratio %.1fx (at most 10x)\n", ratio);
    std::printf("walking: reveal + draw %9.3f us/frame, %.1fx (for information)\n", walking * 1e6, walking / search);
    return ReportVerdict("automap_bench", ratio <= 10.0 && lines > 0);
}
