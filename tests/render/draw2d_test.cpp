// draw2d_test.cpp -- 2-D drawing: numbers, strings, character maps, rectangles, slide scripts and
// meters, and the benchmark file; every list is walked by the recording driver.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/framestate.h"
#include "datagen/cartridge.h"
#include "datagen/driver_textures.h"
#include "drivers/record/record.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "platform/kernel/kernel.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "shell/cmdline.h"
#include "shell/shell.h"
#include "world/world.h"

namespace {

// Room for 8000 commands. SetUp opens the list over s_List, and Written, Rects and Fills read it
// back from its start. ExpectWalksClean registers the whole array, by its size in bytes, as memory
// the walk may read.
constexpr int32_t LIST_COMMANDS = 8000;
DisplayListCommand s_List[LIST_COMMANDS];

// A picture set of the test: its type key, tile count and tile size.
struct TestSet {
    int32_t type;
    int32_t tiles;
    // Tile sizes are bytes, so 255 pixels at most. UsePictures fills each tile with a buffer of
    // two bytes per texel.
    uint8_t width;
    uint8_t height;
};

// A texture rectangle as written: the selected texture, corners in quarter pixels, texel
// position (1/32) and steps (1/1024).
struct Rect {
    int32_t texture;
    int32_t x0, y0, x1, y1;
    // s and t are read as signed 16-bit values, so a negative texel start survives. ds and dt are
    // read as unsigned 16-bit values. A ds of 1024 is one texel per pixel, and 2048 is two.
    int32_t s, t, ds, dt;
};

// A solid rectangle as written: the colour set last before it, and its corners in whole pixels,
// unlike the quarter pixels of Rect.
struct Fill {
    uint32_t colour;
    int32_t x0, y0, x1, y1;
};

// Each test starts with an empty list, the recording driver bound, Draw2D state reset and the
// non-European character maps built. The network, menu and data-ready globals are set to known
// values. TearDown closes the list before unbinding the driver and leaves the data-ready flag at
// 0.
class Draw2DTest : public testing::Test {
protected:
    void SetUp() override
    {
        WorldContextReset();
        RecordReset();
        // A fatal failure inside SetUp stops the rest of SetUp, and gtest then skips the test
        // body.
        ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
        ResetRenderState();
        DisplayListReportDropped();
        DisplayListOpen(s_List, LIST_COMMANDS);
        Draw2DReset();
        // Non-European maps are the default. Tests that need accented letters rebuild them with
        // true.
        BuildCharacterMaps(false);
        g_NetSessionOpen = 0;
        g_NetOverlayAltCharMap = 0;
        g_MenuPages = {};
        // DrawImage and GetImageDimensions act only while this is 1. The picture and image tests
        // check this by storing 0 partway through.
        g_GameDataReady.store(1);
    }

    void TearDown() override
    {
        DisplayListClose();
        UnbindRenderDriver();
        WorldContextReset();
        g_GameDataReady.store(0);
        Draw2DReset();
    }

    // Registers the sets in key order: the driver holds one unrelated texture first, so the
    // pictures start at 1, as they start after the image textures in the program.
    void UsePictures(const std::vector<TestSet>& sets)
    {
        // Keys are pushed in the order given, so callers must pass the sets already sorted by
        // type.
        std::vector<int32_t> keys;
        int32_t total = 0;
        for (const TestSet& s : sets) {
            keys.push_back(s.type);
            total += s.tiles;
        }
        // keyTable_ owns these bytes because the world's type view on the next line only points
        // into them. The member must stay alive, and unchanged, while anything is drawn.
        keyTable_ = datagen::KeyTable(keys);
        g_WorldState.graphicsetType.view = ByteView{keyTable_.data(), static_cast<uint32_t>(keyTable_.size())};
        // Announces total + 1 textures: the unrelated one first, then every tile of every set.
        RecordStartTextureEnumeration(total + 1, nullptr, 0);
        // A 16 by 16 record of zero bytes takes texture 0, so no picture can land there.
        const datagen::Bytes other = datagen::BuildDriverTextureRecord(2, 16, 16, datagen::Bytes(512, 0));
        RecordEnumerateTexture(other.data(), 0, nullptr);
        g_FirstPictureTexture = 1;
        int32_t next = 0;
        for (size_t i = 0; i < sets.size(); ++i) {
            const TestSet& s = sets[i];
            // Each set's range is [next, next + tiles), relative to g_FirstPictureTexture. With
            // the standard sets the digits, third in order, start at 107 + 64 = 171, which is
            // absolute texture 172.
            g_WorldState.pictureSets[i] = PictureSet{next, next + s.tiles};
            next += s.tiles;
            const datagen::Bytes tile =
                datagen::BuildDriverTextureRecord(2, s.width, s.height, datagen::Bytes(size_t{2} * s.width * s.height, 0xFF));
            // Every tile of a set is enumerated from the same record, so all tiles of a set share
            // one size.
            for (int32_t t = 0; t < s.tiles; ++t) RecordEnumerateTexture(tile.data(), 0, nullptr);
        }
        g_WorldState.pictureSetCount = static_cast<int32_t>(sets.size());
    }

    // The fonts (types 1, 2, 6), the digits (4) and the meter frame (401).
    void UseStandardPictures()
    {
        // Positions 0 to 4 follow this order. FirstOf(0) is type 1's first tile, FirstOf(1) type
        // 2's, and FirstOf(2) the digit 0.
        UsePictures({{1, 107, 16, 12}, {2, 64, 32, 24}, {4, 10, 32, 32}, {6, 64, 16, 8}, {401, 1, 160, 16}});
    }

    // Takes a set's position in the registered order, not its type. With the standard sets,
    // FirstOf(1) is 1 + 107 = 108.
    static int32_t FirstOf(int32_t position)
    {
        return g_FirstPictureTexture + g_WorldState.pictureSets[position].firstTexture;
    }

    // The commands from the start of s_List up to the list's current write position. Only what was
    // written since the last DisplayListOpen is seen.
    static std::vector<DisplayListCommand> Written()
    {
        return std::vector<DisplayListCommand>(s_List, DisplayListPosition());
    }

