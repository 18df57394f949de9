// fonts.h -- picture sets drawn by the writer for the 2-D drawing: the three bitmap fonts, the
// digits, the meter frame and the title picture, as tiles of the raster font (platform/ui/glyphs.h); and the
// picture-set table (graphicset types and sets) the sample image carries.
#pragma once

#include <cstdint>
#include <vector>

#include "datagen/textures.h"
#include "datagen/writer.h"

namespace datagen {

// An RGBA image (R, G, B, A bytes per pixel) the pictures are painted on.
struct Canvas {
    int32_t width = 0;
    int32_t height = 0;
    Bytes rgba;

    Canvas(int32_t w, int32_t h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    void Set(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
};

// Paints the text's glyphs at (x, y), each pixel as a sx x sy block, one glyph every
// 6 x sx pixels.
void PaintText(Canvas& canvas, const char* text, int32_t x, int32_t y, int32_t sx, int32_t sy, uint8_t r,
               uint8_t g, uint8_t b);

// A 16-bit tile (kind 0) of the canvas part (x, y, width, height), one strip; pixels with alpha
// below 128 are transparent.
PictureTile TileFromCanvas(const Canvas& canvas, int32_t x, int32_t y, int32_t width, int32_t height);

// Font tiles, one per glyph number, each glyph painted white at (0, top) in a width x height
// tile at sx x sy per pixel. `characters` names the character drawn for each glyph number.
// `advance`, when given, names the pixels the text advances past a character that takes less
// than its cell (0 for the others): such a glyph is narrowed and centred to fit them.
std::vector<PictureTile> FontTiles(const std::vector<uint8_t>& characters, int32_t width, int32_t height,
                                   int32_t sx, int32_t sy, int32_t top,
                                   float (*advance)(uint8_t character) = nullptr);
// The large font's narrow characters and the pixels the text advances past each (0 for a full
// cell).
float LargeFontNarrowAdvance(uint8_t character);

// The glyph characters of the three fonts: glyph number -> the character its picture shows.
std::vector<uint8_t> LargeFontCharacters();    // 64 glyphs, map B
std::vector<uint8_t> MediumFontCharacters();   // 107 glyphs, maps A and C
std::vector<uint8_t> SmallFontCharacters();    // 64 glyphs, map A
// The large font's tiles (picture set type 2): 32 x 24 for a cell of 24.
std::vector<PictureTile> LargeFontTiles();

// The picture sets of the 2-D drawing, in the order of their sorted type keys.
struct PictureSetEntry {
    int32_t type;
    Bytes set;   // BuildPictureSet
};
std::vector<PictureSetEntry> SamplePictureSets();

}  // namespace datagen
