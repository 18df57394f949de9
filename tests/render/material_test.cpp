// material_test.cpp -- materials from their stored records and their set-up commands.
#include <cstring>

#include "dlist_fixture.h"

namespace {

class MaterialTest : public DlistTest {
protected:
    // Level fog is switched on for every test here, which is why the fog bit 0x10000 appears in
    // the set word of each SetupMaterial case unless the material carries flag 0x1000.
    void SetUp() override
    {
        DlistTest::SetUp();
        g_LevelFogOn = 1;
        ResetRenderState();
    }
    void TearDown() override
    {
        // Put back the globals these tests change, so later tests start with fog off and the frame
        // counter at zero.
        g_LevelFogOn = 0;
        g_SecondFrameCounter = 0;
        DlistTest::TearDown();
    }

    // Builds a Material by serialising a stored record and passing it through MaterialFromStored,
    // the same path real data takes. The colours are fixed, so only the flags, the texture set and
    // the primitive alpha vary between cases.
    Material Make(uint32_t flags, int32_t textureSet, uint8_t alpha = 255)
    {
        datagen::StoredMaterial s;
        s.flags = flags;
        s.textureSet = textureSet;
        s.prim[0] = 10, s.prim[1] = 20, s.prim[2] = 30, s.prim[3] = alpha;
        s.env[0] = 1, s.env[1] = 2, s.env[2] = 3, s.env[3] = 4;
        Material m;
        MaterialFromStored(&m, datagen::StoredMaterialBytes(s).data());
        return m;
    }

    // Caches the set's header as a frame before would have.
    static void CacheHeader(const Material& m)
    {
        // The immediate request loads the header into the cache. Releasing it only drops this
        // hold, and SetupMaterial finds the header there afterwards.
        CacheBlock* header = RequestTextureHeaderNow(&m.texture);
        ASSERT_NE(header, nullptr);
        CacheRelease(header);
    }

