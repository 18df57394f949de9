// soft_text_test.cpp -- the software driver's glyphs: the sample data's medium font (the console's
// and the message lines' font) drawn as texture rectangles, at full and at half size, checked
// pixel by pixel against its tiles; and the open console's lines as the program draws them.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/gamewords.h"
#include "datagen/cartridge.h"
#include "datagen/fonts.h"
#include "drivers/record/record.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "soft_fixtures.h"
#include "world/world.h"

namespace {

constexpr uint32_t TEXT_MODE_WORD = 26;      // bitmap text in the environment colour
constexpr uint32_t PICTURE_MODE_WORD = 27;
constexpr uint32_t W0_FILTER = 0x020C00BA;   // other mode (12, 2)
constexpr uint32_t FILTER_BILINEAR = 0x2000;
constexpr int32_t TILE_WIDTH = 16, TILE_HEIGHT = 12;

// A glyph tile's texel (x, y) is ink (its alpha bit set).
bool Ink(const datagen::PictureTile& tile, int32_t x, int32_t y)
{
    return (tile.pixels[static_cast<size_t>(2 * (y * tile.stripWidth + x) + 1)] & 1) != 0;
}

// Every glyph of the medium font, white on black, in the text pass's state (render preset 21,
// the text mode word, bilinear filtering) or a picture's: each glyph's pixels against what its
// tile says they should be. Nearest sampling at half size took only every other texel row, and
// the font's strokes are one texel high: whole strokes of a console line were gone.
TEST_F(SoftScene, GlyphsAtHalfSizeKeepEveryStrokeRowAndFullSizeOnesComeOutTexelForTexel)
{
    enum class Expect { EveryTexel, BlockCoverage, BlockCorner };
    struct Case {
        const char* name;
        uint32_t modeWord;
        int32_t width, height;   // pixels the tile covers
        Expect expect;
    };
    const Case cases[] = {
        // Text at full size: the filter samples each texel at its centre, so nothing changes.
        {"text, full size", TEXT_MODE_WORD, TILE_WIDTH, TILE_HEIGHT, Expect::EveryTexel},
        // Text at half size: each pixel is its 2 x 2 texels, coverage averaged (ink stays white).
        {"text, half size", TEXT_MODE_WORD, TILE_WIDTH / 2, TILE_HEIGHT / 2, Expect::BlockCoverage},
        // Pictures keep nearest sampling whatever the filter: the texel at each pixel's corner.
        {"picture, half size", PICTURE_MODE_WORD, TILE_WIDTH / 2, TILE_HEIGHT / 2, Expect::BlockCorner},
    };
    const std::vector<uint8_t> characters = datagen::MediumFontCharacters();
    const std::vector<datagen::PictureTile> tiles =
        datagen::FontTiles(characters, TILE_WIDTH, TILE_HEIGHT, 2, 1, 1);   // as the sample data's set 1
    ASSERT_EQ(tiles.size(), characters.size());
    constexpr int32_t PER_ROW = 15, PITCH_X = 20, PITCH_Y = 16;
    ASSERT_LE((static_cast<int32_t>(tiles.size()) + PER_ROW - 1) / PER_ROW * PITCH_Y, SOFT_HEIGHT);
    for (const Case& c : cases) {
        SetUp();
        SoftStartTextureEnumeration(static_cast<int32_t>(tiles.size()), nullptr, 0);
        for (const datagen::PictureTile& tile : tiles) {
            ASSERT_EQ(tile.stripWidth, TILE_WIDTH);
            const datagen::Bytes record =
                datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, TILE_WIDTH, TILE_HEIGHT, tile.pixels);
            SoftEnumerateTexture(record.data(), 0, nullptr);
        }
        Background(OPAQUE_BLACK);
        RenderMode(c.modeWord == TEXT_MODE_WORD ? RM_PRESET_21 : RM_PRESET_25);
        Put(W0_FILTER, FILTER_BILINEAR);
        ModeWord(c.modeWord);
        Prim(Rgba(255, 255, 255));
        Env(Rgba(255, 255, 255));
        const auto step = [](int32_t texels, int32_t pixels) {
            return static_cast<uint16_t>(texels * DL_TEXRECT_STEP_ONE / pixels);
        };
        for (size_t k = 0; k < tiles.size(); ++k) {
            const auto x = static_cast<uint32_t>(static_cast<int32_t>(k) % PER_ROW * PITCH_X);
            const auto y = static_cast<uint32_t>(static_cast<int32_t>(k) / PER_ROW * PITCH_Y);
            Select(static_cast<uint32_t>(k), DL_SELECT_CLAMP_S | DL_SELECT_CLAMP_T);
            TextureRect(x * 4, y * 4, (x + static_cast<uint32_t>(c.width)) * 4, (y + static_cast<uint32_t>(c.height)) * 4,
                        0, 0, step(TILE_WIDTH, c.width), step(TILE_HEIGHT, c.height));
        }
        Draw();

        for (size_t k = 0; k < tiles.size(); ++k) {
            const datagen::PictureTile& tile = tiles[k];
            const int32_t x0 = static_cast<int32_t>(k) % PER_ROW * PITCH_X;
            const int32_t y0 = static_cast<int32_t>(k) / PER_ROW * PITCH_Y;
            const std::string glyph = std::string(c.name) + ": glyph '" + static_cast<char>(characters[k]) + "'";
            int32_t inkRows = 0, shownRows = 0;
            for (int32_t j = 0; j < c.height; ++j) {
                bool rowInk = false, rowShown = false;
                for (int32_t i = 0; i < c.width; ++i) {
                    int32_t expected = 0;
                    switch (c.expect) {
                    case Expect::EveryTexel: expected = Ink(tile, i, j) ? 255 : 0; break;
                    case Expect::BlockCorner: expected = Ink(tile, 2 * i, 2 * j) ? 255 : 0; break;
                    case Expect::BlockCoverage: {
                        const int32_t n = Ink(tile, 2 * i, 2 * j) + Ink(tile, 2 * i + 1, 2 * j) +
                                          Ink(tile, 2 * i, 2 * j + 1) + Ink(tile, 2 * i + 1, 2 * j + 1);
                        expected = static_cast<int32_t>(std::lround(255.0 * n / 4.0));
                        rowInk = rowInk || n > 0;
                        break;
                    }
                    }
                    const uint32_t pixel = Pixel(x0 + i, y0 + j);
                    rowShown = rowShown || Channel(pixel, 0) > 0;
                    for (int ch = 0; ch < 3; ++ch)
                        ASSERT_NEAR(Channel(pixel, ch), expected, 1) << glyph << ", pixel " << i << ", " << j;
                }
                inkRows += rowInk;
                shownRows += rowInk && rowShown;
            }
            EXPECT_EQ(shownRows, inkRows) << glyph << ": every row holding a stroke shows it";
        }
    }
}