    // Finds each command whose low byte is 0xE4 and reads it together with the two commands after
    // it. The texture is taken from the latest command with low byte 0xA9, or -1 if none came
    // before. A rectangle without both followers written is skipped.
    static std::vector<Rect> Rects()
    {
        std::vector<Rect> out;
        const std::vector<DisplayListCommand> list = Written();
        int32_t texture = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            const DisplayListCommand& c = list[i];
            // The texture index sits in bits 8 to 23 of the first word.
            if ((c.w0 & 0xFF) == 0xA9) texture = static_cast<int32_t>((c.w0 >> 8) & 0xFFFF);
            if ((c.w0 & 0xFF) != 0xE4 || i + 2 >= list.size()) continue;
            const DisplayListCommand& p = list[i + 1];
            const DisplayListCommand& st = list[i + 2];
            // Corners are 12-bit fields: x in bits 8 to 19 and y in bits 20 to 31. The first
            // corner comes from w1 and the second from w0. s and t come from the high and low
            // halves of the next command's w1, and ds and dt from the one after.
            out.push_back(Rect{texture, static_cast<int32_t>((c.w1 >> 8) & 0xFFF), static_cast<int32_t>((c.w1 >> 20) & 0xFFF),
                               static_cast<int32_t>((c.w0 >> 8) & 0xFFF), static_cast<int32_t>((c.w0 >> 20) & 0xFFF),
                               static_cast<int16_t>(p.w1 >> 16), static_cast<int16_t>(p.w1 & 0xFFFF),
                               static_cast<int32_t>(st.w1 >> 16), static_cast<int32_t>(st.w1 & 0xFFFF)});
        }
        return out;
    }

    // Pairs each command with low byte 0xF6 with the colour from the latest command with low byte
    // 0xFA, or 0 if none came first. Corners are unpacked as in Rects, but the units are whole
    // pixels.
    static std::vector<Fill> Fills()
    {
        std::vector<Fill> out;
        uint32_t colour = 0;
        for (const DisplayListCommand& c : Written()) {
            if ((c.w0 & 0xFF) == 0xFA) colour = c.w1;
            if ((c.w0 & 0xFF) != 0xF6) continue;
            out.push_back(Fill{colour, static_cast<int32_t>((c.w1 >> 8) & 0xFFF), static_cast<int32_t>((c.w1 >> 20) & 0xFFF),
                               static_cast<int32_t>((c.w0 >> 8) & 0xFFF), static_cast<int32_t>((c.w0 >> 20) & 0xFFF)});
        }
        return out;
    }

    // Ends the list and has the recording driver walk it: every command must pass its checks.
    static void ExpectWalksClean()
    {
        DisplayListUseReserve();
        // An ASSERT inside a void helper returns only from the helper. The calling test goes on
        // running.
        ASSERT_TRUE(DlEmit(DL_END, 0));
        // Registers the list's own storage as memory the walk may read. Fixtures whose commands
        // point elsewhere register those blocks too, as WalkEffects in the effects tests does.
        RecordAddArena(s_List, sizeof s_List);
        RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(s_List));
        // Each fault becomes a non-fatal failure, so all faults of one walk are listed, not only
        // the first.
        for (const DlFaultRecord& f : RecordState().faults)
            ADD_FAILURE() << "list fault: " << DlFaultName(f.reason) << " at command " << f.index;
    }

    // Used between cases so that Rects and Fills see only the current case's commands. It also
    // resets the render state kept while writing, so state commands are written again.
    static void Restart()
    {
        DisplayListOpen(s_List, LIST_COMMANDS);
        ResetRenderState();
    }

    // Holds the key table that g_WorldState.graphicsetType.view points into.
    datagen::Bytes keyTable_;
};

// Converts pixels to the quarter-pixel units of Rect corners, rounding to nearest. For example,
// Q(9.1) = lround(36.4) = 36, and Q(51.9) = lround(207.6) = 208.
int32_t Q(float pixels) { return static_cast<int32_t>(std::lround(pixels * 4.0f)); }

// ---- The console panel ------------------------------------------------------------------------

// The open console draws the background picture 104 in its current frame over the screen's width,
// darkened and outlined, and every glyph of its lines inside the panel.
TEST_F(Draw2DTest, TheConsolePanelIsItsBackgroundPictureWithTheLinesInside)
{
    // Type 104 is registered at position 2 with four frames, so FirstOf(2) + 2 is its third tile.
    UsePictures({{1, 107, 16, 12}, {2, 64, 32, 24}, {104, 4, 64, 32}});
    // InitFonts returns 1 only when the font sets are present. A world without type 2 makes it
    // return 0, as NothingIsDrawnBeforeTheFontsAreFound shows.
    ASSERT_EQ(InitFonts(), 1);
    g_NetOverlayAltCharMap = 1;
    MessageLogReset(112, 60.0f);
    MessageLogPrint("say hello there");
    MessageLogPrint("Tusk");
    // The ring's background is saved here and restored after drawing, because g_MessageRing
    // outlives the test.
    const int32_t background = g_MessageRing.background;
    g_MessageRing.background = 6;   // the fourth opening of a set of four frames: frame 2
    ConsoleOpen();
    g_MessageRing.consoleTimer = 10.0f;
    DrawMessageOverlay(10);
    ConsoleClose();
    g_MessageRing.background = background;
    g_NetOverlayAltCharMap = 0;

    // The panel is the first rectangle written. Every later one is checked as a glyph lying inside
    // it.
    const std::vector<Rect> rects = Rects();
    ASSERT_FALSE(rects.empty());
    const Rect& panel = rects[0];
    EXPECT_EQ(panel.texture, FirstOf(2) + 2) << "frame 6 of four frames";
    EXPECT_EQ(panel.x0, 0);
    EXPECT_EQ(panel.x1, Q(320.0f));
    const int32_t top = panel.y0, bottom = panel.y1;
    EXPECT_LT(top, Q(10.0f)) << "the panel starts above the first line";
    // The panel height is 126 pixels, given here in quarter pixels.
    EXPECT_EQ(bottom - top, Q(126.0f));
    // Darkened: the picture is multiplied by grey 64.
    bool grey = false;
    // Compares the whole w0, not just its low byte, against DL_ENV_COLOUR, and only the colour
    // bytes of w1.
    for (const DisplayListCommand& c : Written())
        grey = grey || (c.w0 == DL_ENV_COLOUR && (c.w1 & 0xFFFFFF) == 0x404040);
    EXPECT_TRUE(grey);
    // The outline and every glyph inside the panel.
    int32_t glyphs = 0;
    for (size_t i = 1; i < rects.size(); ++i) {
        const Rect& g = rects[i];
        EXPECT_GT(g.y0, top) << "glyph " << i;
        EXPECT_LE(g.y1, bottom) << "glyph " << i;
        // The medium font's ink is the left 10 of a tile's 16 columns.
        EXPECT_LE(g.x0 + (g.x1 - g.x0) * 10 / 16, Q(320.0f)) << "glyph " << i;
        glyphs += 1;
    }
    EXPECT_GE(glyphs, 15);
    bool outlined = false;
    // The outline is found by its grey colour and by a top edge equal to the panel's top. Fills
    // are in whole pixels, so the quarter-pixel top is divided by 4.
    for (const Fill& f : Fills()) outlined = outlined || ((f.colour & 0xFFFFFF) == 0xC0C0C0 && f.y0 == top / 4);
    EXPECT_TRUE(outlined);
    ExpectWalksClean();
}

