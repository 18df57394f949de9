// geometry_test.cpp -- expansion of stored geometry, vertex animation and part drawing.
#include <cstring>

#include "base/bytes.h"
#include "dlist_fixture.h"

namespace {

using datagen::Bytes;
using datagen::Codes;
using datagen::GeometryVertex;
using datagen::GeometryWriter;
using datagen::RampVertices;
using datagen::StoredMaterial;

// Builds stored geometry with `arrays` ramp arrays of `vertices` records each, plus one part that
// holds a single default-material sub-list of the given codes.
Bytes OneSubList(const Bytes& codes, int arrays = 1, int vertices = 40)
{
    GeometryWriter g;
    for (int a = 0; a < arrays; ++a) g.AddVertexArray(RampVertices(vertices));
    g.AddSubList(g.AddPart(), StoredMaterial{}, codes);
    return g.Build();
}

// Expands in two passes with the same arguments. The first pass has a null output of capacity 0
// and returns the needed size, or 0 on failure with the fault text printed. The second pass writes
// into a buffer of that size and must return the same size.
std::vector<uint8_t> Expand(const Bytes& stored, int32_t animated = 0, int32_t simple = 0)
{
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    const uint32_t size = ExpandGeometryBytes(view, animated, simple, nullptr, 0, &fault);
    EXPECT_NE(size, 0u) << (fault ? fault : "");
    std::vector<uint8_t> out(size);
    EXPECT_EQ(ExpandGeometryBytes(view, animated, simple, out.data(), size, &fault), size);
    return out;
}

uint32_t U32(const std::vector<uint8_t>& b, uint32_t at) { return ReadU32(b.data() + at); }

// Offset of entry i of the table at t.
uint32_t EntryAt(const std::vector<uint8_t>& b, uint32_t t, uint32_t i)
{
    // A table is a count word followed by offsets measured from the table's own start, so entry
    // i's offset sits at t + 4 + 4i. For example, a table at 24 whose first offset is 16 puts
    // entry 0 at 40.
    return t + U32(b, t + 4 + 4 * i);
}

// Commands of sub-list 0 of part 0.
std::vector<DisplayListCommand> SubListCommandsOf(const std::vector<uint8_t>& b)
{
    // Follows entry 2 of the top-level table (the parts table), then its entry 0 (part 0), then
    // that part's entry 0 (sub-list 0).
    const uint32_t sub = EntryAt(b, EntryAt(b, EntryAt(b, 0, 2), 0), 0);
    std::vector<DisplayListCommand> out;
    // Commands are 8-byte word pairs starting SUBLIST_COMMANDS bytes into the sub-list. The DL_END
    // pair is kept in the result, and the loop only stops on it.
    for (uint32_t at = sub + SUBLIST_COMMANDS;; at += 8) {
        out.push_back(DisplayListCommand{U32(b, at), U32(b, at + 4)});
        if (U32(b, at) == DL_END) break;
    }
    return out;
}

// Segment-2 address of the first record of vertex array a.
uint32_t ArrayRecords(const std::vector<uint8_t>& b, uint32_t a)
{
    const uint32_t table = EntryAt(b, 0, 0);
    // Segment 2 is based at the start of the vertex table, so an array's first record is its table
    // offset plus an 8-byte array header. In the one-part mesh, 12 + 8 gives 0x02000014.
    return 0x02000000 + U32(b, table + 4 + 4 * a) + 8;
}

TEST(GeometryExpansion, CompactCodesExpandToCommands)
{
    struct Case {
        const char* name;
        Bytes codes;
        std::vector<DisplayListCommand> expected;   // before the end; vertex addresses relative
    };
    // The triangle opcode as it appears in the first word of a triangle command.
    const uint32_t tri = 0xBF;
    // Loads name their slot and count in the first word, and their second word is an offset from
    // array 0's first record. The second load of the 32-then-4 case starts 32 records of 20 bytes,
    // 640 bytes, further on. Matrix n is addressed at 0x01000000 + 64n, so matrix 3 is 192 bytes
    // in.
    const Case cases[] = {
        {"one triangle, a b c from bits 10, 5, 0", Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(1, 2, 0), datagen::CodeEnd()}),
         {{0x00030004, 0}, {tri, 0x00020100 | (0u << 24)}}},
        {"third byte bit 7 makes a pair", Codes({datagen::CodeLoad(0, 6), datagen::CodeTrianglePair(0, 1, 2, 3, 4, 5), datagen::CodeEnd()}),
         {{0x00060004, 0}, {0x020100B1, 0x05040300}}},
        {"count 0 loads 32, second load continues the array",
         Codes({datagen::CodeLoad(0, 32), datagen::CodeLoad(2, 4), datagen::CodeEnd()}),
         {{0x00200004, 0}, {0x00040204, 32 * 20}}},
        {"matrix code n", Codes({Bytes{0x40, 3}, datagen::CodeEnd()}), {{0x00400201, 0x01000000 + 3 * 64}}},
        {"texture coordinates", Codes({datagen::CodeTexCoord(7, 0x12345678), datagen::CodeEnd()}),
         {{0x000714B2, 0x12345678}}},
        {"empty sub-list", datagen::CodeEnd(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> out = Expand(OneSubList(c.codes));
        const std::vector<DisplayListCommand> got = SubListCommandsOf(out);
        // One more than expected because the copied list includes its DL_END.
        ASSERT_EQ(got.size(), c.expected.size() + 1);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            DisplayListCommand want = c.expected[i];
            // Only loads, whose low byte is 0x04, carry vertex addresses, so only they are rebased
            // to absolute segment-2 addresses.
            if ((want.w0 & 0xFF) == 0x04) want.w1 += ArrayRecords(out, 0);
            EXPECT_EQ(got[i].w0, want.w0) << i;
            EXPECT_EQ(got[i].w1, want.w1) << i;
        }
        EXPECT_EQ(got.back().w0, DL_END);
        // The sub-list's end offset is 48 + 8 x (codes + 1).
        const uint32_t part = EntryAt(out, EntryAt(out, 0, 2), 0);
        const uint32_t sub = EntryAt(out, part, 0);
        // For the one-triangle case that is 48 + 8 × 3 = 72: load, triangle and end.
        EXPECT_EQ(U32(out, sub + 12), 48 + 8 * (c.expected.size() + 1));
    }
}

