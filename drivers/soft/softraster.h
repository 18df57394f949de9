// softraster.h -- the software renderer of Video_Soft: a 320 x 240 RGBA image with a depth
// buffer, the drawing state the display-list commands set, and the primitives they draw (fill
// rectangles, texture rectangles, triangles of loaded vertices) as drivers/dlformat.h defines
// them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "drivers/dlformat.h"

inline constexpr int32_t SOFT_WIDTH = static_cast<int32_t>(DL_SCREEN_WIDTH);
inline constexpr int32_t SOFT_HEIGHT = static_cast<int32_t>(DL_SCREEN_HEIGHT);
inline constexpr int32_t SOFT_PIXELS = SOFT_WIDTH * SOFT_HEIGHT;
inline constexpr float SOFT_DEPTH_FAR = 1.0f;   // the cleared depth; z/w maps to 0..1

// One image of a kept texture, ready to sample. Invalid views sample as white.
struct SoftTexture {
    const uint8_t* pixels = nullptr;
    const uint8_t* palette = nullptr;   // 16-bit entries, or null
    uint32_t paletteEntries = 0;
    uint8_t format = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rowBytes = 0;
    bool valid = false;
};

// Picks one image (and palette) of a kept texture: a texture set (record false) or a driver
// texture record (record true), table of tableBytes bytes as GFXDLL_GetTextureSetPtr answers.
// Image and palette past the set's counts are taken modulo them. Every offset and size is
// checked against the bytes; a table that does not hold the image gives an invalid view.
SoftTexture SoftTextureView(const uint8_t* table, size_t tableBytes, bool record, uint32_t image,
                            uint32_t palette);

struct SoftRgba {
    float r, g, b, a;   // 0..1
};

// The texel at whole texel coordinates (already wrapped or clamped into the image). The
// palette mode is the other-mode field at DL_OM_PALETTE (0 none, 2 RGBA16, 3 IA16).
SoftRgba SoftFetchTexel(const SoftTexture& texture, int32_t s, int32_t t, uint32_t paletteMode);

// A loaded vertex: clip-space position, texel coordinates and shade colour.
struct SoftVertex {
    float clip[4];
    float s, t;        // texels
    SoftRgba shade;
};

struct SoftRaster {
    uint32_t colour[SOFT_PIXELS];   // R | G << 8 | B << 16 | A << 24
    float depth[SOFT_PIXELS];

    // State the commands set.
    float model[16];
    float projection[16];
    int16_t viewport[8];             // scale x, y, z, 0, translation x, y, z, 0 (quarter pixels)
    int32_t scissor[4];              // first x, first y, last x, last y (pixels, inclusive)
    uint32_t geometryMode;
    uint32_t otherMode;              // the 0xBA fields
    uint32_t renderMode;             // 0xB9 word 1
    uint32_t modeWord;               // 0xAF word 1
    uint32_t prim, env, fog, blend, fill;   // colour words
    uint8_t ambient[3];
    uint8_t lightColour[3];
    int8_t lightDirection[3];
    uint32_t lightCount;
    bool texturing;
    uint32_t scaleS, scaleT;         // 0xBB scales, / 65536
    SoftTexture texture;
    bool clampS, clampT;
    SoftVertex slots[DL_VERTEX_SLOTS];
    // The texture rectangle being assembled from 0xE4, 0xB4, 0xB3.
    uint32_t rectCorners[2];
    int16_t rectPosition[2];
    bool rectPending;
    // How many pixels the span loops carry at once: 8 where the processor has 256-bit vectors,
    // else 4 (set with the state each frame). Either draws the same pixels; 4 is always allowed.
    int32_t lanes;
};

// Clears the image to opaque black and the depth buffer to far.
void SoftRasterClear(SoftRaster& raster);
// The state every frame starts from: identity matrices, the full-screen viewport and scissor,
// geometry mode 0, texturing off, mode word 13's defaults and no blending.
void SoftRasterResetState(SoftRaster& raster);

// Transforms count 20-byte vertices into slots first.. with the current matrices, lights and
// texture scale.
void SoftRasterLoadVertices(SoftRaster& raster, const uint8_t* vertices, uint32_t first, uint32_t count);
// 0xB2: new texture coordinates (1/32 texel before the scale) for a loaded slot.
void SoftRasterSetTexCoords(SoftRaster& raster, uint32_t slot, int16_t s, int16_t t);
// One triangle of loaded slots: clipped at the near plane, culled, shaded, textured, blended.
void SoftRasterTriangle(SoftRaster& raster, uint32_t a, uint32_t b, uint32_t c);
// One line between two loaded slots (0xB5): one pixel wide, no depth test.
void SoftRasterLine(SoftRaster& raster, uint32_t a, uint32_t b);
// 0xF6 in whole pixels, the lower right exclusive.
void SoftRasterFillRect(SoftRaster& raster, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// A texture rectangle: corners in quarter pixels (lower right exclusive), the texel at the
// upper left in 1/32 texel, steps in 1/1024 texel per pixel. Each pixel takes the texel under
// its upper-left corner, except that glyphs of the text mode word (26) under the bilinear filter
// (other mode (12, 2) = 2) are filtered along each direction whose step exceeds one texel: the
// pixel blends the two texels whose centres lie either side of its own centre's texel position
// (colour weighted by alpha), so a glyph drawn at half size keeps its strokes one texel thick.
void SoftRasterTextureRect(SoftRaster& raster, int32_t x0q, int32_t y0q, int32_t x1q, int32_t y1q, int16_t s,
                           int16_t t, uint16_t dsdx, uint16_t dtdy);