// ---- Numbers ----------------------------------------------------------------------------------

TEST_F(Draw2DTest, NumbersDrawTheirDigitsAtTheirWidths)
{
    UseStandardPictures();
    // At scale 1 each digit advances 13 pixels, and a 1 advances 0.7 x 13 = 9.1. So 1234 from x 0
    // puts the 2 at 9.1 and the 3 at 22.1. With right set, digits go from the last, each one
    // advance left of the pen: the 4 at 100 - 13 = 87, down to the 1 at 61 - 9.1 = 51.9. Values
    // above 9999, and INT_MIN, draw four 9s. -5 draws only its 5, and minimum pads with leading
    // zeros.
    struct Case {
        int32_t value;
        int32_t minimum;
        int32_t right;
        float x;
        std::vector<int32_t> digits;   // in drawing order
        std::vector<float> xs;
    } cases[] = {
        {7, 3, 0, 100.0f, {0, 0, 7}, {100.0f, 113.0f, 126.0f}},
        {-5, 0, 0, 10.0f, {5}, {10.0f}},
        {1234, 0, 0, 0.0f, {1, 2, 3, 4}, {0.0f, 9.1f, 22.1f, 35.1f}},
        {12345, 0, 0, 0.0f, {9, 9, 9, 9}, {0.0f, 13.0f, 26.0f, 39.0f}},
        {INT_MIN, 0, 0, 0.0f, {9, 9, 9, 9}, {0.0f, 13.0f, 26.0f, 39.0f}},
        {1234, 0, 1, 100.0f, {4, 3, 2, 1}, {87.0f, 74.0f, 61.0f, 51.9f}},
        {5, 2, 1, 50.0f, {5, 0}, {37.0f, 24.0f}},
    };
    // Digit d is drawn with texture digitBase + d.
    const int32_t digitBase = FirstOf(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Each case starts on an empty list, so the rectangles counted are only its digits.
        Restart();
        DrawNumber(c.value, c.x, 20.0f, 1.0f, 1.0f, 255, c.right, c.minimum);
        const std::vector<Rect> rects = Rects();
        ASSERT_EQ(rects.size(), c.digits.size());
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].texture, digitBase + c.digits[i]) << i;
            EXPECT_EQ(rects[i].x0, Q(c.xs[i])) << i;
            // Half scale: the 32-pixel digit picture covers 16 pixels.
            EXPECT_EQ(rects[i].x1 - rects[i].x0, Q(16.0f)) << i;
            // Two texels per pixel in 1/1024 steps: the half scale seen from the texture side.
            EXPECT_EQ(rects[i].ds, 2048) << i;
        }
    }
    // Only the last case's commands remain in the list to be walked.
    ExpectWalksClean();
}

TEST_F(Draw2DTest, DigitWidthsFollowTheScale)
{
    UseStandardPictures();
    DrawNumber(11, 0.0f, 0.0f, 2.0f, 1.0f, 255, 0, 0);   // the 1 is 0.7 x 13 x 2 wide
    const std::vector<Rect> rects = Rects();
    ASSERT_EQ(rects.size(), 2u);
    // The second digit starts after the first 1's advance: 0.7 x 13 x 2 = 18.2 pixels, and Q(18.2)
    // = 73 quarters.
    EXPECT_EQ(rects[1].x0, Q(18.2f));
    EXPECT_EQ(rects[0].x1, Q(32.0f));   // 32 pixels at half of scale 2
}

// ---- Strings ----------------------------------------------------------------------------------

TEST_F(Draw2DTest, NothingIsDrawnBeforeTheFontsAreFound)
{
    UsePictures({{1, 107, 16, 12}});   // no large font (type 2): the fonts are not found
    EXPECT_EQ(InitFonts(), 0);
    // Neither selector changes the font while the fonts are missing. It stays at FONT_LARGE.
    SelectFontSmall();
    SelectFontMedium();
    EXPECT_EQ(g_Draw2D.text.font, FONT_LARGE);
    BeginTextDrawing();
    DrawString("HELLO", 10.0f, 10.0f, 255, 0, 1, 1.0f, 1.0f);
    DrawStringRaw("HELLO", 10.0f, 10.0f, 1.0f, 1.0f, 1, 255, FONT_MEDIUM);
    DrawTextLine(FONT_MEDIUM, "HELLO", 10.0f, 10.0f, 1.0f, 1.0f, 0xFFFFFFFF);
    // Without fonts, BeginTextDrawing writes nothing either, not even its fixed setup sequence.
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(TextLineWidth(FONT_MEDIUM, "HELLO", 1.0f), 0.0f);
}