// Both parts load from slot 0 with the same codes, yet the part at index 1 reads array 1. Its
// second sub-list starts four records (80 bytes) past where its first began, so load positions
// carry over between a part's sub-lists.
TEST(GeometryExpansion, LoadsOfLaterPartsReadTheirOwnArray)
{
    GeometryWriter g;
    g.AddVertexArray(RampVertices(8));
    g.AddVertexArray(RampVertices(8));
    g.AddSubList(g.AddPart(), StoredMaterial{}, Codes({datagen::CodeLoad(0, 4), datagen::CodeEnd()}));
    const int32_t p1 = g.AddPart();
    g.AddSubList(p1, StoredMaterial{}, Codes({datagen::CodeLoad(0, 4), datagen::CodeEnd()}));
    g.AddSubList(p1, StoredMaterial{}, Codes({datagen::CodeLoad(0, 4), datagen::CodeEnd()}));
    const std::vector<uint8_t> out = Expand(g.Build());
    const uint32_t part1 = EntryAt(out, EntryAt(out, 0, 2), 1);
    // Offset 52 is the second word of the first command, since commands start 48 bytes into the
    // sub-list.
    EXPECT_EQ(U32(out, EntryAt(out, part1, 0) + 52), ArrayRecords(out, 1));
    EXPECT_EQ(U32(out, EntryAt(out, part1, 1) + 52), ArrayRecords(out, 1) + 4 * 20);
}

