// soft_text_test.cpp -- the software driver's glyphs: the sample data's medium font (the console's
// and the message lines' font) drawn as texture rectangles, at full and at half size, checked
// pixel by pixel against its tiles.
#include <cmath>
#include <string>

#include "datagen/fonts.h"
#include "soft_fixtures.h"

namespace {

constexpr uint32_t TEXT_MODE_WORD = 26;      // bitmap text in the primitive colour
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

} // namespace