TEST_F(Draw2DTest, TextDrawingStartsWithItsFixedSequence)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    EXPECT_EQ(g_Draw2D.pictureTexture, FirstOf(1) + 42);
    SetTextColours(1, 2, 3, 4, 5, 6);
    BeginTextDrawing();
    const std::vector<DisplayListCommand> list = Written();
    // The exact commands BeginTextDrawing writes, in order. Any change to that setup shows up as a
    // count or word mismatch here.
    const DisplayListCommand expected[] = {
        {0xE7, 0},          {0x021400BA, 0x100000}, {0xAF, 26}, {0x1D0300B9, RenderModeValue(21)},
        {0x010000BB, 0x80008000}, {0x020E00BA, 0}, {0x011300BA, 0}, {0x020C00BA, 0x2000},
    };
    // Sizes are asserted first, so the loop below never reads past either array.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].w0, expected[i].w0) << i;
        EXPECT_EQ(list[i].w1, expected[i].w1) << i;
    }
    // The state BeginTextDrawing leaves behind. The spacing of 2 is the shadow offset seen in
    // ShadowPassIsBlackAndOffsetByTheSpacing.
    const TextState& t = g_Draw2D.text;
    EXPECT_EQ(t.font, FONT_LARGE);
    EXPECT_EQ(t.colour1[0], 200);
    EXPECT_EQ(t.colour1[2], 138);
    EXPECT_EQ(t.colour2[0], 86);
    EXPECT_EQ(t.colour2[1], 71);
    EXPECT_EQ(t.scaleX, 1.0f);
    EXPECT_EQ(t.spacingX, 2);
    EXPECT_EQ(t.spacingY, 2);
}

TEST_F(Draw2DTest, FontsThreeAndFiveDrawNothing)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    for (int32_t font : {3, 5}) {
        Restart();
        // Sets the font field directly, bypassing the selectors, to reach fonts 3 and 5.
        g_Draw2D.text.font = font;
        DrawString("ABC", 10.0f, 10.0f, 255, 0, 1, 1.0f, 1.0f);
        DrawStringRaw("ABC", 10.0f, 10.0f, 1.0f, 1.0f, 1, 255, font);
        EXPECT_TRUE(Rects().empty()) << font;
    }
    // FontCellSize still answers for these fonts: 16 for font 3, 6 for font 5, and 1 for font 7.
    EXPECT_EQ(FontCellSize(3), 16);
    EXPECT_EQ(FontCellSize(5), 6);
    EXPECT_EQ(FontCellSize(7), 1);
}

TEST_F(Draw2DTest, WideCentredStringIsShrunkToTheRoomAndStarts22PixelsIn)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    BeginTextDrawing();
    SelectFontMedium();
    const std::string text(30, '0');   // 30 cells of 12: 360 pixels, wider than 320 - 44
    // The fifth argument, 1, centres the text on x. The sixth is the shadow pass, 0 here; the
    // shadow test sets it to 1.
    DrawString(text.c_str(), 160.0f, 50.0f, 255, 1, 0, 1.0f, 1.0f);
    const std::vector<Rect> rects = Rects();
    ASSERT_EQ(rects.size(), 30u);
    // The room is 320 - 2 x 22 = 276 pixels, so the 360-pixel string is scaled by about 0.767.
    const float scale = 276.0f / 360.0f;
    EXPECT_EQ(rects[0].x0, Q(22.0f));
    EXPECT_EQ(rects[0].texture, FirstOf(0) + 26);   // '0' is glyph 26
    // Pen positions are floored before conversion. 22 + 29 x 12 x 0.767 = 288.8, which floors to
    // 288.
    EXPECT_EQ(rects[29].x0, Q(std::floor(22.0f + 29.0f * 12.0f * scale)));
    // The 16-pixel tile drawn at the same scale: 16 x 0.767 = 12.27 pixels, Q = 49.
    EXPECT_EQ(rects[0].x1 - rects[0].x0, Q(16.0f * scale));
    // The pen ends exactly at the right edge of the room.
    EXPECT_NEAR(22.0f + 30.0f * 12.0f * scale, 298.0f, 1e-3f);

    Restart();
    DrawString("00", 160.0f, 50.0f, 255, 1, 0, 1.0f, 1.0f);   // narrow: centred on its width
    ASSERT_EQ(Rects().size(), 2u);
    // Two cells of 12 pixels make 24, so the text is centred on 160 by starting at 160 - 12.
    EXPECT_EQ(Rects()[0].x0, Q(148.0f));
    ExpectWalksClean();
}

TEST_F(Draw2DTest, ShadowPassIsBlackAndOffsetByTheSpacing)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    BeginTextDrawing();
    // Alpha 128, with the sixth argument set to 1 to draw the shadow pass.
    DrawString("A", 40.0f, 30.0f, 128, 0, 1, 1.0f, 1.0f);
    const std::vector<Rect> rects = Rects();
    ASSERT_EQ(rects.size(), 2u);
    // The shadow is drawn first, offset by spacingX and spacingY (2 each), to 42 and 32. The face
    // then follows at the given 40 and 30.
    EXPECT_EQ(rects[0].x0, Q(42.0f));
    EXPECT_EQ(rects[0].y0, Q(32.0f));
    EXPECT_EQ(rects[1].x0, Q(40.0f));
    EXPECT_EQ(rects[1].y0, Q(30.0f));
    // The colours before each pass: black for the shadow, the text colours after.
    std::vector<uint32_t> env;
    std::vector<uint32_t> prim;
    for (const DisplayListCommand& c : Written()) {
        if ((c.w0 & 0xFF) == 0xFB) env.push_back(c.w1);
        if ((c.w0 & 0xFF) == 0xFA) prim.push_back(c.w1);
    }
    // Entries 1 and 2 are the shadow and face passes. What comes at index 0 is not checked.
    ASSERT_EQ(env.size(), 3u);
    EXPECT_EQ(env[1], 0x80000000u);
    EXPECT_EQ(prim[1], 0xFF000000u);
    // Colours are packed with red in the lowest byte, as FillRect's 1, 2, 3, 4 becomes 0x04030201.
    // So 0x808AC8C8 is colour1's red 200 and blue 138 at alpha 128, and 0xFF2F4756 starts with
    // colour2's 86 and 71 at full alpha.
    EXPECT_EQ(env[2], 0x808AC8C8u);
    EXPECT_EQ(prim[2], 0xFF2F4756u);
    ExpectWalksClean();
}

