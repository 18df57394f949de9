// stored_block_run.h -- fuzz targets that read one stored block through the cache: a small
// single-threaded cache over an image holding the bytes at a key, and its checked end.
#pragma once

#include <cstdint>
#include <vector>

#include "data/cache.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "fuzz_support.h"

// Starts the cache with reports going to `reports` and adopts an image of `key` zero bytes and
// then the stored bytes, sized exactly so that a read past it shows.
inline void StartStoredBlockRun(CacheReportHandler reports, uint32_t key, const std::vector<uint8_t>& stored,
                                std::vector<uint8_t>* image)
{
    CacheSetReportHandler(reports);
    StreamingConfig config;
    config.heapSize = 1u << 20;
    config.blockCount = 512;
    config.threads = false;
    StartStreaming(config);
    image->assign(key, 0);
    image->insert(image->end(), stored.begin(), stored.end());
    image->shrink_to_fit();
    FuzzCheck(AdoptDataImage(image->data(), static_cast<uint32_t>(image->size())) == 0);
}

// Releases the block (when there is one), lets the cache finish, checks it and stops it.
inline void EndStoredBlockRun(CacheBlock* block)
{
    if (block != nullptr) CacheRelease(block);
    while (CacheThreadStep()) {}
    char why[256] = "";
    FuzzCheck(CacheCheckInvariants(why, sizeof why));
    StopStreaming();
    CacheSetReportHandler(nullptr);
}
