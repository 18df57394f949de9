// dlist_bench.cpp -- a frame's budget of 21,480 commands written through the checked display-list
// writer, against the same words stored into a plain array (the target: at most twice the time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

#include "bench_report.h"
#include "ratio_reporter.h"
#include "render/displaylist.h"

namespace {

constexpr double TARGET = 2.0;   // the checked writer at most twice the plain stores

// Static storage, as the program's list buffers.
DisplayListCommand s_List[DISPLAY_LIST_COMMANDS];
DisplayListCommand s_Plain[DISPLAY_LIST_COMMANDS];

// The words a frame might hold: a mix of state, loads, triangles and calls.
uint32_t Word0(int32_t i)
{
    static const uint32_t OPS[] = {0x000000E7, 0x00030004, 0x000000BF, 0x00000006, 0x000000B7, 0x060008BC};
    return OPS[i % 6] | static_cast<uint32_t>(i & 0xFF) << 8;
}

void ChecklessArray(benchmark::State& state)
{
    for (auto _ : state) {
        DisplayListCommand* out = s_Plain;
        for (int32_t i = 0; i < DISPLAY_LIST_BUDGET; ++i) {
            out->w0 = Word0(i);
            out->w1 = static_cast<uint32_t>(i);
            ++out;
        }
        benchmark::DoNotOptimize(s_Plain);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * DISPLAY_LIST_BUDGET);
}
BENCHMARK(ChecklessArray);

void CheckedWriter(benchmark::State& state)
{
    for (auto _ : state) {
        DisplayListOpen(s_List, DISPLAY_LIST_COMMANDS);
        for (int32_t i = 0; i < DISPLAY_LIST_BUDGET; ++i) DlEmit(Word0(i), static_cast<uint32_t>(i));
        benchmark::DoNotOptimize(s_List);
        benchmark::ClobberMemory();
    }
    DisplayListClose();
    state.SetItemsProcessed(state.iterations() * DISPLAY_LIST_BUDGET);
}
BENCHMARK(CheckedWriter);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ratio = Ratio(reporter, "CheckedWriter", "ChecklessArray");
    if (ratio > 0.0)
        std::printf("CheckedWriter / ChecklessArray = %.2f (target at most %.0f): %s\n", ratio, TARGET,
                    ratio <= TARGET ? "met" : "MISSED");
    return ReportVerdict("dlist_bench", ratio > 0.0 && ratio <= TARGET);
}