TEST_F(Draw2DTest, TwentyFirstAccentedLetterGetsNoMark)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    // European maps are needed: without them 0xC9 maps to glyph 255, as the character map cases
    // show.
    BuildCharacterMaps(true);
    BeginTextDrawing();
    SelectFontMedium();
    const std::string text(21, '\xC9');   // 21 x E with the accent flag
    DrawString(text.c_str(), 10.0f, 40.0f, 255, 0, 0, 1.0f, 1.0f);
    std::vector<Fill> marks = Fills();
    // Twenty-one letters but only twenty marks: the twenty-first gets none.
    ASSERT_EQ(marks.size(), 20u);
    // First mark: 0.23 and 0.5 of the 12-pixel advance, one pixel above the glyph, in three
    // quarters of the face colour.
    EXPECT_EQ(marks[0].x0, 13);
    // 10 + 0.23 x 12 = 12.76 gives 13, and a width of 0.5 x 12 = 6 gives 19. The mark's row is 40
    // - 1 = 39.
    EXPECT_EQ(marks[0].x1, 19);
    EXPECT_EQ(marks[0].y0, 39);
    EXPECT_EQ(marks[0].y1, 40);
    EXPECT_EQ(marks[0].colour, 0xBF679696u);   // (150, 150, 103), alpha 191
    // Each following mark sits one 12-pixel advance further right.
    EXPECT_EQ(marks[19].x0, 13 + 19 * 12);
    EXPECT_EQ(Rects().size(), 21u);

    Restart();
    DrawString(text.c_str(), 10.0f, 40.0f, 255, 0, 1, 1.0f, 1.0f);   // the shadow pass marks too
    marks = Fills();
    // Twenty marks for each of the two passes. The shadow pass's marks come first, shifted by the
    // spacing of 2 to 15 and 41.
    ASSERT_EQ(marks.size(), 40u);
    EXPECT_EQ(marks[0].x0, 15);
    EXPECT_EQ(marks[0].y0, 41);
    ExpectWalksClean();
}

TEST_F(Draw2DTest, GameModeLinesDrawTheirWidth)
{
    UseStandardPictures();
    ASSERT_EQ(InitFonts(), 1);
    // Only the first line counts: two cells of 12 pixels at scale 0.5 make 12, and the text after
    // the newline adds nothing.
    EXPECT_FLOAT_EQ(TextLineWidth(FONT_MEDIUM, "AB\nCD", 0.5f), 12.0f);
    // Large cells are 24 pixels; M takes 1.2 of a cell and i takes 0.5.
    EXPECT_FLOAT_EQ(TextLineWidth(FONT_LARGE, "Mi", 1.0f), 24.0f * 1.2f + 24.0f * 0.5f);
    DrawTextLine(FONT_MEDIUM, "Ab", 100.0f, 20.0f, 0.5f, 1.0f, 0xFF0000FF);
    const std::vector<Rect> rects = Rects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].texture, FirstOf(0) + 0);
    EXPECT_EQ(rects[1].texture, FirstOf(0) + 1);   // map A: lower case shares the glyphs
    // The second glyph starts one medium cell of 12 pixels at scale 0.5 further on: 100 + 6.
    EXPECT_EQ(rects[1].x0, Q(106.0f));
    ExpectWalksClean();
}

// ---- Character maps ---------------------------------------------------------------------------

TEST_F(Draw2DTest, CharacterMapsFollowTheirTables)
{
    struct Case {
        bool european;
        int32_t map;
        unsigned char character;
        uint8_t glyph;
        uint8_t accent;
    } cases[] = {
        {false, MAP_A, '"', 41, 0},  {false, MAP_A, 0xE4, 44, 0}, {false, MAP_A, 0xC4, 44, 0},
        {false, MAP_A, 'z', 25, 0},  {false, MAP_A, '9', 35, 0},  {false, MAP_A, 3, 62, 0},
        {false, MAP_A, '&', 255, 0}, {false, MAP_B, '[', 40, 0},  {false, MAP_B, '&', 61, 0},
        {false, MAP_B, '"', 255, 0}, {false, MAP_B, 2, 255, 0},   {false, MAP_C, 'a', 78, 0},
        {false, MAP_C, 0xFC, 106, 0}, {false, MAP_C, 0xDC, 46, 0}, {false, MAP_C, '~', 77, 0},
        {false, MAP_C, '`', 57, 0},  {false, MAP_C, '?', 56, 0},  {false, MAP_A, 0xC9, 255, 0},
        {true, MAP_A, 0xC9, 4, 1},   {true, MAP_B, 0xC9, 4, 1},   {true, MAP_A, 0xEF, 8, 0},
        {true, MAP_C, 0xEF, 86, 0},  {true, MAP_C, 0xE9, 82, 1},  {true, MAP_A, 0xBF, 56, 0},
        {true, MAP_A, 0xA1, 47, 0},  {true, MAP_C, 0xE7, 80, 0},  {true, MAP_A, 0xD1, 13, 1},
    };
    // Maps are rebuilt for each case because the European flag differs between cases.
    for (const Case& c : cases) {
        BuildCharacterMaps(c.european);
        // Indexed by map, then by the byte value of the character.
        const CharMapEntry& e = g_Draw2D.maps[c.map][c.character];
        EXPECT_EQ(e.glyph, c.glyph) << "map " << c.map << " char " << int{c.character};
        EXPECT_EQ(e.accent, c.accent) << "map " << c.map << " char " << int{c.character};
    }
    // In the European editions the accented letters and the inverted question mark share the
    // glyph of their plain form in every map.
    BuildCharacterMaps(true);
    const struct {
        unsigned char accented, plain;
    } pairs[] = {{0xC9, 'E'}, {0xEF, 'i'}, {0xBF, '?'}, {0xE9, 'e'}};
    // Only maps A and C are compared here.
    for (int32_t map : {MAP_A, MAP_C}) {
        for (const auto& p : pairs) {
            EXPECT_EQ(g_Draw2D.maps[map][p.accented].glyph, g_Draw2D.maps[map][p.plain].glyph)
                << "map " << map << " char " << int{p.accented};
        }
    }
}

