// textures.cpp -- texture sets, picture sets and the image that holds them.
#include "datagen/textures.h"

#include <cstdio>
#include <cstdlib>

#include "datagen/rnc_pack.h"

namespace datagen {

namespace {

// Tile kinds take 2 bytes per pixel (0), half a byte rounded down (1) or one byte; image formats
// take 2 bytes (2), half a byte rounded up (5) or one byte, so 16 pixels of tile kind 1 give 8
// bytes.
uint32_t BytesFor(uint8_t kindOrFormat, bool isTileKind, uint32_t pixels)
{
    if (isTileKind) {
        if (kindOrFormat == 0) return 2 * pixels;
        if (kindOrFormat == 1) return pixels / 2;
        return pixels;
    }
    if (kindOrFormat == 2) return 2 * pixels;
    if (kindOrFormat == 5) return (pixels + 1) / 2;
    return pixels;
}

// Exponent 0 gives 64 pixels and exponent 2 gives 256.
uint32_t SizeOf(int8_t exponent)
{
    return 1u << (exponent + 6);
}

Bytes Pattern(size_t count, uint32_t seed)
{
    Bytes b(count);
    // A repeatable filler: the seed sets the start value, and i >> 5 adds one more every 32 bytes
    // so the pattern does not repeat with period 256.
    for (size_t i = 0; i < count; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed * 13 + (i >> 5));
    return b;
}

}  // namespace

// Format 5 with both exponents 0 is 64 x 64 = 4096 pixels, or 2048 bytes.
uint32_t TextureImageBytes(uint8_t format, int8_t widthExp, int8_t heightExp)
{
    return BytesFor(format, false, SizeOf(widthExp) * SizeOf(heightExp));
}

Bytes BuildTextureSet(const std::vector<TextureImage>& images, const std::vector<Bytes>& palettes)
{
    ByteWriter records;
    for (const TextureImage& image : images) {
        // Each image gets an 8-byte record; the last two bytes repeat the image and palette counts
        // in every record, cut to 8 bits.
        records.U8(image.format).U8(image.divisor).U8(static_cast<uint8_t>(image.widthExp));
        records.U8(static_cast<uint8_t>(image.heightExp)).U8(image.minLevel).U8(image.layerKind);
        records.U8(static_cast<uint8_t>(images.size())).U8(static_cast<uint8_t>(palettes.size()));
    }
    OffsetTableWriter set;
    // Records are entry 0, so image k's pixels are entry k + 1 and the palettes follow all images.
    set.Add(records.Data());
    // The seed advances for every image, given pixels or not, so a pattern depends only on the
    // image's position.
    uint32_t seed = 1;
    for (const TextureImage& image : images) {
        // Given pixels are stored as they are, without a check against the size the record gives.
        set.Add(image.pixels.empty()
                    ? Pattern(TextureImageBytes(image.format, image.widthExp, image.heightExp), seed)
                    : image.pixels);
        ++seed;
    }
    for (const Bytes& palette : palettes) set.Add(palette);
    return set.Build();
}

Bytes StoreTextureSet(const Bytes& set, int method)
{
    // Method 0 returns the set unpacked; any other method is handed to RncPack.
    if (method == 0) return set;
    return RncPack(method, set);
}

OffsetTableWriter TextureSetsIndex(const std::vector<Bytes>& storedSets)
{
    OffsetTableWriter index;
    for (const Bytes& set : storedSets) index.Add(set);
    return index;
}

OffsetTableWriter LevelsIndexStub(int32_t levels)
{
    OffsetTableWriter index;
    for (int32_t i = 0; i < levels; ++i) index.AddEmpty();
    return index;
}

uint32_t TileStripCount(const PictureTile& tile)
{
    // The width is rounded up to 16 and split into strips, rounding up: width 20 with strips of 16
    // gives 32, so 2 strips. A strip width of 0 gives 0 strips and avoids the division.
    const uint32_t rounded = (tile.width + 15u) & ~15u;
    return tile.stripWidth == 0 ? 0 : (rounded + tile.stripWidth - 1) / tile.stripWidth;
}

uint32_t TileStoredRowBytes(const PictureTile& tile)
{
    // Kind 0 with 2 strips of 16 pixels gives 2 x 32 = 64 bytes per row.
    return TileStripCount(tile) * BytesFor(tile.kind, true, tile.stripWidth);
}

uint32_t TileMaskRowBytes(const PictureTile& tile)
{
    // Only kind 0 has a mask, one byte per pixel pair in each strip.
    return tile.kind == 0 ? TileStripCount(tile) * (tile.stripWidth / 2u) : 0;
}

Bytes BuildPictureSet(const std::vector<PictureTile>& tiles)
{
    ByteWriter w;
    // Header numbers are stored most significant byte first.
    const auto big16 = [&w](uint32_t v) { w.U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); };
    // The head is the tile count and a zero reserved word, both written high byte first by the
    // lambda rather than by ByteWriter's little-endian U16.
    big16(static_cast<uint32_t>(tiles.size()));
    big16(0);
    uint32_t seed = 3;
    for (const PictureTile& tile : tiles) {
        // Each tile head is kind, a zero byte, then width, height and strip width high byte first,
        // 8 bytes in all.
        w.U8(tile.kind).U8(0);
        big16(tile.width);
        big16(tile.height);
        big16(tile.stripWidth);
        const uint32_t strips = TileStripCount(tile);
        const uint32_t stripBytes = BytesFor(tile.kind, true, tile.stripWidth);
        const uint32_t rowBytes = TileStoredRowBytes(tile);
        const uint32_t maskStrip = tile.kind == 0 ? tile.stripWidth / 2u : 0;
        const uint32_t maskRow = TileMaskRowBytes(tile);
        // Here the seed advances only when a pattern is made, unlike the texture sets.
        const Bytes pixels = tile.pixels.empty() ? Pattern(size_t{rowBytes} * tile.height, seed++) : tile.pixels;
        const Bytes mask = tile.mask.empty() ? Bytes(size_t{maskRow} * tile.height, 0xFF) : tile.mask;
        // Given pixels and mask must hold whole stored rows for every line of the tile; the
        // pattern and default mask always do.
        if (pixels.size() != size_t{rowBytes} * tile.height || mask.size() != size_t{maskRow} * tile.height) {
            // A fixture that cannot be built is a fault of the test.
            std::fprintf(stderr, "BuildPictureSet: tile pixels or mask of the wrong size\n");
            std::abort();
        }
        // Stored strip by strip: all rows of strip k, then its mask rows. With 64-byte rows and
        // 32-byte strips, row y of strip 1 is read from y x 64 + 32.
        for (uint32_t k = 0; k < strips; ++k) {
            for (uint32_t y = 0; y < tile.height; ++y)
                w.Raw(std::span<const uint8_t>(pixels).subspan(size_t{y} * rowBytes + k * stripBytes, stripBytes));
            // maskStrip is 0 for kinds other than 0, so no mask rows are written for them.
            for (uint32_t y = 0; y < tile.height && maskStrip; ++y)
                w.Raw(std::span<const uint8_t>(mask).subspan(size_t{y} * maskRow + k * maskStrip, maskStrip));
        }
    }
    return w.Take();
}

OffsetTableWriter PictureSetsIndex(const std::vector<Bytes>& sets)
{
    OffsetTableWriter index;
    for (const Bytes& set : sets) index.Add(set);
    return index;
}

Bytes BuildTextureDataImage(const OffsetTableWriter& textureSets, const OffsetTableWriter& levels,
                            const OffsetTableWriter& pictureSets)
{
    OffsetTableWriter root;
    // The root always has ROOT_ENTRIES entries; only the three positions named by the constants
    // get tables, each built at this call.
    for (int32_t i = 0; i < ROOT_ENTRIES; ++i) {
        if (i == ROOT_TEXTURE_SETS) root.Add(textureSets);
        else if (i == ROOT_LEVELS) root.Add(levels);
        else if (i == ROOT_PICTURE_SETS) root.Add(pictureSets);
        else root.AddEmpty();
    }
    return root.Build();
}

}  // namespace datagen
