// cache_bench.cpp -- the data cache against plain baselines: a hit plus its release with 2048
// blocks filed, against a mutex-guarded hash-map lookup of the same keys; and 4 MB of 64 KB
// misses through the loader, decompressor and cache threads, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "bench_report.h"
#include "ratio_reporter.h"
#include "datagen/data_image.h"

namespace {

constexpr uint32_t HIT_BLOCKS = 2048;
constexpr uint32_t HIT_SIZE = 256;
constexpr uint32_t MISS_SIZE = 64 * 1024;
constexpr uint32_t MISS_TOTAL = 4 * 1024 * 1024;
constexpr uint32_t MISS_COUNT = MISS_TOTAL / MISS_SIZE;
constexpr double HIT_TARGET = 2.0;    // a hit and its release: at most twice a guarded map look-up
constexpr double MISS_TARGET = 0.5;   // misses stream in at least half as fast as memcpy copies

datagen::Bytes& Image()
{
    static datagen::Bytes image = datagen::PatternImage(MISS_TOTAL + HIT_BLOCKS * HIT_SIZE);
    return image;
}

// Keys visited in a scattered order, so neither side walks memory in a line.
const std::vector<uint32_t>& HitKeys()
{
    static std::vector<uint32_t> keys = [] {
        std::vector<uint32_t> k(HIT_BLOCKS);
        for (uint32_t i = 0; i < HIT_BLOCKS; ++i) k[i] = ((i * 769u) % HIT_BLOCKS) * HIT_SIZE;
        return k;
    }();
    return keys;
}

void MutexMapLookup(benchmark::State& state)
{
    std::mutex lock;
    std::unordered_map<uint32_t, const uint8_t*> map;
    for (uint32_t key : HitKeys()) map[key] = Image().data() + key;
    const std::vector<uint32_t>& keys = HitKeys();
    size_t i = 0;
    for (auto _ : state) {
        lock.lock();
        const uint8_t* p = map.find(keys[i++ & (HIT_BLOCKS - 1)])->second;
        lock.unlock();
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(MutexMapLookup);

void CacheHitRelease(benchmark::State& state)
{
    CacheEvictStale();
    for (uint32_t key : HitKeys()) {
        CacheBlock* b = CacheRequest(key, HIT_SIZE, 0, nullptr, nullptr, "bench", 1);
        if (!b) {
            state.SkipWithError("could not file 2048 blocks");
            return;
        }
        CacheRelease(b);
    }
    const std::vector<uint32_t>& keys = HitKeys();
    size_t i = 0;
    for (auto _ : state) {
        CacheBlock* b = CacheRequest(keys[i++ & (HIT_BLOCKS - 1)], HIT_SIZE, 0, nullptr, nullptr, "bench", 0);
        CacheRelease(b);
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(CacheHitRelease);

void MemcpyFourMegabytes(benchmark::State& state)
{
    std::vector<uint8_t> destination(MISS_TOTAL);
    const uint8_t* source = Image().data() + HIT_BLOCKS * HIT_SIZE;
    for (auto _ : state) {
        for (uint32_t i = 0; i < MISS_COUNT; ++i) memcpy(destination.data() + i * MISS_SIZE, source + i * MISS_SIZE, MISS_SIZE);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MISS_TOTAL);
}
BENCHMARK(MemcpyFourMegabytes);

void CacheMissFourMegabytes(benchmark::State& state)
{
    std::vector<CacheBlock*> blocks(MISS_COUNT);
    for (auto _ : state) {
        state.PauseTiming();
        CacheEvictStale();
        state.ResumeTiming();
        for (uint32_t i = 0; i < MISS_COUNT; ++i)
            blocks[i] = CacheRequest(HIT_BLOCKS * HIT_SIZE + i * MISS_SIZE, MISS_SIZE, 0, nullptr, nullptr, "miss", 0);
        // Ask again, as the game does each frame, until every block has come; a block that came
        // meanwhile is found at once. Between asks for a block still on its way the bench spins
        // a moment rather than yielding: on a busy machine a yield hands the processor to another
        // program for a whole time slice, which would time the machine's load instead of the
        // streaming threads.
        for (uint32_t i = 0; i < MISS_COUNT; ++i) {
            for (;;) {
                blocks[i] = CacheRequest(HIT_BLOCKS * HIT_SIZE + i * MISS_SIZE, MISS_SIZE, 0, nullptr, nullptr, "miss", 0);
                if (blocks[i]) break;
                for (int k = 0; k < 64; ++k) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
            }
        }
        for (CacheBlock* b : blocks) CacheRelease(b);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * MISS_TOTAL);
}
BENCHMARK(CacheMissFourMegabytes)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    AdoptDataImage(Image().data(), static_cast<uint32_t>(Image().size()));
    StartStreaming();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    StopStreaming();

    const double hit = Ratio(reporter, "CacheHitRelease", "MutexMapLookup");
    if (hit > 0.0)
        std::printf("CacheHitRelease / MutexMapLookup = %.2f (target at most %.0f): %s\n", hit, HIT_TARGET,
                    hit <= HIT_TARGET ? "met" : "MISSED");
    const double miss = Ratio(reporter, "CacheMissFourMegabytes/real_time", "MemcpyFourMegabytes");
    if (miss > 0.0)
        std::printf("Cache miss rate / memcpy rate = %.2f (target at least %.1f): %s\n", 1.0 / miss, MISS_TARGET,
                    1.0 / miss >= MISS_TARGET ? "met" : "MISSED");
    return ReportVerdict("cache_bench", hit > 0.0 && hit <= HIT_TARGET && miss > 0.0 && 1.0 / miss >= MISS_TARGET);
}
