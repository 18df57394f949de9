// batches_test.cpp -- simple-object batches: batch and pool limits, material order, the second
// pass, references, and simple objects drawn through their index.
#include <cstring>

#include "dlist_fixture.h"

namespace {

using datagen::Codes;
using datagen::GeometryWriter;
using datagen::StoredMaterial;

// Builds one geometry block with one part and one sub-list per given material. The vertex array
// holds 3 vertices per material, and each sub-list draws a single triangle.
datagen::Bytes SimpleGeometry(const std::vector<StoredMaterial>& materials)
{
    GeometryWriter g;
    // Each sub-list loads the next three vertices of the part's array.
    g.AddVertexArray(std::vector<datagen::GeometryVertex>(3 * materials.size()));
    const int32_t p = g.AddPart();
    for (const StoredMaterial& m : materials)
        g.AddSubList(p, m, Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(0, 1, 2), datagen::CodeEnd()}));
    return g.Build();
}

// A material that differs only in its sort key and flags; every other field keeps its default.
StoredMaterial Sorted(int32_t sort, uint32_t flags = 0)
{
    StoredMaterial m;
    m.sort = sort;
    m.flags = flags;
    return m;
}

class BatchTest : public DlistTest {
protected:
    // The call targets in the list, in order.
    static std::vector<uint32_t> Calls()
    {
        std::vector<uint32_t> out;
        for (const DisplayListCommand& c : Written())
            if (c.w0 == DL_CALL) out.push_back(c.w1);
        return out;
    }
    // The 32-bit address of sub-list i's command stream, which is the operand a DL_CALL to that
    // sub-list carries, so it can be compared with Calls().
    static uint32_t CommandsOf(CacheBlock* block, int32_t i)
    {
        return Addr32(SubListCommands(GeometrySubList(block, 0, i)));
    }
};

// The block has two sub-lists, so each instance written adds two records and two calls. Queueing
// SIMP_BATCH_INSTANCES instances writes nothing yet; one more flushes the full batch (2 × N
// records) and holds the new one.
TEST_F(BatchTest, ThirtyThirdInstanceStartsANewBatch)
{
    UseImageWith({}, {SimpleGeometry({Sorted(1), Sorted(2)})});
    CacheBlock* block = Request(0, ExpandSimpleGeometry);
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < SIMP_BATCH_INSTANCES; ++i)
        QueueSimpGeometry(block, g_TestMatrices[0], 0, nullptr, nullptr, 0, 0);
    EXPECT_EQ(GetSimpBatchStats().instanceRecords, 0);
    QueueSimpGeometry(block, g_TestMatrices[1], 0, nullptr, nullptr, 0, 0);
    EXPECT_EQ(GetSimpBatchStats().instanceRecords, 2 * SIMP_BATCH_INSTANCES);
    // Another frame value flushes too.
    QueueSimpGeometry(block, g_TestMatrices[1], 0, nullptr, nullptr, 0, 1);
    EXPECT_EQ(GetSimpBatchStats().instanceRecords, 2 * (SIMP_BATCH_INSTANCES + 1));
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
    EXPECT_EQ(FlushSimpBatches(), 1);
    // N + 2 instances were queued in all, two sub-list calls each. With N = 32 that is 68 calls.
    EXPECT_EQ(static_cast<int32_t>(Calls().size()), 2 * (SIMP_BATCH_INSTANCES + 2));
    ExpectWalksClean();
    CacheRelease(block);
}

TEST_F(BatchTest, QueuedBlocksAreLimitedAndReferencesComeBack)
{
    UseImageWith({}, {SimpleGeometry({Sorted(1)})});
    CacheBlock* source = Request(0, ExpandSimpleGeometry);
    ASSERT_NE(source, nullptr);
    std::vector<CacheBlock*> blocks;
    for (int32_t i = 0; i <= SIMP_MAX_BLOCKS; ++i) {
        // Each copy is a separate cache block with the same geometry, so SIMP_MAX_BLOCKS + 1
        // distinct blocks are queued.
        CacheBlock* b = CacheAlloc(source->size, 0, "batch test");
        ASSERT_NE(b, nullptr);
        std::memcpy(b->data, source->data, source->size);
        blocks.push_back(b);
    }
    for (CacheBlock* b : blocks) QueueSimpGeometry(b, g_TestMatrices[0], 0, nullptr, nullptr, 0, 0);
    // The block past the limit is dropped and counted as one dropped instance. Queued blocks gain
    // a reference (2) and the dropped one keeps only its own (1).
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, SIMP_MAX_BLOCKS);
    EXPECT_EQ(GetSimpBatchStats().droppedInstances, 1);
    EXPECT_EQ(blocks[0]->refCount, 2);
    EXPECT_EQ(blocks[SIMP_MAX_BLOCKS]->refCount, 1);
    EXPECT_EQ(FlushSimpBatches(), SIMP_MAX_BLOCKS);
    // Flushing gives every queued reference back. It leaves CACHE_PINNED_0 only on blocks that
    // were drawn, one call each since each has one material and one instance.
    for (CacheBlock* b : blocks) EXPECT_EQ(b->refCount, 1);
    EXPECT_TRUE(blocks[0]->flags & CACHE_PINNED_0);
    EXPECT_FALSE(blocks[SIMP_MAX_BLOCKS]->flags & CACHE_PINNED_0);
    EXPECT_EQ(static_cast<int32_t>(Calls().size()), SIMP_MAX_BLOCKS);
    ExpectWalksClean();
    for (CacheBlock* b : blocks) CacheFree(b);
    CacheRelease(source);
}

