// worldtick_bench.cpp -- one WorldTick over 256 ticked actors, 128 grid sections, 200 simple
// instances and 48 pending timed events, against a copy of 800,000 bytes in the same run (at
// most 20 times as long); also counts the allocations the ticks make (there should be none).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "alloc_count.h"
#include "base/console.h"
#include "base/framestate.h"
#include "bench_level.h"
#include "bench_report.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/cartridge.h"
#include "game/gamestate.h"
#include "support/wide_view.h"
#include "world/world.h"

namespace {

using namespace datagen;

constexpr size_t BUFFER_BYTES = 800000;
constexpr int32_t ACTORS = 256;
constexpr int32_t TICKS = 50;
constexpr int ROUNDS = 5;

Bytes BenchImage()
{
    return CartridgeWriter(BenchLevelCartridge(ACTORS)).Build();
}

} // namespace

int main()
{
    // The world asks the players, the menus and the frame loop through the hooks the game hands down.
    HandDownWorldHooks();
    HandDownRenderHooks();
    ReserveConsoleMemory();
    const Bytes image = BenchImage();
    if (!BenchLoadLevel("worldtick_bench", image, 1)) return 1;
    WorldState& w = g_WorldState;
    const float still[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < MAX_SIMPLES_COUNT; ++i) {
        const float at[3] = {30.0f + (i % 20) * 20.0f, 0.0f, 30.0f + (i / 20) * 20.0f};
        SpawnSimpleInstance(&w.simples, nullptr, 701, still, at, nullptr, 0.0f);
    }
    std::vector<LevelEvent> events(TIMED_EVENT_SLOTS);
    for (LevelEvent& e : events) {
        e = LevelEvent{};
        e.state = EVENT_DELAYED;
        e.delay = 0x4700;   // 32768 s: pending for the whole run
        e.kind = CLASS_DEVICE;
        e.variant = 1;
        StartTimedEvent(&e);
    }
    WorldTick(&w);   // the sections and models come in once

    std::vector<uint8_t> from(BUFFER_BYTES, 0x5A);
    std::vector<uint8_t> to(BUFFER_BYTES);
    const int64_t before = g_BenchAllocations.load();
    const BestPair best = BestSecondsInTurns(
        ROUNDS,
        [&] {
            for (int32_t i = 0; i < TICKS; ++i) WorldTick(&w);
        },
        [&] {
            for (int32_t i = 0; i < TICKS; ++i) {
                std::memcpy(to.data(), from.data(), BUFFER_BYTES);
                from[static_cast<size_t>(i)] = to[BUFFER_BYTES - 1 - static_cast<size_t>(i)];
            }
        });
    const int64_t allocations = g_BenchAllocations.load() - before;
    const double ratio = best.first / best.second;
    int32_t simples = 0;
    for (const SimpleInstance* s = w.simples.activeHead; s; s = s->next) ++simples;
    std::printf("ticked %d, sections %d of %d, simple instances %d, timed events %d\n", w.tickedCount,
                MAX_FRAME_GRID_SECTIONS, BENCH_LEVEL_CELLS * BENCH_LEVEL_CELLS, simples, w.activeTimedEvents.count);
    std::printf("WorldTick          %9.3f us\n", best.first / TICKS * 1e6);
    std::printf("memcpy 800,000 B   %9.3f us\n", best.second / TICKS * 1e6);
    std::printf("ratio %.1fx (need at most 20x), %lld allocations in %d ticks\n", ratio,
                static_cast<long long>(allocations), TICKS * ROUNDS);
    StopStreaming();
    return ReportVerdict("worldtick_bench", ratio <= 20.0 && allocations == 0 && w.tickedCount == ACTORS);
}