// A one-part mesh: its whole expanded block, written out by hand.
TEST(GeometryExpansion, OnePartMeshMatchesByteForByte)
{
    std::vector<GeometryVertex> verts(3);
    for (int i = 0; i < 3; ++i) {
        verts[static_cast<size_t>(i)] = GeometryVertex{static_cast<int16_t>(10 * i), static_cast<int16_t>(-i), 7, 0x80,
                                                       static_cast<int16_t>(32 * i), 64, {1, 2, 3, 4}};
    }
    StoredMaterial m;
    m.sort = 3;
    m.flags = 0x40;
    m.prim[0] = 9;
    m.env[3] = 0xFA;
    m.width = 0x100;
    m.height = 0x200;
    GeometryWriter g;
    g.AddVertexArray(verts);
    g.SetColourOffsets(Bytes{5, 6, 7});
    g.AddSubList(g.AddPart(), m, Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(0, 1, 2), datagen::CodeEnd()}));
    const Bytes stored = g.Build();
    const std::vector<uint8_t> out = Expand(stored, 0, 1);

    // Builds the expected block word by word in output order; every offset here is absolute within
    // the block.
    datagen::ByteWriter w;
    // Header of 4 entries: 4 x 4 + 8 = 24 bytes.
    // Entry 0: the vertex table as stored (count 1, offsets 12, 12 + 8 + 60), records de-interleaved.
    const uint32_t e0 = 24, e0Size = 12 + 8 + 60, e1 = e0 + 80;   // 80: 80 rounded to 8
    // Entry 1 as stored: count 1, offsets 12, 15; 3 bytes; 15 rounded to 8 is 16.
    const uint32_t e2 = e1 + 16;
    // Entry 2: parts table (1 entry, header 16), part table (1 entry, header 16), sub-list.
    const uint32_t sub = e2 + 16 + 16;
    // 48 header bytes plus three commands: load, triangle and end.
    const uint32_t subEnd = 48 + 8 * 3;
    const uint32_t e3 = sub + subEnd;
    // Entry 3 is two words, so the block ends 8 bytes after it.
    const uint32_t end = e3 + 8;
    // Top-level header: the count, the four entry offsets, then the end offset.
    w.U32(4).U32(e0).U32(e1).U32(e2).U32(e3).U32(end);
    // Vertex table: count, array offset, table end, then the array header giving 20-byte records
    // and 3 of them.
    w.U32(1).U32(12).U32(e0Size).U32(20).U32(3);
    for (const GeometryVertex& v : verts) w.Raw(datagen::VertexRecordBytes(v));
    w.AlignTo(8);
    // Colour offset table: count 1, its bytes from offset 12 to 15, padded to 8.
    w.U32(1).U32(12).U32(15).U8(5).U8(6).U8(7).AlignTo(8);
    // Parts table, then part table: each is count, entry offset, table end and a zero word, 16
    // bytes in all.
    w.U32(1).U32(16).U32(16 + 16 + subEnd).U32(0);
    w.U32(1).U32(16).U32(16 + subEnd).U32(0);
    // The sub-list is itself a 2-entry table, with its material at 16 and its commands at 48,
    // ending at subEnd.
    w.U32(2).U32(16).U32(48).U32(subEnd);
    w.U32(0x40).U32(7).U32(0).U32(0).U32(0xFFFFFFFFu);   // flags, sort 3 x 2 + 1, untextured (id -1)
    // prim[0] is 9 with the other prim bytes 255, and the env bytes are 0 except env[3]; width and
    // height follow as 16-bit values.
    w.U8(9).U8(255).U8(255).U8(255).U8(0).U8(0).U8(0).U8(0xFA).U16(0x100).U16(0x200);
    // Load of 3 vertices at segment-2 offset 20, the array's table offset 12 plus its 8-byte
    // header.
    w.U32(0x00030004).U32(0x02000000 + e0Size - 60 + 0);
    w.U32(0xBF).U32(0x02010000);
    w.U32(DL_END).U32(0);
    // Entry 3's contents: 0xFFFFFFFF then 0.
    w.U32(0xFFFFFFFFu).U32(0);
    ASSERT_EQ(w.Size(), end);
    const Bytes expected = w.Take();
    ASSERT_EQ(out.size(), expected.size());
    // ASSERT stops at the first differing byte and names its position.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], expected[i]) << "byte " << i;
}

class GeometryCacheTest : public DlistTest {};

