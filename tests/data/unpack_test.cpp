// unpack_test.cpp -- RNC unpacking of cache requests in the streaming pump: intermediates at the
// heap top, plain data moved to the bottom, no room, and bad packed blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "data/cache.h"
#include "data/rnc.h"
#include "data/streaming.h"
#include "data/unpack.h"
#include "datagen/data_image.h"
#include "datagen/rnc_pack.h"
#include "streaming_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using UnpackRequests = StreamingTest;

constexpr uint32_t DATA_SIZE = 5000;

// What a routine saw around its UnpackIfRnc call.
struct Probe {
    int32_t toTop = 0;
    int calls = 0;
    int32_t result = -1;
    const uint8_t* rawData = nullptr;
    CacheBlock* rawBlock = nullptr;
    CacheBlock* after = nullptr;
    uint32_t afterFlags = 0;
    Bytes afterBytes;
};

// A converting routine: unpacks (to the top when asked), then, like geometry expansion, writes
// its final output with the request's flags and commits it.
void UnpackThenConvert(void* context, CacheRequestRecord* request)
{
    Probe* p = static_cast<Probe*>(context);
    ++p->calls;
    p->rawBlock = request->block;
    p->rawData = request->block->data;
    p->result = UnpackIfRnc(request, p->toTop);
    p->after = request->block;
    if (!p->result) return;
    p->afterFlags = p->after->flags;
    p->afterBytes.assign(p->after->data, p->after->data + p->after->size);
    if (!p->toTop) return;
    CacheBlock* out = CacheAllocOutput(request, p->after->size);
    if (!out) {
        CacheCommit(request, nullptr);
        return;
    }
    std::copy(p->afterBytes.begin(), p->afterBytes.end(), out->data);
    CacheCommit(request, out);
}

// The plain routine, watched.
void PlainRoutine(void* context, CacheRequestRecord* request)
{
    Probe* p = static_cast<Probe*>(context);
    ++p->calls;
    p->rawData = request->block->data;
    UnpackIfRncRoutine(nullptr, request);
}

CacheBlock* Async(uint32_t key, uint32_t size, PostLoadRoutine routine, Probe* probe)
{
    return CacheRequest(key, size, 0, probe, routine, "unpack", 0);
}

CacheBlock* Sync(uint32_t key, uint32_t size, PostLoadRoutine routine, Probe* probe)
{
    return CacheRequest(key, size, 0, probe, routine, "unpack", 1);
}

Bytes BlockBytes(const CacheBlock* b)
{
    return b ? Bytes(b->data, b->data + b->size) : Bytes{};
}

// An image whose root entries are the given blocks; keys[i] is block i's image offset.
struct Image {
    Bytes bytes;
    std::vector<uint32_t> keys;
};

Image BuildImage(const std::vector<Bytes>& blocks)
{
    datagen::DataImageWriter writer;
    for (const Bytes& b : blocks) writer.Add(b);
    Image image;
    image.bytes = writer.Build();
    for (size_t i = 0; i < blocks.size(); ++i)
        image.keys.push_back(datagen::DataImageWriter::EntryOffset(image.bytes, static_cast<int32_t>(i)));
    return image;
}

// The image of a table of cases, each case's stored bytes as one block in table order.
template <typename Cases>
Image BuildImageOf(const Cases& cases)
{
    std::vector<Bytes> stored;
    for (const auto& c : cases) stored.push_back(c.stored);
    return BuildImage(stored);
}

struct DataCase {
    const char* name;
    Bytes original;
    Bytes stored;    // as the image holds it
    bool packed;
};

std::vector<DataCase> DataCases()
{
    const Bytes text = SampleTextBytes(DATA_SIZE, 7);
    const Bytes mixed = SampleMixedBytes(DATA_SIZE, 8);
    return {
        {"method 1", text, RncPack(1, text), true},
        {"method 2", mixed, RncPack(2, mixed), true},
        {"method 2, empty", Bytes{}, RncPack(2, Bytes{}), true},
        {"plain", mixed, mixed, false},
        {"plain, signature cut short", Bytes{'R', 'N', 'x', 1, 2, 3}, Bytes{'R', 'N', 'x', 1, 2, 3}, false},
    };
}

