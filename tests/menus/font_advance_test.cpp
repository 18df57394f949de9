// font_advance_test.cpp -- the sample data's large font against the text's advances: after every
// character the next glyph starts where CharAdvance puts it, and no two neighbouring glyphs share
// a pixel in any row ("OPTIONS" reads OPTIONS, not "OPT IDNS").
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datagen/fonts.h"
#include "menus/menus.h"

namespace {

constexpr float LARGE_CELL = 24.0f;   // the large font's cell, one tile pixel per unit

// Per row, the first and last inked column of a tile (first > last: an empty row).
struct Ink {
    std::vector<int32_t> first, last;
};

Ink InkOf(const datagen::PictureTile& tile)
{
    Ink ink;
    for (int32_t row = 0; row < tile.height; ++row) {
        int32_t first = tile.width, last = -1;
        for (int32_t col = 0; col < tile.width; ++col) {
            const size_t at = (static_cast<size_t>(row) * tile.stripWidth + col) * 2;
            if ((tile.pixels[at + 1] & 1) != 0) {   // 5551, most significant byte first: alpha bit
                first = std::min(first, col);
                last = std::max(last, col);
            }
        }
        ink.first.push_back(first);
        ink.last.push_back(last);
    }
    return ink;
}

} // namespace

TEST(SampleLargeFont, NeighbouringGlyphsNeverShareAPixel)
{
    const std::vector<uint8_t> characters = datagen::LargeFontCharacters();
    const std::vector<datagen::PictureTile> tiles = datagen::LargeFontTiles();
    ASSERT_EQ(characters.size(), tiles.size());
    std::vector<Ink> inks;
    for (const datagen::PictureTile& tile : tiles) inks.push_back(InkOf(tile));

    // The printable characters of the font (glyphs 0-60).
    std::vector<size_t> shown;
    for (size_t g = 0; g < characters.size(); ++g)
        if (characters[g] >= ' ' && characters[g] < 0x7F) shown.push_back(g);
    ASSERT_GT(shown.size(), 50u);

    int32_t faults = 0;
    for (size_t a : shown) {
        for (size_t b : shown) {
            const char c = static_cast<char>(characters[a]);
            const char n = static_cast<char>(characters[b]);
            const int32_t next = static_cast<int32_t>(std::floor(CharAdvance(c, n, LARGE_CELL, LARGE_CELL)));
            for (size_t row = 0; row < inks[a].first.size(); ++row) {
                if (inks[a].last[row] < 0 || inks[b].last[row] < 0) continue;
                if (inks[a].last[row] >= next + inks[b].first[row] && faults++ < 10)
                    ADD_FAILURE() << "\"" << c << n << "\": row " << row << " of '" << c << "' reaches column "
                                  << inks[a].last[row] << ", '" << n << "' starts at " << next + inks[b].first[row];
            }
        }
    }
    EXPECT_EQ(faults, 0);

    // The narrow glyphs keep a pixel clear on each side of their advance.
    for (const char c : {'I', '!', '.'}) {
        size_t g = 0;
        while (g < characters.size() && characters[g] != static_cast<uint8_t>(c)) ++g;
        ASSERT_LT(g, characters.size()) << c;
        const float room = CharAdvance(c, 'X', LARGE_CELL, LARGE_CELL);
        for (size_t row = 0; row < inks[g].first.size(); ++row) {
            if (inks[g].last[row] < 0) continue;
            EXPECT_GE(inks[g].first[row], 1) << c;
            EXPECT_LE(static_cast<float>(inks[g].last[row]) + 2.0f, room) << c;
        }
    }
}