// A packed build of the same geometry must expand to a block of the same size and the same bytes.
TEST_F(GeometryCacheTest, PackedAndPlainExpandAlike)
{
    GeometryWriter g;
    g.AddVertexArray(RampVertices(12));
    g.AddSubList(g.AddPart(), StoredMaterial{}, Codes({datagen::CodeLoad(0, 12), datagen::CodeTrianglePair(0, 1, 2, 3, 4, 5),
                                                       datagen::CodeEnd()}));
    // The first list holds image records (none here); the second gives geometry blocks 0 and 1 for
    // the requests below.
    UseImageWith({}, {g.Build(), g.BuildPacked(1)});
    CacheBlock* plain = Request(0, ExpandStaticGeometry);
    CacheBlock* packed = Request(1, ExpandStaticGeometry);
    ASSERT_NE(plain, nullptr);
    // On failure, prints the newest cache report if there is one.
    ASSERT_NE(packed, nullptr) << (CacheReports().empty() ? "" : CacheReports().back());
    ASSERT_EQ(plain->size, packed->size);
    // Vertex loads name the same offsets; the blocks are the same bytes.
    EXPECT_EQ(std::memcmp(plain->data, packed->data, plain->size), 0);
    CacheRelease(plain);
    CacheRelease(packed);
    ExpectSound();
}

// Each malformed block must fail on its first request with exactly one "Bad data block" report and
// be marked failed. The repeated request then returns null without a second report.
TEST_F(GeometryCacheTest, CorruptGeometryFailsOnceAndIsNotLoadedAgain)
{
    StoredMaterial m;
    GeometryWriter shortMaterial;
    shortMaterial.AddVertexArray(RampVertices(4));
    // A 20-byte zeroed material, where the one-part mesh shows 32 material bytes between sub-list
    // offsets 16 and 48.
    shortMaterial.AddSubListBytes(shortMaterial.AddPart(), Bytes(20, 0), datagen::CodeEnd());
    GeometryWriter brokenSubList;
    brokenSubList.AddVertexArray(RampVertices(4));
    brokenSubList.AddBrokenSubList(brokenSubList.AddPart(), m);
    // With OneSubList's 40 records, 32 + 9 = 41 records overrun the array, and slots 30 to 32
    // overrun the 32 load slots.
    const std::vector<Bytes> variants = {
        OneSubList(Bytes{0x05, 0}),                                                      // code 0x01-0x1F
        OneSubList(Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(0, 1, 2)})),    // no terminator
        OneSubList(Codes({datagen::CodeLoad(30, 3), datagen::CodeEnd()})),               // past slot 32
        OneSubList(Codes({datagen::CodeLoad(0, 32), datagen::CodeLoad(0, 9), datagen::CodeEnd()})),  // past the array
        shortMaterial.Build(),
        brokenSubList.Build(),
    };
    UseImageWith({}, variants);
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(i);
        // Cleared each round so the report counts cover only this variant.
        CacheReports().clear();
        EXPECT_EQ(Request(static_cast<int32_t>(i), ExpandStaticGeometry), nullptr);
        EXPECT_EQ(CountReports("Bad data block"), 1);
        EXPECT_TRUE(CacheRequestFailed(blockAddress_[i]));
        EXPECT_EQ(Request(static_cast<int32_t>(i), ExpandStaticGeometry), nullptr);
        EXPECT_EQ(CountReports("Bad data block"), 1);
    }
    ExpectSound();
}