TEST_F(UnpackRequests, ToTopGivesPackedDataATopLockedBlockAndLeavesPlainDataAlone)
{
    Start();
    const std::vector<DataCase> cases = DataCases();
    Image image = BuildImageOf(cases);
    UseImage(image.bytes);
    for (size_t i = 0; i < cases.size(); ++i) {
        const DataCase& c = cases[i];
        Probe probe;
        probe.toTop = 1;
        CacheBlock* b = Sync(image.keys[i], static_cast<uint32_t>(c.stored.size()), UnpackThenConvert, &probe);
        EXPECT_EQ(probe.result, 1) << c.name;
        EXPECT_EQ(probe.afterBytes, c.original) << c.name;
        if (c.packed) {
            EXPECT_NE(probe.after, probe.rawBlock) << c.name;
            EXPECT_EQ(probe.afterFlags & (CACHE_HEAP_TOP | CACHE_LOCKED), CACHE_HEAP_TOP | CACHE_LOCKED) << c.name;
        } else {
            EXPECT_EQ(probe.after, probe.rawBlock) << c.name;
            EXPECT_EQ(probe.afterBytes, c.stored) << c.name;
        }
        // The routine's final output replaced the intermediate: one block, the unpacked data.
        EXPECT_EQ(BlockBytes(b), c.original) << c.name;
        EXPECT_EQ(CacheGetStats().usedBlocks, 1) << c.name;
        CacheFree(b);
        ExpectSound();
    }
}

TEST_F(UnpackRequests, ThePlainRoutineLeavesUnpackedDataInABottomBlock)
{
    Start();
    const std::vector<DataCase> cases = DataCases();
    Image image = BuildImageOf(cases);
    UseImage(image.bytes);
    for (size_t i = 0; i < cases.size(); ++i) {
        const DataCase& c = cases[i];
        const uint32_t size = static_cast<uint32_t>(c.stored.size());
        Probe probe;
        EXPECT_EQ(Async(image.keys[i], size, PlainRoutine, &probe), nullptr) << c.name;
        PumpAll();
        CacheBlock* b = Async(image.keys[i], size, PlainRoutine, &probe);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(probe.calls, 1) << c.name;
        EXPECT_EQ(BlockBytes(b), c.original) << c.name;
        EXPECT_LT(b->data, probe.rawData) << c.name;
        EXPECT_EQ(b->flags & (CACHE_HEAP_TOP | CACHE_LOCKED), 0u) << c.name;
        EXPECT_EQ(CacheGetStats().usedBlocks, 1) << c.name;   // the raw block went at the commit
        EXPECT_EQ(b->refCount, 1) << c.name;
        CacheFree(b);
        ExpectSound();
    }
    EXPECT_TRUE(CacheReports().empty());
}

TEST_F(UnpackRequests, PlainDataTooLargeToCopyStaysInItsRawBlock)
{
    Start();
    // More than half the free space: a copy could never sit beside the raw block, so failing
    // would fail the same way on every later request.
    const uint32_t size = CacheGetStats().heapFree / 2 + 64;
    const Bytes mixed = SampleMixedBytes(size, 11);
    Image image = BuildImage({mixed});
    UseImage(image.bytes);
    Probe probe;
    CacheBlock* b = Sync(image.keys[0], size, PlainRoutine, &probe);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data, probe.rawData);
    EXPECT_EQ(BlockBytes(b), mixed);
    EXPECT_FALSE(b->flags & CACHE_LOCKED);
    EXPECT_TRUE(CacheReports().empty());
    CacheFree(b);
    ExpectSound();
}

