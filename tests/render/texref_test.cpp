// texref_test.cpp -- texture-set references and the texture-select command.
#include "dlist_fixture.h"
#include "render/texref.h"

namespace {

// The first word puts opcode 0xA9 in the low byte and the id in bits 8 to 23. A tWrap of 2 or 3
// sets 0x80000000 and an sWrap of 2 or 3 sets 0x40000000, while 0 and 1 set neither bit.
TEST(TextureSelect, WordsCarryIdImagePaletteAndClamps)
{
    struct Case {
        int32_t sWrap, tWrap;
        uint32_t w0;
    };
    const Case cases[] = {
        {2, 2, 0xC01234A9}, {3, 3, 0xC01234A9}, {1, 1, 0x001234A9}, {0, 2, 0x801234A9}, {2, 0, 0x401234A9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextureSelectWord0(0x1234, c.sWrap, c.tWrap), c.w0) << c.sWrap << " " << c.tWrap;
    }
    // The first argument fills the low 16 bits and the second fills the high 16 bits.
    EXPECT_EQ(TextureSelectWord1(3, 1), 0x00010003u);
}

class TextureRefTest : public DlistTest {};

TEST_F(TextureRefTest, EmitWritesTheSelectWords)
{
    TextureRef ref{};
    ref.id = 0x1234;
    const struct {
        int32_t sWrap, tWrap;
        uint32_t w0;
    } cases[] = {{2, 2, 0xC01234A9}, {3, 3, 0xC01234A9}, {1, 1, 0x001234A9}, {0, 0, 0x001234A9}};
    // A null header still gives one command per call, since the list below holds exactly one entry
    // per case.
    for (const auto& c : cases) ASSERT_TRUE(EmitTextureSelect(&ref, nullptr, 3, 1, 64, 64, c.sWrap, c.tWrap, 0));
    const std::vector<DisplayListCommand> list = Written();
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].w0, cases[i].w0) << i;
        EXPECT_EQ(list[i].w1, 0x00010003u) << i;
    }
}

TEST_F(TextureRefTest, ResolvesRequestsAndEmits)
{
    TestImageRecord r;
    r.images = 4;
    r.palettes = 2;
    UseImageWith({TestImageRecord{}, r}, {});
    TextureRef ref{};
    // Index 1 is the record with four images and two palettes.
    ResolveTextureSetRef(&ref, 1);
    uint32_t address = 0, size = 0;
    ASSERT_EQ(TextureSetAddress(&g_WorldState, 1, &address, &size), 1);
    EXPECT_EQ(ref.address, static_cast<int32_t>(address));
    EXPECT_EQ(ref.size, static_cast<int32_t>(size));
    EXPECT_EQ(ref.id, 1);

    // The first request only queues the load and returns null. PumpAll serves it, so the second
    // call gets the block.
    EXPECT_EQ(RequestTextureHeader(&ref), nullptr);   // asked for; cached later
    PumpAll();
    CacheBlock* header = RequestTextureHeader(&ref);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->size, TEXTURE_HEADER_BYTES);
    TextureSetInfo info{};
    GetTextureSetInfo(header, &info, &ref);
    EXPECT_EQ(info.images, 4);
    EXPECT_EQ(info.palettes, 2);
    ASSERT_NE(info.firstImage, nullptr);
    EXPECT_EQ(info.firstImage[6], 4);
    ASSERT_TRUE(EmitTextureSelect(&ref, header, 3, 1, 64, 64, 2, 2, 0));
    CacheRelease(header);
    const std::vector<DisplayListCommand> list = Written();
    ASSERT_EQ(list.size(), 1u);
    // Id 1 sits in the middle bits, and the top byte 0xC0 comes from wrap values 2 and 2.
    EXPECT_EQ(list[0].w0, 0xC00001A9u);
    EXPECT_EQ(list[0].w1, 0x00010003u);
    ExpectWalksClean();
    ASSERT_FALSE(RecordState().events.empty());
    EXPECT_EQ(RecordState().events[0].a, 1);

    // An id the index does not hold stays untextured and asks for nothing.
    TextureRef none{};
    // Index 9 lies past the two records, so the reference keeps address 0.
    ResolveTextureSetRef(&none, 9);
    EXPECT_EQ(none.address, 0);
    EXPECT_EQ(RequestTextureHeaderNow(&none), nullptr);
}

} // namespace
