// texref.cpp -- texture-set references: resolving, header requests, driver information and the
// texture-select command.
#include "render/texref.h"

#include "base/bytes.h"
#include "data/streaming.h"
#include "render/displaylist.h"
#include "render/renderdriver.h"
#include "render/renderhooks.h"

// The hook writes the set's address and size through these pointers; starting both at 0 means that
// when it writes nothing, the reference stays untextured (address 0).
void ResolveTextureSetRef(TextureRef* ref, int32_t id)
{
    uint32_t address = 0;
    uint32_t size = 0;
    g_RenderHooks.textureSetAddress(id, &address, &size);
    ref->address = static_cast<int32_t>(address);
    ref->size = static_cast<int32_t>(size);
    ref->id = id;
}

TextureRef EmptyTextureRef()
{
    // Address 0 marks the reference as untextured, and id -1 names no driver texture.
    return TextureRef{0, 0, -1};
}

namespace {

CacheBlock* RequestHeader(const TextureRef* ref, int32_t synchronous)
{
    // A null or untextured reference returns null without making any cache request, so callers
    // must handle a null block even in the synchronous form.
    if (ref == nullptr || ref->address == 0) return nullptr;
    return CacheRequest(static_cast<uint32_t>(ref->address), TEXTURE_HEADER_BYTES, 0, nullptr, nullptr,
                        "texture", synchronous);
}

} // namespace

CacheBlock* RequestTextureHeaderNow(const TextureRef* ref)
{
    return RequestHeader(ref, 1);
}

CacheBlock* RequestTextureHeader(const TextureRef* ref)
{
    return RequestHeader(ref, 0);
}

void GetTextureSetInfo(const CacheBlock*, TextureSetInfo* out, const TextureRef* ref)
{
    *out = TextureSetInfo{0, 0, nullptr};
    int32_t scratch = 0;
    // The header block passed in is not read. Everything comes from the driver's table for
    // ref->id.
    const uint8_t* table = GfxGetTextureSet(ref->id, &scratch, ref);
    // The driver's table: count, then offsets from its start; entry 0 holds the image records.
    if (table == nullptr || ReadI32(table) <= 0) return;
    const int32_t first = ReadI32(table + 4);
    const int32_t end = ReadI32(table + 8);
    // Bytes 0, 4 and 8 hold the count and the first two offsets, so a record starting before byte
    // 8 would overlap them. A record must also be at least 8 bytes long, up to the second offset,
    // because bytes 6 and 7 are read from it.
    if (first < 8 || end - first < 8) return;
    const uint8_t* record = table + first;
    out->images = record[6];
    out->palettes = record[7];
    out->firstImage = record;
}

uint32_t TextureSelectWord0(int32_t textureNumber, int32_t sWrap, int32_t tWrap)
{
    // Bit 1 of sWrap moves to bit 30. Bit 1 of tWrap moves to bit 31, and the masks drop every
    // other wrap bit. For example, number 5 with both wraps 2 gives 0xA9 | 0x500 | 0x40000000 |
    // 0x80000000 = 0xC00005A9.
    const uint32_t s = static_cast<uint32_t>(sWrap) & 2;
    const uint32_t t = (static_cast<uint32_t>(tWrap) & ~1u) << 1;
    return 0xA9u | ((static_cast<uint32_t>(textureNumber) & 0xFFFF) << 8) | ((s << 29) & 0x40000000u) |
           ((t << 29) & 0x80000000u);
}

uint32_t TextureSelectWord1(int32_t image, int32_t palette)
{
    // The palette is shifted into the high half without a mask. The image keeps only its low 16
    // bits.
    return (static_cast<uint32_t>(palette) << 16) | (static_cast<uint32_t>(image) & 0xFFFF);
}

bool EmitTextureSelect(const TextureRef* ref, const CacheBlock*, int32_t image, int32_t palette, int32_t,
                       int32_t, int32_t sWrap, int32_t tWrap, int32_t)
{
    // Width, height and spare are accepted but never encoded. The result is whatever DlEmit
    // reports.
    return DlEmit(TextureSelectWord0(ref->id, sWrap, tWrap), TextureSelectWord1(image, palette));
}
