// streaming_fixture.h -- starts the data cache for a test (pump mode or real threads), collects
// its reports and checks its invariants.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "datagen/data_image.h"
#include "support/kept_global.h"

inline std::vector<std::string>& CacheReports()
{
    static std::vector<std::string> reports;
    return reports;
}

inline void CollectCacheReport(const char* text)
{
    CacheReports().push_back(text);
}

inline int CountReports(const std::string& part)
{
    int n = 0;
    for (const std::string& r : CacheReports()) n += r.find(part) != std::string::npos;
    return n;
}

class StreamingTest : public ::testing::Test {
protected:
    static constexpr uint32_t SMALL_HEAP = 64 * 1024;
    static constexpr int32_t SMALL_BLOCKS = 16;

    void Start(uint32_t heapSize = SMALL_HEAP, int32_t blocks = SMALL_BLOCKS, bool threads = false)
    {
        CacheReports().clear();
        CacheSetReportHandler(CollectCacheReport);
        StreamingConfig config;
        config.heapSize = heapSize;
        config.blockCount = blocks;
        config.threads = threads;
        StartStreaming(config);
    }

    // A pattern image of size bytes as the cache's data image.
    void UsePatternImage(uint32_t size)
    {
        image_ = datagen::PatternImage(size);
        ASSERT_EQ(AdoptDataImage(image_.data(), static_cast<uint32_t>(image_.size())), 0);
    }

    void UseImage(datagen::Bytes image)
    {
        image_ = std::move(image);
        ASSERT_EQ(AdoptDataImage(image_.data(), static_cast<uint32_t>(image_.size())), 0);
    }

    void TearDown() override
    {
        StopStreaming();
        CacheSetReportHandler(nullptr);
    }

    static void ExpectSound()
    {
        char why[256] = "";
        EXPECT_TRUE(CacheCheckInvariants(why, sizeof why)) << why;
    }

    // Pump mode: runs every waiting message of the three threads.
    static void PumpAll()
    {
        while (LoaderStep() || DecompressorStep() || CacheThreadStep()) {}
    }

    static bool MatchesImage(const CacheBlock* b, uint32_t key, uint32_t size)
    {
        if (!b || !b->data || b->size < size) return false;
        for (uint32_t i = 0; i < size; ++i) {
            if (b->data[i] != datagen::PatternByte(key + i)) return false;
        }
        return true;
    }

    datagen::Bytes image_;
    // The data image's base points at image_ once a test uses it (or at a file a test maps): it
    // goes back as it was.
    KeptGlobal<const uint8_t*> imageBase_{g_DataImageBase};
    KeptGlobal<uint32_t> imageSize_{g_DataImageSize};
};