TEST_F(GeometryCacheTest, AnimationBlendsKeyframesAndWrapsTime)
{
    // Arrays 0 and 1 are outputs; keyframes 2 and 3 (K = 2).
    std::vector<GeometryVertex> key0(2), key1(2);
    key0[0].x = 0, key0[0].y = 100, key0[0].z = -40, key0[0].colour[0] = 0, key0[0].colour[2] = 200;
    key1[0].x = 64, key1[0].y = 300, key1[0].z = 40, key1[0].colour[0] = 100, key1[0].colour[2] = 100;
    key0[1].x = -10, key1[1].x = 10;
    GeometryWriter g;
    g.AddVertexArray(key0);
    g.AddVertexArray(key0);
    g.AddVertexArray(key0);
    g.AddVertexArray(key1);
    g.AddSubList(g.AddPart(), StoredMaterial{}, Codes({datagen::CodeLoad(0, 2), datagen::CodeEnd()}));
    g.SetAnimation(0xFFFFFFFFu, 0.0f);
    GeometryWriter two;
    two.AddVertexArray(key0);
    two.AddVertexArray(key1);
    two.AddSubList(two.AddPart(), StoredMaterial{}, datagen::CodeEnd());
    two.SetAnimation(0xFFFFFFFFu, 0.0f);
    UseImageWith({}, {g.Build(), two.Build()});
    CacheBlock* block = Request(0, ExpandAnimatedGeometry);
    ASSERT_NE(block, nullptr);

    // The frame counter gates advancing: a second advance within the same frame leaves the time
    // alone.
    g_FrameParity = 1;
    g_FrameCounter = 10;
    // Time 0.5 lies halfway from key0 to key1. So x goes 0→64 to give 32, y 100→300 gives 200, z
    // -40→40 gives 0, and colour bytes 0→100 and 200→100 give 50 and 150.
    AdvanceGeometryAnimation(block, 0.5f);
    int32_t count = 0;
    // The blend is read back from output array 1 while g_FrameParity is 1.
    const uint8_t* out = GeometryVertexArray(block, 1, &count);
    ASSERT_EQ(count, 2);
    int16_t xyz[3];
    std::memcpy(xyz, out, sizeof xyz);
    EXPECT_EQ(xyz[0], 32);
    EXPECT_EQ(xyz[1], 200);
    EXPECT_EQ(xyz[2], 0);
    // Colour bytes sit at offsets 16 to 19 of each 20-byte record.
    EXPECT_EQ(out[16], 50);
    EXPECT_EQ(out[18], 150);
    // The same frame does not advance again.
    AdvanceGeometryAnimation(block, 0.5f);
    float time;
    uint32_t animOffset;
    // The animation record is found through entry GEOMETRY_ANIMATION of the block's top table; its
    // time is the float at byte 4.
    std::memcpy(&animOffset, block->data + 4 + 4 * GEOMETRY_ANIMATION, 4);
    const uint8_t* anim = block->data + animOffset;
    std::memcpy(&time, anim + 4, 4);
    EXPECT_FLOAT_EQ(time, 0.5f);
    // 0.5 + 3.75 wraps to 0.25 of [0, 2).
    g_FrameCounter = 11;
    // A new frame counter value lets this advance take effect.
    AdvanceGeometryAnimation(block, 3.75f);
    std::memcpy(&time, anim + 4, 4);
    EXPECT_FLOAT_EQ(time, 0.25f);

    // This block has only the two keyframe arrays and no separate outputs. Advancing must leave
    // the first 40 bytes, two records, of both arrays untouched.
    CacheBlock* still = Request(1, ExpandAnimatedGeometry);
    ASSERT_NE(still, nullptr);
    const std::vector<uint8_t> before(still->data, still->data + still->size);
    g_FrameCounter = 12;
    AdvanceGeometryAnimation(still, 0.5f);
    int32_t n0 = 0;
    const uint8_t* a0 = GeometryVertexArray(still, 0, &n0);
    const uint8_t* a1 = GeometryVertexArray(still, 1, &n0);
    EXPECT_EQ(std::memcmp(a0, before.data() + (a0 - still->data), 40), 0);
    EXPECT_EQ(std::memcmp(a1, before.data() + (a1 - still->data), 40), 0);
    // Globals restored so later tests start from frame 0.
    g_FrameParity = 0;
    g_FrameCounter = 0;
    CacheRelease(block);
    CacheRelease(still);
}

