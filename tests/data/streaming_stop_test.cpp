// streaming_stop_test.cpp -- stopping the streaming threads while a routine on the decompressor
// still needs data loaded for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "data/cache.h"
#include "data/streaming.h"
#include "streaming_fixture.h"

namespace {

using StreamingStop = StreamingTest;

struct LateContext {
    std::atomic<int> started{0};
    std::atomic<int> got{0};
};

// Runs on the decompressor thread; by the time it asks for its data the loader has been stopped.
void LateSynchronousRequest(void* context, CacheRequestRecord*)
{
    LateContext* late = static_cast<LateContext*>(context);
    late->started.store(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (CacheBlock* inner = CacheRequest(0x3000, 64, 0, nullptr, nullptr, "late", 1)) {
        late->got.fetch_add(1);
        CacheRelease(inner);
    }
}

TEST_F(StreamingStop, ARoutineLoadingAfterTheLoaderStoppedStillLetsTheDecompressorEnd)
{
    Start(256 * 1024, 64, true);
    UsePatternImage(48 * 1024);
    LateContext late;
    EXPECT_EQ(CacheRequest(0x100, 32, 0, &late, LateSynchronousRequest, "outer", 0), nullptr);
    for (int waited = 0; waited < 5000 && late.started.load() == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(late.started.load(), 1);
    const auto t0 = std::chrono::steady_clock::now();
    StopStreaming();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_EQ(CountReports("did not stop"), 0);
    EXPECT_LT(ms.count(), 5000);
    EXPECT_EQ(late.got.load(), 1);
}

} // namespace
