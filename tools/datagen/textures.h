// textures.h -- writers of the data image's textures for the hand-over to the render driver:
// texture sets (root entry 3, RNC-packed or stored), the levels index stand-in (root entry 5)
// and picture sets of tiles in strips (root entry 16). Layouts: docs/formats/textures.md.
#pragma once

#include <cstdint>
#include <vector>

#include "datagen/tables.h"
#include "datagen/writer.h"

namespace datagen {

inline constexpr int32_t ROOT_ENTRIES = 21;
inline constexpr int32_t ROOT_TEXTURE_SETS = 3;
inline constexpr int32_t ROOT_LEVELS = 5;
inline constexpr int32_t ROOT_PICTURE_SETS = 16;

// One image of a texture set: its 8-byte record and its pixels.
struct TextureImage {
    uint8_t format = 0;       // 0 8-bit, 2 16-bit 5551 (most significant byte first), 5 4-bit
    uint8_t divisor = 1;      // frames per image step
    int8_t widthExp = 0;      // size = 1 << (e + 6)
    int8_t heightExp = 0;
    uint8_t minLevel = 0;
    uint8_t layerKind = 0;
    Bytes pixels;             // empty: a pattern of the size the record gives
};

// Pixel bytes of an image of the given format and exponents.
uint32_t TextureImageBytes(uint8_t format, int8_t widthExp, int8_t heightExp);

// An unpacked texture set: entry 0 the image records (bytes 6, 7 of each: images, palettes),
// then one entry per image's pixels, then one per palette.
Bytes BuildTextureSet(const std::vector<TextureImage>& images, const std::vector<Bytes>& palettes = {});

// The texture set as stored in the image: RNC-packed with method 1 or 2, or as it is (0).
Bytes StoreTextureSet(const Bytes& set, int method);

// The texture sets index: one entry per stored set.
OffsetTableWriter TextureSetsIndex(const std::vector<Bytes>& storedSets);

// The levels index stand-in: count empty level slots (only its count is read with textures).
OffsetTableWriter LevelsIndexStub(int32_t levels);

// One tile of a picture set. Stored in strips of stripWidth pixels side by side; pixels and mask
// are given as whole rows over all strips (strips x stripWidth pixels per row).
struct PictureTile {
    uint8_t kind = 0;          // 0 16-bit with a mask, 1 4-bit, other 8-bit
    uint16_t width = 16;
    uint16_t height = 16;
    uint16_t stripWidth = 16;  // even
    Bytes pixels;              // empty: a pattern
    Bytes mask;                // kind 0: one byte per pixel pair per row; empty: all 0xFF
};

// Strips a tile is stored in: enough to cover its width rounded up to 16.
uint32_t TileStripCount(const PictureTile& tile);
// Bytes of one whole stored row (all strips) and of its mask row.
uint32_t TileStoredRowBytes(const PictureTile& tile);
uint32_t TileMaskRowBytes(const PictureTile& tile);

// A picture set: head (tile count, reserved word; most significant byte first), then the tiles.
Bytes BuildPictureSet(const std::vector<PictureTile>& tiles);

// The picture sets index (graphicset index): one entry per set.
OffsetTableWriter PictureSetsIndex(const std::vector<Bytes>& sets);

// A whole image with the 21 root entries, these three filled and the others empty.
Bytes BuildTextureDataImage(const OffsetTableWriter& textureSets, const OffsetTableWriter& levels,
                            const OffsetTableWriter& pictureSets);

}  // namespace datagen