// ---- The console as the program draws it ------------------------------------------------------

// A driver texture record of a picture tile of the fonts.
datagen::Bytes TileRecord(const datagen::PictureTile& tile)
{
    return datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, static_cast<uint8_t>(tile.stripWidth),
                                             static_cast<uint8_t>(tile.height), tile.pixels);
}

// The open console's lines drawn by the program's overlay (half size, the medium font of the
// sample data), the list drawn by the software driver: every ink texel of every glyph shows in
// the pixel that covers it, over the panel, and nothing shows where a glyph has no ink.
class SoftConsoleText : public testing::Test {
protected:
    void TearDown() override
    {
        DisplayListClose();
        ConsoleClose();
        MessageLogReset(112, 60.0f);
        UnbindRenderDriver();
        WorldContextReset();
        g_GameDataReady.store(0);
        Draw2DReset();
        SoftReset();
    }
};

TEST_F(SoftConsoleText, EveryInkTexelOfAConsoleLineShowsInItsPixel)
{
    WorldContextReset();
    RecordReset();
    ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
    Draw2DReset();
    g_NetSessionOpen = 0;
    g_NetOverlayAltCharMap = 0;
    g_MenuPages = {};
    g_GameDataReady.store(1);

    // Picture sets in key order: the medium font (1) and the large font (2), whose frame 42 says
    // the fonts are there; the driver holds one other texture first, as the program's do.
    const std::vector<datagen::PictureTile> medium =
        datagen::FontTiles(datagen::MediumFontCharacters(), TILE_WIDTH, TILE_HEIGHT, 2, 1, 1);
    const std::vector<datagen::PictureTile> large = datagen::LargeFontTiles();
    std::vector<datagen::Bytes> records{datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, 16, 16,
                                                                          datagen::Bytes(512, 0))};
    for (const datagen::PictureTile& tile : medium) records.push_back(TileRecord(tile));
    for (const datagen::PictureTile& tile : large) records.push_back(TileRecord(tile));
    const datagen::Bytes keys = datagen::KeyTable({1, 2});
    g_WorldState.graphicsetType.view = ByteView{keys.data(), static_cast<uint32_t>(keys.size())};
    const auto mediumCount = static_cast<int32_t>(medium.size());
    g_WorldState.pictureSets[0] = PictureSet{0, mediumCount};
    g_WorldState.pictureSets[1] = PictureSet{mediumCount, mediumCount + static_cast<int32_t>(large.size())};
    g_WorldState.pictureSetCount = 2;
    g_FirstPictureTexture = 1;
    RecordStartTextureEnumeration(static_cast<int32_t>(records.size()), nullptr, 0);
    for (const datagen::Bytes& r : records) RecordEnumerateTexture(r.data(), 0, nullptr);
    ASSERT_EQ(InitFonts(), 1);

    std::vector<DisplayListCommand> list(8000);
    DisplayListOpen(list.data(), static_cast<int32_t>(list.size()));
    ResetRenderState();
    MessageLogReset(112, 60.0f);
    MessageLogPrint("say hello there");
    MessageLogPrint("Tusk: 12 + 7 = 19?");
    ConsoleOpen();
    g_MessageRing.consoleTimer = 10.0f;   // the panel faded in
    DrawMessageOverlay(10);
    const std::vector<NetOverlayText> drawn = NetOverlayDrawn();
    list.resize(static_cast<size_t>(DisplayListPosition() - list.data()));
    DisplayListClose();
    list.push_back(DisplayListCommand{DL_END, 0});

    SoftReset();
    SoftStartTextureEnumeration(static_cast<int32_t>(records.size()), nullptr, 0);
    for (const datagen::Bytes& r : records) SoftEnumerateTexture(r.data(), 0, nullptr);
    SoftBeginScene(0);
    SoftProcessDisplayList(&list[0].w0);
    EXPECT_EQ(SoftFaultCount(), 0u);
    std::vector<uint32_t> image(SOFT_PIXELS);
    SoftCopyImage(image.data());

    // White text over the panel (grey 64 at alpha 192 on black, 48): ink at a quarter of a pixel
    // or more is well above it.
    constexpr int32_t INK_LEVEL = 80, PANEL_LEVEL = 60;
    const CharMapEntry* map = g_Draw2D.maps[MAP_A];
    int32_t lines = 0, glyphs = 0;
    for (const NetOverlayText& t : drawn) {
        if (t.text == "v1.04") continue;   // drawn at 0.8
        lines += 1;
        for (size_t k = 0; k < t.text.size(); ++k) {
            const uint8_t glyph = map[static_cast<uint8_t>(t.text[k])].glyph;
            if (glyph == GLYPH_NONE) continue;
            ASSERT_LT(glyph, medium.size());
            const datagen::PictureTile& tile = medium[glyph];
            // Half size: the pen moves half the 12-pixel cell, the tile covers 8 x 6 pixels.
            const int32_t x0 = static_cast<int32_t>(std::floor(t.x + 6.0f * static_cast<float>(k)));
            const int32_t y0 = static_cast<int32_t>(std::floor(t.y));
            const std::string where = "'" + t.text + "' character " + std::to_string(k);
            for (int32_t j = 0; j < TILE_HEIGHT / 2; ++j) {
                for (int32_t i = 0; i < 6; ++i) {   // the pixels before the next glyph
                    const bool ink = Ink(tile, 2 * i, 2 * j) || Ink(tile, 2 * i + 1, 2 * j) ||
                                     Ink(tile, 2 * i, 2 * j + 1) || Ink(tile, 2 * i + 1, 2 * j + 1);
                    const int32_t level = Channel(image[static_cast<size_t>((y0 + j) * SOFT_WIDTH + x0 + i)], 1);
                    if (ink) {
                        EXPECT_GE(level, INK_LEVEL) << where << ", pixel " << i << ", " << j;
                    } else {
                        EXPECT_LE(level, PANEL_LEVEL) << where << ", pixel " << i << ", " << j;
                    }
                }
            }
            glyphs += 1;
        }
    }
    EXPECT_EQ(lines, 3) << "two lines and the command line";
    EXPECT_GE(glyphs, 30);
}