    // Returns the second word of the nth command whose low byte equals opcode, counting from zero.
    // If there is none it returns 0xDEADBEEF, which no expectation here uses, so a missing command
    // fails the check instead of matching.
    static uint32_t Find(const std::vector<DisplayListCommand>& list, uint8_t opcode, int32_t nth = 0)
    {
        for (const DisplayListCommand& c : list)
            if ((c.w0 & 0xFF) == opcode && nth-- == 0) return c.w1;
        return 0xDEADBEEF;
    }
};

TEST_F(MaterialTest, StoredRecordBecomesMaterial)
{
    UseImageWith({TestImageRecord{}, TestImageRecord{}}, {});
    datagen::StoredMaterial s;
    s.textureSet = 1;
    s.sort = 21;
    s.flags = 0x4040;
    s.width = 64;
    s.height = 128;
    s.env[3] = 0x80;
    Material m;
    MaterialFromStored(&m, datagen::StoredMaterialBytes(s).data());
    EXPECT_EQ(m.flags, 0x4040u);
    // The stored sort is 21. It gives 43 here and 42 below once the texture set is -1 and the
    // flags are 0, that is, twice 21 plus a low bit.
    EXPECT_EQ(m.sortKey, 43u);
    EXPECT_EQ(m.texture.id, 1);
    uint32_t address = 0, size = 0;
    ASSERT_EQ(TextureSetAddress(&g_WorldState, 1, &address, &size), 1);
    EXPECT_EQ(static_cast<uint32_t>(m.texture.address), address);
    EXPECT_EQ(static_cast<uint32_t>(m.texture.size), size);
    EXPECT_EQ(m.secondPassAlpha, 0x80);
    EXPECT_EQ(m.width, 64);
    EXPECT_EQ(m.height, 128);
    s.textureSet = -1;
    s.flags = 0;
    MaterialFromStored(&m, datagen::StoredMaterialBytes(s).data());
    EXPECT_EQ(m.texture.address, 0);
    EXPECT_EQ(m.sortKey, 42u);
}

TEST_F(MaterialTest, SetUpGivesModeWordPresetAndGeometryMode)
{
    UseImageWith({TestImageRecord{}}, {});
    const uint32_t fog = 0x10000;
    struct Case {
        const char* name;
        uint32_t flags;
        bool textured;
        int32_t tint;
        int32_t modeWord;
        int32_t preset;
        uint32_t clear;
        uint32_t set;
    };
    // Each row gives the expected second words of the 0xAF, 0xB9, 0xB6 and 0xB7 commands. Flag
    // 0x1000 moves the fog bit from the set word to the clear word, and flag 0x2 drops 0x20000
    // from the set word.
    const Case cases[] = {
        {"untextured", 0, false, 0, 19, 8, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"untextured translucent", 0x2, false, 0, 18, 8, 0x62204, fog | 0x204 | 0x2000},
        {"untextured, tint 3", 0, false, 3, 21, 8, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"untextured, tint 6", 0, false, 6, 17, 5, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"untextured, tint 7 lights even unlit", 0x40, false, 7, 22, 8, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"textured translucent", 0x2, true, 0, 6, 8, 0x62204, fog | 0x204 | 0x2000},
        {"textured opaque", 0, true, 0, 13, 8, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"textured, tint 1", 0, true, 1, 14, 5, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"environment, translucent", 0x402, true, 0, 2, 8, 0x62204, fog | 0x204 | 0x2000},
        {"environment, translucent, no fog", 0x1402, true, 0, 0, 8, 0x62204 | fog, 0x204 | 0x2000},
        {"environment, opaque, no fog", 0x1400, true, 0, 3, 8, 0x62204 | fog, 0x204 | 0x20000 | 0x2000},
        {"hidden at zero alpha", 0x100, false, 0, 19, 1, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"preset choice", 0x300, false, 0, 19, 4, 0x62204, fog | 0x204 | 0x20000 | 0x2000},
        {"alternative opaque, unculled", 0x84, false, 0, 19, 6, 0x62204, fog | 0x204 | 0x20000},
        {"preset 7, generated coordinates", 0x210, true, 0, 13, 7, 0x62204, fog | 0x204 | 0x20000 | 0x2000 | 0x60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
        // Forgets the remembered render state, so each case is set up from the same starting point
        // rather than from the one the previous case left.
        ForgetRenderState();
        g_TintMode = c.tint;
        const Material m = Make(c.flags, c.textured ? 0 : -1);
        // Without a cached header, SetupMaterial returns 0 for a textured material, as the next
        // test shows.
        if (c.textured) CacheHeader(m);
        ASSERT_EQ(SetupMaterial(&m, 0), 1);
        const std::vector<DisplayListCommand> list = Written();
        EXPECT_EQ(Find(list, 0xAF), static_cast<uint32_t>(c.modeWord));
        EXPECT_EQ(Find(list, 0xB9), RenderModeValue(c.preset));
        EXPECT_EQ(Find(list, 0xB6), c.clear);
        EXPECT_EQ(Find(list, 0xB7), c.set);
        EXPECT_EQ(CountOpcode(list, 0xA9), c.textured ? 1 : 0);
        // A tint mode other than 0, or the environment flag 0x400, adds exactly one 0xFB command.
        EXPECT_EQ(CountOpcode(list, 0xFB), c.tint != 0 || (c.flags & 0x400) ? 1 : 0);
    }
    // The fixture's TearDown does not reset the tint mode, so it is cleared here.
    g_TintMode = 0;
    ExpectWalksClean();
}

TEST_F(MaterialTest, MaterialsThatCannotBeDrawnEmitNothing)
{
    TestImageRecord empty;
    empty.images = 0;
    UseImageWith({TestImageRecord{}, empty}, {});
    const Material hidden = Make(0x100, -1, 0);
    EXPECT_EQ(SetupMaterial(&hidden, 0), 0);
    // Set 0's header was never cached, so this call fails but leaves a request behind.
    const Material notCached = Make(0, 0);
    EXPECT_EQ(SetupMaterial(&notCached, 0), 0);
    const Material noImages = Make(0, 1);
    CacheHeader(noImages);
    EXPECT_EQ(SetupMaterial(&noImages, 0), 0);
    // A set the driver never received: no images either.
    Material unknown = Make(0, 0);
    unknown.texture.id = 77;
    CacheHeader(unknown);
    // The fields are prefilled with non-zero values, so the checks below prove that
    // GetTextureSetInfo overwrites each field even without a header.
    TextureSetInfo info{5, 5, nullptr};
    GetTextureSetInfo(nullptr, &info, &unknown.texture);
    EXPECT_EQ(info.images, 0);
    EXPECT_EQ(info.palettes, 0);
    EXPECT_EQ(info.firstImage, nullptr);
    EXPECT_EQ(SetupMaterial(&unknown, 0), 0);
    EXPECT_TRUE(Written().empty());
    // Once the asynchronous request has been served the header is there.
    PumpAll();
    EXPECT_EQ(SetupMaterial(&notCached, 0), 1);
}

TEST_F(MaterialTest, TexturedSelectsImagePaletteAndWrap)
{
    TestImageRecord r;
    r.divisor = 2;
    r.images = 2;
    r.palettes = 3;
    r.minLevel = 5;
    UseImageWith({r}, {});
    const Material m = Make(0x20 | 0x800, 0);
    CacheHeader(m);
    g_SecondFrameCounter = 7;   // 7 / 2 = 3: image 1, palette 0
    // The first call passes -1, and its selection follows the frame-counter trace above. The
    // second call passes 4.
    ASSERT_EQ(SetupMaterial(&m, -1), 1);
    ASSERT_EQ(SetupMaterial(&m, 4), 1);   // image 0, palette 1
    const std::vector<DisplayListCommand> list = Written();
    std::vector<DisplayListCommand> selects;
    for (const DisplayListCommand& c : list)
        if ((c.w0 & 0xFF) == 0xA9) selects.push_back(c);
    ASSERT_EQ(selects.size(), 2u);
    // The top byte 0xC0 matches what TextureSelectWord0 gives for wrap values of 2 or 3 on both
    // axes, and id 0 leaves the middle bits clear.
    EXPECT_EQ(selects[0].w0, 0xC00000A9u);
    // The second word holds the image in its low half and the palette in its high half, as
    // TextureSelectWord1(3, 1) = 0x00010003 also shows.
    EXPECT_EQ(selects[0].w1, 0x00000001u);
    EXPECT_EQ(selects[1].w1, 0x00010000u);
    // The primitive colour carries the minimum level.
    for (const DisplayListCommand& c : list)
        if ((c.w0 & 0xFF) == 0xFA) {
            // Minimum level 5 appears as 0x05 in bits 16 to 23.
            EXPECT_EQ(c.w0, 0x000500FAu);
        }
    // The cheat that turns textures off draws the material untextured.
    g_GameState.settings.activeCheats = CHEAT_GOURAUD;
    // Reopening the list makes Written hold only the commands of the cheat run.
    DisplayListOpen(g_TestList, TEST_LIST_COMMANDS);
    ASSERT_EQ(SetupMaterial(&m, 0), 1);
    EXPECT_EQ(CountOpcode(Written(), 0xA9), 0);
    ExpectWalksClean();
}

} // namespace
