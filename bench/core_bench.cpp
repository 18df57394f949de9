// core_bench.cpp -- console queue traffic against a bare mutex, and ArcCos against std::acos.
// Prints each figure as a ratio to its baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/console.h"
#include "bench_report.h"
#include "ratio_reporter.h"
#include "base/math.h"
#include "platform/kernel/kernel.h"

namespace {

void MutexLockUnlock(benchmark::State& state)
{
    std::mutex lock;
    for (auto _ : state) {
        lock.lock();
        lock.unlock();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MutexLockUnlock);

void QueueSendReceive(benchmark::State& state)
{
    static MessageQueue queue;
    static std::array<QueueMessage, 8> slots;
    QueueCreate(&queue, slots.data(), static_cast<int32_t>(slots.size()));
    QueueMessage out = 0;
    QueueMessage message = 1;
    for (auto _ : state) {
        QueueSend(&queue, message++, QUEUE_BLOCK);
        QueueReceive(&queue, &out, QUEUE_BLOCK);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(QueueSendReceive);

// Arguments spread over the whole domain, as the game's angle computations see them.
const std::array<float, 1024>& AcosInputs()
{
    static std::array<float, 1024> inputs = [] {
        std::array<float, 1024> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(values.size() - 1);
        return values;
    }();
    return inputs;
}

void StdAcos(benchmark::State& state)
{
    const auto& inputs = AcosInputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : inputs)
            sum += std::acos(x);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(StdAcos);

void CoreArcCos(benchmark::State& state)
{
    const auto& inputs = AcosInputs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (float x : inputs)
            sum += ArcCos(x);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(CoreArcCos);

bool PrintRatio(const RatioReporter& reporter, const char* subject, const char* baseline,
                double target)
{
    const double ratio = Ratio(reporter, subject, baseline);
    if (ratio < 0.0) return false;
    std::printf("%s / %s = %.2f (target at most %.0f): %s\n", subject, baseline, ratio, target,
                ratio <= target ? "met" : "MISSED");
    return ratio <= target;
}

} // namespace

int main(int argc, char** argv)
{
    ReserveConsoleMemory();
    // The game always runs several threads, and the host's mutex skips its atomic operations
    // while a process has only one: a parked thread keeps the baseline honest.
    EmulatedThread parked;
    ThreadCreate(&parked, 0, [](void*) {}, nullptr, nullptr, 3);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    ThreadStart(&parked);
    ThreadJoin(&parked, plat::WAIT_INFINITE);
    const bool queue = PrintRatio(reporter, "QueueSendReceive", "MutexLockUnlock", 2);
    const bool arcCos = PrintRatio(reporter, "CoreArcCos", "StdAcos", 1);
    return ReportVerdict("core_bench", queue && arcCos);
}