// Two sub-lists, the second with material flag 0x2. Each of the four draw routines emits opcode
// 0x06 once per sub-list, 8 in all, and drawing pins the block.
TEST_F(GeometryCacheTest, PartDrawsEverySubListAndWalksClean)
{
    StoredMaterial lit;
    StoredMaterial glass;
    glass.flags = 0x2;
    GeometryWriter g;
    g.AddVertexArray(RampVertices(6));
    const int32_t p = g.AddPart();
    g.AddSubList(p, lit, Codes({datagen::CodeLoad(0, 3), Bytes{0x40, 1}, datagen::CodeTriangle(0, 1, 2), datagen::CodeEnd()}));
    g.AddSubList(p, glass, Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(2, 1, 0), datagen::CodeEnd()}));
    UseImageWith({}, {g.Build()});
    CacheBlock* block = Request(0, ExpandStaticGeometry);
    ASSERT_NE(block, nullptr);
    // The return value is the number of sub-lists drawn.
    EXPECT_EQ(DrawGeometryPart(block, g_TestMatrices[0], 1, g_TestLights, nullptr, 0, 0), 2);
    DrawGeometryPartFaded(128, block, g_TestMatrices[0], 1, nullptr, nullptr, 0);
    DrawGeometryPartPlain(block, g_TestMatrices[0], 1, nullptr, nullptr, 0, 0);
    EXPECT_EQ(DrawGeometryWithMaterial(DefaultMaterial(), 3, block, g_TestMatrices[0], 1, nullptr, nullptr, 0, 0), 2);
    const std::vector<DisplayListCommand> list = Written();
    EXPECT_EQ(CountOpcode(list, 0x06), 2 + 2 + 2 + 2);
    EXPECT_TRUE(block->flags & CACHE_PINNED_0);
    ExpectWalksClean();
    CacheRelease(block);
}

TEST_F(GeometryCacheTest, NoPartIsDrawnUnder3000FreeCommands)
{
    GeometryWriter g;
    g.AddVertexArray(RampVertices(3));
    g.AddSubList(g.AddPart(), StoredMaterial{}, Codes({datagen::CodeLoad(0, 3), datagen::CodeEnd()}));
    UseImageWith({}, {g.Build()});
    CacheBlock* block = Request(0, ExpandStaticGeometry);
    ASSERT_NE(block, nullptr);
    // The frame budget: 21,480 commands less those written.
    for (int32_t i = 0; i < DISPLAY_LIST_BUDGET - 2999; ++i) ASSERT_TRUE(DlEmit(0xE7, 0));
    ASSERT_EQ(DisplayListFree(), 2999);
    // With fewer than 3000 free, neither routine writes anything, and the part reports 0 sub-lists
    // drawn.
    EXPECT_EQ(DrawGeometryPart(block, g_TestMatrices[0], 0, nullptr, nullptr, 0, 0), 0);
    DrawGeometryPartPlain(block, g_TestMatrices[0], 0, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Written().size(), static_cast<size_t>(DISPLAY_LIST_BUDGET - 2999));
    // A part that was not drawn leaves the block unpinned.
    EXPECT_FALSE(block->flags & CACHE_PINNED_0);
    CacheRelease(block);
}

// A textured sub-list expands with texture id 1 and a nonzero address. Its texture header only
// appears in the cache after PreloadGeometryTextures, which leaves it at reference count 0.
TEST_F(GeometryCacheTest, PreloadCachesTextureHeaders)
{
    StoredMaterial textured;
    textured.textureSet = 1;
    GeometryWriter g;
    g.AddVertexArray(RampVertices(3));
    g.AddSubList(g.AddPart(), textured, datagen::CodeEnd());
    UseImageWith({TestImageRecord{}, TestImageRecord{}}, {g.Build()});
    CacheBlock* block = Request(0, ExpandStaticGeometry);
    ASSERT_NE(block, nullptr);
    const Material* m = SubListMaterial(GeometrySubList(block, 0, 0));
    ASSERT_NE(m->texture.address, 0);
    EXPECT_EQ(m->texture.id, 1);
    EXPECT_EQ(CacheFindFiled(static_cast<uint32_t>(m->texture.address)), nullptr);
    PreloadGeometryTextures(block);
    CacheBlock* header = CacheFindFiled(static_cast<uint32_t>(m->texture.address));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->refCount, 0);
    CacheRelease(block);
}

} // namespace
