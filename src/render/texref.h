// texref.h -- texture-set references of materials: where a set lies in the data image, its
// 16-byte header in the data cache, what the render driver holds of it, and the texture-select
// command that names a set, image and palette in a display list.
#pragma once

#include <cstdint>

#include "data/cache.h"

// A material's texture: data-image address and size of the set, and its id (the driver's
// texture number). A null address means untextured.
struct TextureRef {
    int32_t address;
    int32_t size;
    int32_t id;
};
static_assert(sizeof(TextureRef) == 12, "stored inside the 32-byte material");

inline constexpr uint32_t TEXTURE_HEADER_BYTES = 16;

// What the driver holds of a set: image and palette counts and its first image record
// (gfxdll.h: byte 1 animation divisor, 2 and 3 size exponents, 4 minimum level, 5 layer kind,
// 6 images, 7 palettes). An unknown set gives (0, 0, null).
struct TextureSetInfo {
    int32_t images;
    int32_t palettes;
    const uint8_t* firstImage;
};

// Fills address and size from the world's texture sets index and stores id; an id the index
// does not hold leaves the reference untextured (address 0).
void ResolveTextureSetRef(TextureRef* ref, int32_t id);
// The reference of a material without texture.
TextureRef EmptyTextureRef();

// The set's 16-byte header as "texture" (flags 0): synchronously, or asynchronously (null until
// it is cached; ask again next frame). Null for an untextured reference. Give it back with
// CacheRelease.
CacheBlock* RequestTextureHeaderNow(const TextureRef* ref);
CacheBlock* RequestTextureHeader(const TextureRef* ref);

// Asks the driver for the set (GfxGetTextureSet (id, scratch, ref)).
void GetTextureSetInfo(const CacheBlock* header, TextureSetInfo* out, const TextureRef* ref);

// Word 0 and word 1 of a texture select. Only the clamp bit (2) of each wrap value reaches the
// command: bit 29 for s, bit 30 for t.
uint32_t TextureSelectWord0(int32_t textureNumber, int32_t sWrap, int32_t tWrap);
uint32_t TextureSelectWord1(int32_t image, int32_t palette);
// Emits the select of ref's set: image, palette and wraps; width, height and spare are not
// encoded. True when the command was written.
bool EmitTextureSelect(const TextureRef* ref, const CacheBlock* header, int32_t image, int32_t palette,
                       int32_t width, int32_t height, int32_t sWrap, int32_t tWrap, int32_t spare);