TEST_F(BatchTest, OpaqueBeforeTranslucentInKeyOrderOneSetUpPerMaterial)
{
    // Sub-lists 0..3: opaque sort 5, translucent sort 1, opaque sort 2, translucent sort 0.
    UseImageWith({}, {SimpleGeometry({Sorted(5), Sorted(1, 0x200), Sorted(2), Sorted(0, 0x400)})});
    CacheBlock* block = Request(0, ExpandSimpleGeometry);
    ASSERT_NE(block, nullptr);
    for (int32_t i = 0; i < 3; ++i) QueueSimpGeometry(block, g_TestMatrices[i], 0, nullptr, nullptr, 0, 0);
    FlushSimpBatches();
    const std::vector<uint32_t> calls = Calls();
    // Expected draw order: opaque before translucent, ascending sort key within each. That gives
    // sub-list 2 (sort 2), 0 (sort 5), 3 (sort 0), 1 (sort 1), with a material's three instances
    // drawn back to back.
    const int32_t order[] = {2, 0, 3, 1};
    ASSERT_EQ(calls.size(), 12u);
    for (int32_t n = 0; n < 4; ++n)
        for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(calls[static_cast<size_t>(3 * n + k)], CommandsOf(block, order[n])) << n;
    // Opcode 0xB7 appears four times, once per material rather than once per instance.
    EXPECT_EQ(CountOpcode(Written(), 0xB7), 4);
    ExpectWalksClean();
    CacheRelease(block);
}

TEST_F(BatchTest, SecondPassRedrawsFlaggedOpaqueMaterials)
{
    // Fog is switched on and ResetRenderState is called before the presets are used, the order
    // this test and the writer tests keep after every fog change.
    g_LevelFogOn = 1;
    ResetRenderState();
    StoredMaterial shiny = Sorted(3, 0x4000);
    shiny.env[3] = 0xFA;
    UseImageWith({}, {SimpleGeometry({shiny, Sorted(4, 0x200)})});
    CacheBlock* block = Request(0, ExpandSimpleGeometry);
    ASSERT_NE(block, nullptr);
    QueueSimpGeometry(block, g_TestMatrices[0], 0, nullptr, nullptr, 0, 0);
    QueueSimpGeometry(block, g_TestMatrices[1], 0, nullptr, nullptr, 0, 0);
    FlushSimpBatches();
    const std::vector<DisplayListCommand> list = Written();
    // pass starts at list.size() so that a missing marker fails the assertion below. The loop
    // keeps the last matching command.
    size_t pass = list.size();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].w0 == 0xB7 && list[i].w1 == (0x10000u | 0x62204u)) pass = i;
    ASSERT_LT(pass + 2, list.size());
    EXPECT_EQ(list[pass + 1].w0, DL_RENDER_MODE);
    EXPECT_EQ(list[pass + 1].w1, RenderModeValue(29));
    EXPECT_EQ(list[pass + 1].w1, 0xC8104F50u);
    // The command after the render mode carries the material's env[3] value, 0xFA, both as its
    // opcode byte and in the top byte of its second word.
    EXPECT_EQ(list[pass + 2].w0, 0xFAu);
    EXPECT_EQ(list[pass + 2].w1, 0xFAu << 24);
    // The shiny material twice, the translucent one once after the pass.
    const std::vector<uint32_t> calls = Calls();
    // Two instances times (shiny, shiny again in the second pass, translucent) make six calls.
    // Calls 0 and 1 are the first pass, 2 and 3 the second pass, and 4 and 5 the translucent
    // material.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2], CommandsOf(block, 0));
    EXPECT_EQ(calls[4], CommandsOf(block, 1));
    g_LevelFogOn = 0;
    ExpectWalksClean();
    CacheRelease(block);
}

TEST_F(BatchTest, SimpleObjectsDrawThroughTheirIndex)
{
    datagen::OffsetTableWriter index;
    // Index with four entries: only entry 1 holds geometry, the others are empty. The same bytes
    // are stored as two image blocks so one can be drawn synchronously and the other
    // asynchronously.
    index.AddEmpty().Add(SimpleGeometry({Sorted(1)})).AddEmpty().AddEmpty();
    const datagen::Bytes indexBytes = index.Build();
    UseImageWith({}, {indexBytes, indexBytes});
    // Synchronous: drawn at once.
    DrawSimpObjectNow(blockAddress_[0], g_TestMatrices[0], g_TestLights, 0, 0);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
    // Asynchronous: nothing until both blocks are cached.
    DrawSimpObject(blockAddress_[1], g_TestMatrices[1], nullptr, 0, 0);
    // Each pump lets one more load finish. The third call is the first to find both the index
    // block and its geometry cached and to queue the object.
    PumpAll();
    DrawSimpObject(blockAddress_[1], g_TestMatrices[1], nullptr, 0, 0);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 1);
    PumpAll();
    DrawSimpObject(blockAddress_[1], g_TestMatrices[1], nullptr, 0, 0);
    EXPECT_EQ(GetSimpBatchStats().queuedBlocks, 2);
    // Two queued blocks, each with one material and one instance, give two calls.
    EXPECT_EQ(FlushSimpBatches(), 2);
    EXPECT_EQ(Calls().size(), 2u);
    ExpectWalksClean();
    ExpectSound();
}

} // namespace
