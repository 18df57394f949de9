// dlist_fixture.h -- a data cache in pump mode with an image of geometry and texture sets, the
// recording driver bound to answer texture-set questions and to walk every list a test builds,
// and one static display-list buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/addr32.h"
#include "base/framestate.h"
#include "data/streaming_fixture.h"
#include "datagen/geometry_writer.h"
#include "drivers/record/record.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "render/displaylist.h"
#include "render/geometry.h"
#include "render/material.h"
#include "render/renderdriver.h"
#include "render/simplebatch.h"
#include "world/worldstate.h"

inline constexpr int32_t TEST_LIST_COMMANDS = 30000;

// Static storage: below 4 GB, where list operands may point.
inline DisplayListCommand g_TestList[TEST_LIST_COMMANDS];
alignas(16) inline float g_TestMatrices[4][16];
alignas(16) inline uint8_t g_TestLights[24];

// An image record of a texture set: divisor, size exponents, minimum level, layer kind, images,
// palettes.
struct TestImageRecord {
    uint8_t divisor = 1;
    int8_t widthExp = 0, heightExp = 0;
    uint8_t minLevel = 0, layer = 0, images = 1, palettes = 0;
    uint8_t format = 0;
};

inline datagen::Bytes TextureSetBytes(const TestImageRecord& r)
{
    datagen::Bytes record = {r.format, r.divisor, static_cast<uint8_t>(r.widthExp), static_cast<uint8_t>(r.heightExp),
                             r.minLevel, r.layer, r.images, r.palettes};
    datagen::OffsetTableWriter set;
    set.Add(record).Add(datagen::Bytes(64, 0x11));
    return set.Build();
}

class DlistTest : public StreamingTest {
protected:
    void SetUp() override
    {
        Start(1u << 20, 512, false);
        RecordReset();
        ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
        g_TintMode = 0;
        g_GameState.settings.activeCheats = 0;
        g_LevelFogOn = 0;
        ResetRenderState();
        ResetSimpBatches();
        DisplayListReportDropped();
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        for (auto& m : g_TestMatrices) {
            std::memset(m, 0, sizeof m);
            m[0] = m[5] = m[10] = m[15] = 1.0f;
        }
        CacheOpenFrameSet(0);
    }

    void TearDown() override
    {
        CacheCloseFrameSet();
        CacheReleaseFrameSet(0);
        while (CacheThreadStep()) {}
        DisplayListClose();
        UnbindRenderDriver();
        g_WorldState.textureSets = LoadedTable{};
        g_WorldState.textureSetsAddress = 0;
        g_GameState.settings.activeCheats = 0;
        g_TintMode = 0;
        StreamingTest::TearDown();
    }

    // The image: root entry 0 the texture sets index, then the given blocks; each block's image
    // offset is in blockAddress_. The driver holds the sets as textures 0..n-1 and the built-in
    // texture as number n; the world's index names them.
    void UseImageWith(const std::vector<TestImageRecord>& sets, const std::vector<datagen::Bytes>& blocks)
    {
        datagen::DataImageWriter image;
        datagen::OffsetTableWriter index;
        std::vector<datagen::Bytes> setBytes;
        for (const TestImageRecord& r : sets) {
            setBytes.push_back(TextureSetBytes(r));
            index.Add(setBytes.back());
        }
        image.Add(index);
        for (const datagen::Bytes& b : blocks) image.Add(b);
        datagen::Bytes bytes = image.Build();
        blockAddress_.clear();
        for (size_t i = 0; i < blocks.size(); ++i)
            blockAddress_.push_back(datagen::DataImageWriter::EntryOffset(bytes, static_cast<int32_t>(i + 1)));
        blockSize_.clear();
        for (const datagen::Bytes& b : blocks) blockSize_.push_back(static_cast<uint32_t>(b.size()));
        UseImage(std::move(bytes));

        const uint32_t indexAddress = datagen::DataImageWriter::EntryOffset(image_, 0);
        g_WorldState.textureSetsAddress = indexAddress;
        g_WorldState.textureSets.view = ByteView{image_.data() + indexAddress,
                                                 datagen::DataImageWriter::EntryOffset(image_, 1) - indexAddress};

        RecordStartTextureEnumeration(static_cast<int32_t>(sets.size() + 1), nullptr, 0);
        for (const datagen::Bytes& s : setBytes) RecordEnumerateTexture(s.data(), static_cast<uint32_t>(s.size()), nullptr);
        const datagen::Bytes builtin = TextureSetBytes(TestImageRecord{});
        RecordEnumerateTexture(builtin.data(), static_cast<uint32_t>(builtin.size()), nullptr);
        g_BuiltinTexture = static_cast<int32_t>(sets.size());
    }

    // A block of the image requested through the cache with a routine, synchronously.
    CacheBlock* Request(int32_t i, PostLoadRoutine routine)
    {
        return CacheRequest(blockAddress_[static_cast<size_t>(i)], blockSize_[static_cast<size_t>(i)], 0, nullptr,
                            routine, "geometry", 1);
    }

    static std::vector<DisplayListCommand> Written()
    {
        return std::vector<DisplayListCommand>(g_TestList, DisplayListPosition());
    }

    static int32_t CountOpcode(const std::vector<DisplayListCommand>& list, uint8_t opcode)
    {
        int32_t n = 0;
        for (const DisplayListCommand& c : list) n += (c.w0 & 0xFF) == opcode;
        return n;
    }

    // Ends the list and has the recording driver walk it over the memory lists may reach.
    static void ExpectWalksClean()
    {
        DisplayListUseReserve();
        ASSERT_TRUE(DlEmit(DL_END, 0));
        RecordAddArena(g_TestList, sizeof g_TestList);
        RecordAddArena(g_TestMatrices, sizeof g_TestMatrices);
        RecordAddArena(g_TestLights, sizeof g_TestLights);
        RecordAddArena(reinterpret_cast<const void*>(g_ConsoleMemoryBase), CONSOLE_MEMORY_SIZE);
        RecordAddArena(g_UnitQuad, 4 * DL_VERTEX_BYTES);
        for (int32_t kind = 0; kind < 2; ++kind)
            RecordAddArena(ShadowBlobList(kind), SHADOW_BLOB_LIST_COMMANDS * sizeof(DisplayListCommand));
        RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(g_TestList));
        for (const DlFaultRecord& f : RecordState().faults)
            ADD_FAILURE() << "list fault: " << DlFaultName(f.reason) << " at command " << f.index << " opcode 0x"
                          << std::hex << int{f.opcode};
    }

    std::vector<uint32_t> blockAddress_;
    std::vector<uint32_t> blockSize_;
};