// ---- Rectangles -------------------------------------------------------------------------------

TEST_F(Draw2DTest, FillRectClampsItsCornersAndPacksThemAsTheScreenFill)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        int32_t ex0, ey0, ex1, ey1;
    } cases[] = {
        {10, 20, 30, 40, 10, 20, 30, 40},
        {-5, -100, 50, 60, 0, 0, 50, 60},
        {100, 100, 1500, 1024, 100, 100, 1023, 1023},
    };
    // Corners are clamped to 0 through 1023. For example, -100 becomes 0, and both 1500 and 1024
    // become 1023.
    for (const Case& c : cases) {
        Restart();
        FillRect(c.x0, c.y0, c.x1, c.y1, 1, 2, 3, 4);
        const std::vector<DisplayListCommand> list = Written();
        // Three commands: the one with w0 0xE7, the colour, and the fill.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].w0, 0xE7u);
        EXPECT_EQ(list[1].w1, 0x04030201u);
        // The second corner is packed into w0 as (y << 12 | x) << 8, under the low byte 0xF6. The
        // first corner goes into w1 the same way.
        EXPECT_EQ(list[2].w0, (uint32_t(c.ey1) << 12 | uint32_t(c.ex1)) << 8 | 0xF6u);
        EXPECT_EQ(list[2].w1, (uint32_t(c.ey0) << 12 | uint32_t(c.ex0)) << 8);
    }
}

TEST_F(Draw2DTest, OutlinesAndBevels)
{
    // With thickness 2 the bars come in the order top, bottom, left, right. The side bars run only
    // between the top and bottom bars, y 12 to 38.
    DrawRectOutline(10, 10, 50, 40, 2, 9, 9, 9, 255);
    std::vector<Fill> f = Fills();
    ASSERT_EQ(f.size(), 4u);
    const int32_t outline[4][4] = {{10, 10, 50, 12}, {10, 38, 50, 40}, {10, 12, 12, 38}, {48, 12, 50, 38}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f[i].x0, outline[i][0]) << i;
        EXPECT_EQ(f[i].y0, outline[i][1]) << i;
        EXPECT_EQ(f[i].x1, outline[i][2]) << i;
        EXPECT_EQ(f[i].y1, outline[i][3]) << i;
    }

    for (int32_t sunken : {0, 1}) {
        Restart();
        // Face 200, 100, 21 packs as 0xFF1564C8. The lighter edge doubles each channel and clamps
        // it: 255, 200, 42. The darker edge halves them: 100, 50, 10. Sunken swaps which edges get
        // which.
        DrawBevelBox(0, 0, 100, 50, 3, sunken, 200, 100, 21, 255);
        f = Fills();
        ASSERT_EQ(f.size(), 5u);
        const uint32_t face = 0xFF1564C8u, lighter = 0xFF2AC8FFu, darker = 0xFF0A3264u;
        EXPECT_EQ(f[0].colour, face);
        EXPECT_EQ(f[1].colour, sunken ? darker : lighter);   // top
        EXPECT_EQ(f[2].colour, sunken ? darker : lighter);   // right
        EXPECT_EQ(f[3].colour, sunken ? lighter : darker);   // bottom
        EXPECT_EQ(f[4].colour, sunken ? lighter : darker);   // left
        // With thickness 3, the right bar starts at 100 - 3 and the bottom bar at 50 - 3.
        EXPECT_EQ(f[2].x0, 97);
        EXPECT_EQ(f[3].y0, 47);
    }
    // Only the last bevel's commands remain in the list to walk.
    ExpectWalksClean();
}

// ---- Pictures ---------------------------------------------------------------------------------

