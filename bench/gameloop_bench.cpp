// gameloop_bench.cpp -- one pass of the game loop on the title picture with the null render
// driver, against a copy of one 800,000-byte display-list buffer; also counts the allocations
// made by the passes (the target: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <vector>

#include "alloc_count.h"
#include "bench_report.h"
#include "base/console.h"
#include "data/streaming.h"
#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "render/renderdriver.h"

namespace {

constexpr size_t BUFFER_BYTES = 800000;

int64_t s_PassAllocations = 0;   // over every pass the runs made

void SetUpLoop()
{
    static bool ready = false;
    if (ready) return;
    ready = true;
    ReserveConsoleMemory();
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
    SetRenderDriverFolder((exe.parent_path().parent_path() / "src" / "app").string().c_str());
    if (FindRenderDrivers(nullptr) > 0) {
        g_RenderDriver = 0;
        BindRenderDriver();
    }
    StartStreaming();
    g_GameState = {};
    GameInitOnce(&g_GameState);
    g_GameState.currentMode = MODE_TITLE_PICTURE;
    g_GameState.fadeState = 0;
    g_GameState.brightness = 1.0f;
    // The first pass does the title's one-off work (the music's volume reaches the mixer, whose
    // log grows by a record); the passes measured are the steady ones after it.
    GameLoopPass(&g_GameState);
}

void BM_GameLoopPass(benchmark::State& state)
{
    SetUpLoop();
    int64_t allocations = 0;
    for (auto _ : state) {
        g_GameState.playTime = 0.0f;   // stay on the title picture
        const int64_t before = g_BenchAllocations.load();
        GameLoopPass(&g_GameState);
        allocations += g_BenchAllocations.load() - before;
    }
    s_PassAllocations += allocations;
    state.counters["allocations_per_pass"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GameLoopPass);

void BM_MemcpyDisplayListBuffer(benchmark::State& state)
{
    std::vector<char> from(BUFFER_BYTES, 1);
    std::vector<char> to(BUFFER_BYTES);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), BUFFER_BYTES);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyDisplayListBuffer);

} // namespace

int main(int argc, char** argv)
{
    HandDownServiceHooks();   // the pads and input the passes gather read the game through them
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("allocations made by the game loop's passes: %lld (target none): %s\n",
                static_cast<long long>(s_PassAllocations), s_PassAllocations == 0 ? "met" : "MISSED");
    return ReportVerdict("gameloop_bench", s_PassAllocations == 0);
}