TEST_F(UnpackRequests, NoRoomForTheOutputFailsTheRequestUntilThereIsRoom)
{
    Start();
    const Bytes text = SampleTextBytes(DATA_SIZE, 9);
    struct Case {
        const char* name;
        Bytes stored;
        int32_t toTop;
    };
    const Case cases[] = {
        {"packed, to bottom", RncPack(2, text), 0},
        {"packed, to top", RncPack(1, text), 1},
        {"plain, to bottom", text, 0},
    };
    Image image = BuildImageOf(cases);
    UseImage(image.bytes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const uint32_t key = image.keys[i];
        const uint32_t size = static_cast<uint32_t>(c.stored.size());
        // A held block leaves room for the raw data and 128 bytes more.
        const uint32_t room = CacheGetStats().heapFree;
        CacheBlock* filler = CacheAlloc(room - HeapNeed(size) - 128 - CACHE_CHUNK_HEADER, 0, "filler");
        ASSERT_NE(filler, nullptr) << c.name;

        Probe probe;
        probe.toTop = c.toTop;
        EXPECT_EQ(Sync(key, size, UnpackThenConvert, &probe), nullptr) << c.name;
        EXPECT_EQ(probe.result, 0) << c.name;
        EXPECT_EQ(CacheFindFiled(key), nullptr) << c.name;
        EXPECT_EQ(CacheGetStats().usedBlocks, 1) << c.name;   // only the filler
        EXPECT_FALSE(CacheRequestFailed(key)) << c.name;
        ExpectSound();

        // The caller asks again later and the block loads again.
        CacheFree(filler);
        EXPECT_EQ(Async(key, size, UnpackThenConvert, &probe), nullptr) << c.name;
        EXPECT_EQ(QueueCount(&g_Loader.queue), 1) << c.name;
        PumpAll();
        CacheBlock* b = Async(key, size, UnpackThenConvert, &probe);
        EXPECT_EQ(probe.calls, 2) << c.name;
        EXPECT_EQ(probe.result, 1) << c.name;
        EXPECT_EQ(BlockBytes(b), text) << c.name;
        CacheFree(b);
        ExpectSound();
    }
    EXPECT_TRUE(CacheReports().empty());
}

TEST_F(UnpackRequests, BadPackedDataIsReportedOnceAndNeverLoadedAgain)
{
    Start();
    // An empty cache offers its whole free space to one block.
    const uint32_t space = CacheGetStats().heapFree;
    const Bytes text = SampleTextBytes(DATA_SIZE, 10);
    const Bytes good = RncPack(2, text);
    const uint32_t rawNeed = HeapNeed(good.size());

    Bytes flipped = good;
    RncFlipByte(flipped, RNC_HEADER_SIZE + 20);
    Bytes method3 = good;
    method3[3] = 3;
    Bytes huge = good;
    RncPatch32(huge, 4, 0x100000);
    // Fits the heap alone but never beside its raw block.
    Bytes besideRaw = good;
    RncPatch32(besideRaw, 4, space - rawNeed - CACHE_CHUNK_HEADER + 16);
    // Fits beside its raw block exactly: allocated, then the stream runs out.
    Bytes exactFit = good;
    RncPatch32(exactFit, 4, space - rawNeed - CACHE_CHUNK_HEADER);

    struct Case {
        const char* name;
        Bytes stored;
        const char* reason;
    };
    const Case cases[] = {
        {"flipped stream byte", flipped, "RNC bad checksum"},
        {"method 3", method3, "RNC unknown method"},
        {"cut inside the stream", RncCut(good, 40), "RNC truncated"},
        {"unpacked size past the heap", huge, "RNC too large"},
        {"unpacked size beside the raw block", besideRaw, "RNC too large"},
        {"unpacked size filling the heap", exactFit, "RNC corrupt"},
    };
    Image image = BuildImageOf(cases);
    UseImage(image.bytes);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const uint32_t key = image.keys[i];
        const uint32_t size = static_cast<uint32_t>(c.stored.size());
        Probe probe;
        EXPECT_EQ(Async(key, size, UnpackThenConvert, &probe), nullptr) << c.name;
        PumpAll();
        EXPECT_EQ(probe.result, 0) << c.name;
        EXPECT_TRUE(CacheRequestFailed(key)) << c.name;
        EXPECT_EQ(Async(key, size, UnpackThenConvert, &probe), nullptr) << c.name;
        EXPECT_EQ(Sync(key, size, UnpackThenConvert, &probe), nullptr) << c.name;
        EXPECT_EQ(QueueCount(&g_Loader.queue), 0) << c.name;
        PumpAll();
        EXPECT_EQ(probe.calls, 1) << c.name;

        char expected[96];
        snprintf(expected, sizeof expected, "Bad data block at 0x%08X: %s", key, c.reason);
        EXPECT_EQ(CountReports(expected), 1) << c.name;
        const CacheStats s = CacheGetStats();
        EXPECT_EQ(s.usedBlocks, 0) << c.name;
        EXPECT_EQ(s.freeRequests, SMALL_BLOCKS) << c.name;
        ExpectSound();
    }
    EXPECT_EQ(CacheReports().size(), std::size(cases));
}

}  // namespace