TEST_F(Draw2DTest, PicturesMapTheirWholeTextureAndFullScreenOnesComeInHalves)
{
    // Type 5 takes textures 1 to 3 and type 902 textures 4 and 5. Type 903 has no tiles.
    UsePictures({{5, 3, 64, 32}, {902, 2, 160, 240}, {903, 0, 16, 16}});
    DrawPicture(5, 4, 10.0f, 20.0f, 2.0f, 0.5f, 1);   // frame 4 of 3 is frame 1
    DrawPicture(5, 0, -8.0f, 0.0f, 1.0f, 1.0f, 0);    // unscaled: 0.75, cut at the left edge
    DrawPicture(902, 0, 0.0f, 0.0f, 2.0f, 1.0f, 1);
    DrawPicture(903, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1);   // an empty set draws nothing
    DrawPicture(5, -1, 0.0f, 0.0f, 1.0f, 1.0f, 1);    // nor does a negative frame
    const std::vector<Rect> r = Rects();
    ASSERT_EQ(r.size(), 4u);
    // Frame 1 of type 5 is texture 1 + 1. At x scale 2 it spans 10 to 10 + 64 x 2 = 138, and at y
    // scale 0.5 its bottom is 20 + 16 = 36. That gives ds 512 and dt 2048.
    EXPECT_EQ(r[0].texture, 1 + 1);
    EXPECT_EQ(r[0].x0, Q(10.0f));
    EXPECT_EQ(r[0].x1, Q(138.0f));
    EXPECT_EQ(r[0].y1, Q(36.0f));
    EXPECT_EQ(r[0].ds, 512);
    EXPECT_EQ(r[0].dt, 2048);
    EXPECT_EQ(r[1].x0, 0);
    EXPECT_EQ(r[1].x1, Q(40.0f));
    EXPECT_EQ(r[1].s, 341);   // 8 pixels of 64 texels over 48: 10.67 texels, in 1/32
    // Type 902 draws both of its tiles side by side, over 0 to 160 and 160 to 320, at full height
    // 240. It uses one texel per pixel (ds 1024), although the scale passed is 2.
    EXPECT_EQ(r[2].texture, 4);
    EXPECT_EQ(r[3].texture, 5);
    EXPECT_EQ(r[2].x1, Q(160.0f));
    EXPECT_EQ(r[3].x0, Q(160.0f));
    EXPECT_EQ(r[3].x1, Q(320.0f));
    EXPECT_EQ(r[3].y1, Q(240.0f));
    EXPECT_EQ(r[3].ds, 1024);
    EXPECT_EQ(g_Draw2D.pictureTexture, -1);

    int32_t w = -1, h = -1;
    // Returns a frame's tile size. An unknown type gives 0 width. While the data is not ready, the
    // outputs are left untouched: 5 stays 5.
    GetImageDimensions(5, 2, &w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    GetImageDimensions(77, 0, &w, &h);
    EXPECT_EQ(w, 0);
    g_GameDataReady.store(0);
    w = h = 5;
    GetImageDimensions(5, 0, &w, &h);
    EXPECT_EQ(w, 5);
    ExpectWalksClean();
}

TEST_F(Draw2DTest, ImagesNeedReadyDataAndScaleByThreeQuartersExcept104)
{
    UsePictures({{7, 1, 32, 32}, {104, 1, 32, 32}});
    DrawImage(7, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    DrawImage(104, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    g_GameDataReady.store(0);
    DrawImage(7, 0, 0.0f, 0.0f, 1.0f, 1.0f, 1);
    const std::vector<Rect> r = Rects();
    ASSERT_EQ(r.size(), 2u);
    // Type 7 is scaled by three quarters, 32 to 24. Type 104 keeps its 32 pixels. The third call
    // writes nothing because the data is no longer ready.
    EXPECT_EQ(r[0].x1, Q(24.0f));
    EXPECT_EQ(r[1].x1, Q(32.0f));
}

// ---- Slide scripts and meters -----------------------------------------------------------------

TEST_F(Draw2DTest, GlideSnapsWhenBothStepsAreBelowAQuarter)
{
    HudSlider s;
    InitHudSlider(&s, 0.0f, -40.0f);
    StartHudSlider(&s, g_MeterShowScript);
    StepHudSlider(&s);   // reads the glide
    // Each step moves half the remaining distance toward 0: 40, then 20, then 10, down to 0.3125
    // pixels away. From there the half step, 0.156, is under a quarter, so the next step snaps.
    const float path[] = {-20.0f, -10.0f, -5.0f, -2.5f, -1.25f, -0.625f, -0.3125f};
    for (float y : path) {
        StepHudSlider(&s);
        EXPECT_FLOAT_EQ(s.y, y);
        EXPECT_EQ(s.state, SLIDER_GLIDING);
    }
    StepHudSlider(&s);   // the next step would be 0.156: snap, then the stop
    EXPECT_EQ(s.y, 0.0f);
    EXPECT_EQ(s.state, SLIDER_IDLE);
}

TEST_F(Draw2DTest, FallsLeaveTheScreenBeyondTheirMargins)
{
    struct Case {
        int32_t op;
        int32_t acceleration;   // x 65536
        float limit;            // the position past which the slider has left
    } cases[] = {
        {4, 4 * 65536, 240.0f + 96.0f},
        {4, -4 * 65536, -90.0f},
        {5, 4 * 65536, 320.0f + 96.0f},
    };
    for (const Case& c : cases) {
        // A trace key built from op and acceleration: for example, 4 and -4 give 396.
        SCOPED_TRACE(c.op * 100 + c.acceleration / 65536);
        const int32_t script[] = {c.op, c.acceleration, 2, 1000};
        HudSlider s;
        InitHudSlider(&s, 0.0f, 0.0f);
        StartHudSlider(&s, script);
        StepHudSlider(&s);
        int32_t steps = 0;
        while (s.onScreen != 0 && steps < 100) {
            // Op 4 moves the slider along y and op 5 along x.
            const float before = c.op == 4 ? s.y : s.x;
            // Before each step the slider has not yet passed its limit. After the loop it has, so
            // it leaves on the first step past the margin.
            EXPECT_FALSE(c.acceleration > 0 ? before > c.limit : before < c.limit);
            StepHudSlider(&s);
            ++steps;
        }
        const float after = c.op == 4 ? s.y : s.x;
        EXPECT_TRUE(c.acceleration > 0 ? after > c.limit : after < c.limit);
        EXPECT_EQ(s.state, SLIDER_WAITING);   // the script goes on after the fall
    }
}

TEST_F(Draw2DTest, MeterValuesMoveDownFourAndUpEightWithoutPassing)
{
    UseStandardPictures();
    HudMeters meters;
    InitMeterBars(&meters);
    // Nothing is shown yet (displayed -1), and both sliders wait above the screen at -40 and -20.
    EXPECT_EQ(meters.primary.displayed, -1);
    EXPECT_EQ(meters.primary.slider.y, -40.0f);
    EXPECT_EQ(meters.secondary.slider.y, -20.0f);
    int32_t owner = 0;
    ShowPrimaryMeter(&meters, &owner, "Boss");
    EXPECT_EQ(meters.primary.value, 100);

    // While the meter glides in, the value waits.
    DrawMeters(&meters, MODE_GAMEPLAY, 255);
    EXPECT_EQ(meters.primary.displayed, -1);
    while (meters.primary.slider.state != SLIDER_IDLE) DrawMeters(&meters, MODE_GAMEPLAY, 255);
    // Up by 8 per draw, never past the value: 95 + 8 would be 103, so it shows 100.
    const int32_t up[] = {15, 23, 31, 39, 47, 55, 63, 71, 79, 87, 95, 100, 100};
    for (int32_t expected : up) {
        DrawMeters(&meters, MODE_GAMEPLAY, 255);
        EXPECT_EQ(meters.primary.displayed, expected);
    }
    SetPrimaryMeter(&meters, 90);
    // Down by 4 per draw, stopping at the value: 100, 96, 92, then 90 rather than 88.
    const int32_t down[] = {96, 92, 90, 90};
    for (int32_t expected : down) {
        Restart();
        DrawMeters(&meters, MODE_GAMEPLAY, 255);
        EXPECT_EQ(meters.primary.displayed, expected);
    }
    // The bar: from c + 30 to c + 30 + 90 x (160 - 60) / 100 with c = (320 - 160) / 2, green.
    const std::vector<Fill> f = Fills();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].x0, 110);
    EXPECT_EQ(f[0].x1, 200);
    EXPECT_EQ(f[0].y0, 16);
    EXPECT_EQ(f[0].y1, 22);
    EXPECT_EQ(f[0].colour, 0xC832FF32u);
    ASSERT_EQ(Rects().size(), 1u);
    EXPECT_EQ(Rects()[0].x0, Q(79.0f));
    ExpectWalksClean();

    // Outside the gameplay mode, or hidden, nothing is drawn or stepped.
    Restart();
    // Both calls leave the list empty: the title mode, then a hidden meter in gameplay mode.
    DrawMeters(&meters, MODE_TITLE_MENU, 255);
    HidePrimaryMeter(&meters);
    DrawMeters(&meters, MODE_GAMEPLAY, 255);
    EXPECT_TRUE(Written().empty());
}

// ---- The benchmark file -----------------------------------------------------------------------

uint64_t s_FakeMs = 0;
// Tick source returning s_FakeMs, so tests set the clock by hand. SetUp starts it at 5000 ms.
uint64_t FakeTick() { return s_FakeMs; }

// Runs with benchmark mode on, a hand-set clock and reports collected into s_Reports, inside a
// fresh temporary folder so FPS_FILE is written there. TearDown undoes each of these, including
// the demo list that RunIntoALap replaces.
class BenchmarkFile : public Draw2DTest {
protected:
    void SetUp() override
    {
        Draw2DTest::SetUp();
        ResetCommandLine();
        g_CommandLine.gameIndex = 1;
        g_CommandLine.benchmark = 1;
        ClearQuitRequest();
        s_FakeMs = 5000;
        plat::SetTickSource(FakeTick);
        // s_Reports is static, so the handler needs no capture.
        SetDraw2DReportHandler([](const char* text) { s_Reports.push_back(text); });
        s_Reports.clear();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/ulmar-fps-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }

    void TearDown() override
    {
        // The working directory goes back before the folder is removed, so the next test does not
        // run inside a deleted folder.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
        plat::SetTickSource(nullptr);
        SetDraw2DReportHandler(nullptr);
        ResetCommandLine();
        ClearQuitRequest();
        // RunIntoALap points g_DemoList at its own static list; this restores the built-in one.
        g_DemoList = g_BuiltInDemos;
        DemoResetState();
        Draw2DTest::TearDown();
    }

    // Frames of 20 ms until the demo list has made a lap; the file must wait for it.
    void RunIntoALap(int32_t frames)
    {
        // Twenty milliseconds per frame, matching the 20 added to the clock after each call.
        g_FrameMs = 20;
        // If a lap is already counted, a single call writes the file at once. The first test's
        // expected text covers both paths.
        if (DemoLapCount() == 0) {
            for (int32_t i = 0; i < frames; ++i) {
                DrawFrameRate();
                s_FakeMs += 20;
            }
            // Before the lap, no file has been written, nothing reported and no quit asked.
            EXPECT_FALSE(std::filesystem::is_regular_file(FPS_FILE));
            EXPECT_TRUE(s_Reports.empty());
            EXPECT_EQ(QuitRequested(), 0);
            // A list of one (unplayable) record: the second start opens a new lap.
            static const DemoRecord empty = {nullptr, 0};
            static const DemoRecord* const list[] = {&empty, nullptr};
            g_DemoList = list;
            ArmAttractDemo();
            NextDemo();
            NextDemo();
            ASSERT_GT(DemoLapCount(), 0);
            DrawFrameRate();   // frames + 1 counted over frames x 20 ms
        } else {
            DrawFrameRate();
        }
    }

    static std::vector<std::string> s_Reports;
    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

std::vector<std::string> BenchmarkFile::s_Reports;

TEST_F(BenchmarkFile, HoldsFramesPerSecondAndIsWrittenOnceWithOneQuit)
{
    // Records which path RunIntoALap takes, since that decides the expected rate.
    const bool lapFirst = DemoLapCount() == 0;
    RunIntoALap(49);
    std::ifstream in(FPS_FILE);
    ASSERT_TRUE(in.good());
    std::string line;
    // Reads up to a NUL byte, which takes the whole file, newline included.
    std::getline(in, line, '\0');
    // 50 frames over 980 ms, or 1 frame over the first call (elapsed 0 counts as 1 ms).
    EXPECT_EQ(line, lapFirst ? "51.02 Ulmar2 v1.04\n" : "1000.00 Ulmar2 v1.04\n");
    EXPECT_EQ(QuitRequested(), 1);
    std::filesystem::remove(FPS_FILE);
    // Later calls neither rewrite the removed file nor ask a second time.
    for (int32_t i = 0; i < 10; ++i) DrawFrameRate();
    EXPECT_FALSE(std::filesystem::exists(FPS_FILE));
    EXPECT_EQ(QuitRequested(), 1);
    EXPECT_TRUE(s_Reports.empty());
}

TEST_F(BenchmarkFile, AnUnwritableFileIsReportedAndTheQuitStillAsked)
{
    std::filesystem::create_directory(FPS_FILE);   // a folder in the file's place
    RunIntoALap(3);
    ASSERT_EQ(s_Reports.size(), 1u);
    // The failure is reported once, and the quit is still requested.
    EXPECT_EQ(s_Reports[0], "Can't write FPS.TXT");
    EXPECT_EQ(QuitRequested(), 1);
    // Calling again adds no second report.
    DrawFrameRate();
    EXPECT_EQ(s_Reports.size(), 1u);
    EXPECT_EQ(QuitRequested(), 1);
}

} // namespace