// ---- A message line over the level ------------------------------------------------------------

// A weapon's name as the view's message lines show it (the large font at half size, the text
// state BeginTextDrawing leaves, a drop shadow), over a dark backdrop (a page's, or a night level)
// and over a light one: the letters' face stands well clear of each backdrop.
TEST_F(SoftConsoleText, AMessageLinesLettersStandClearOfDarkAndLightBackdrops)
{
    WorldContextReset();
    RecordReset();
    ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
    Draw2DReset();
    g_NetSessionOpen = 0;
    g_MenuPages = {};
    g_GameDataReady.store(1);
    const std::vector<datagen::PictureTile> medium =
        datagen::FontTiles(datagen::MediumFontCharacters(), TILE_WIDTH, TILE_HEIGHT, 2, 1, 1);
    const std::vector<datagen::PictureTile> large = datagen::LargeFontTiles();
    std::vector<datagen::Bytes> records{datagen::BuildDriverTextureRecord(GFXDLL_FORMAT_RGBA5551, 16, 16,
                                                                          datagen::Bytes(512, 0))};
    for (const datagen::PictureTile& tile : medium) records.push_back(TileRecord(tile));
    for (const datagen::PictureTile& tile : large) records.push_back(TileRecord(tile));
    const datagen::Bytes keys = datagen::KeyTable({1, 2});
    g_WorldState.graphicsetType.view = ByteView{keys.data(), static_cast<uint32_t>(keys.size())};
    const auto mediumCount = static_cast<int32_t>(medium.size());
    g_WorldState.pictureSets[0] = PictureSet{0, mediumCount};
    g_WorldState.pictureSets[1] = PictureSet{mediumCount, mediumCount + static_cast<int32_t>(large.size())};
    g_WorldState.pictureSetCount = 2;
    g_FirstPictureTexture = 1;
    RecordStartTextureEnumeration(static_cast<int32_t>(records.size()), nullptr, 0);
    for (const datagen::Bytes& r : records) RecordEnumerateTexture(r.data(), 0, nullptr);
    ASSERT_EQ(InitFonts(), 1);

    struct Backdrop {
        const char* name;
        uint8_t r, g, b;
    };
    auto luminance = [](int32_t r, int32_t g, int32_t b) { return (299 * r + 587 * g + 114 * b) / 1000; };
    for (const Backdrop& back : {Backdrop{"dark", 24, 20, 28}, Backdrop{"light", 220, 150, 140}}) {
        std::vector<DisplayListCommand> list(4000);
        DisplayListOpen(list.data(), static_cast<int32_t>(list.size()));
        ResetRenderState();
        Begin2DDrawing();
        FillRect(0, 0, SOFT_WIDTH, SOFT_HEIGHT, back.r, back.g, back.b, 255);
        BeginTextDrawing();
        SelectFontLarge();
        DrawString("BOW", 160.0f, 100.0f, 255, 1, 1, 0.5f, 0.5f);
        list.resize(static_cast<size_t>(DisplayListPosition() - list.data()));
        DisplayListClose();
        list.push_back(DisplayListCommand{DL_END, 0});
        SoftReset();
        SoftStartTextureEnumeration(static_cast<int32_t>(records.size()), nullptr, 0);
        for (const datagen::Bytes& r : records) SoftEnumerateTexture(r.data(), 0, nullptr);
        SoftBeginScene(0);
        SoftProcessDisplayList(&list[0].w0);
        EXPECT_EQ(SoftFaultCount(), 0u);
        std::vector<uint32_t> image(SOFT_PIXELS);
        SoftCopyImage(image.data());
        // The letters' face: the pixels lighter than the backdrop (their shadow is black).
        const int32_t backdrop = luminance(back.r, back.g, back.b);
        int32_t face = 0, brightest = 0;
        for (int32_t y = 90; y < 130; ++y) {
            for (int32_t x = 120; x < 200; ++x) {
                const uint32_t p = image[static_cast<size_t>(y * SOFT_WIDTH + x)];
                const int32_t l = luminance(Channel(p, 0), Channel(p, 1), Channel(p, 2));
                brightest = std::max(brightest, l);
                if (std::abs(l - backdrop) >= 90) face += 1;
            }
        }
        SCOPED_TRACE(back.name);
        EXPECT_GE(face, 40) << "letters that stand clear of the backdrop (brightest " << brightest << " over "
                            << backdrop << ")";
        if (std::string(back.name) == "dark") {
            EXPECT_GE(brightest, backdrop + 120) << "the face reads on the dark";
        }
    }
}

} // namespace
