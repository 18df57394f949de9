// driver_textures.cpp -- driver texture records and display-list vertices.
#include "datagen/driver_textures.h"

namespace datagen {

Bytes BuildDriverTextureRecord(uint8_t format, uint8_t width, uint8_t height, const Bytes& pixels)
{
    const uint32_t d = static_cast<uint32_t>(pixels.size());
    ByteWriter w;
    // The header takes 48 bytes, the pixels start at byte 48, and an 8-byte trailer follows. The
    // words 24, 32, d + 48 and d + 56 equal the offsets of the format block, the third block, the
    // trailer and the end; with 32 pixel bytes, the record is 88.
    w.U32(3).U32(24).U32(32).U32(d + 48).U32(d + 56).Zeros(4);
    w.U8(format).U8(0).U8(width).U8(height).Zeros(4);
    w.U32(1).U32(16).U32(16 + d).Zeros(4);
    w.Raw(pixels);
    w.U32(0).U32(8);
    return w.Take();
}

Bytes BuildDlVertices(const DlVertex* vertices, size_t count)
{
    ByteWriter w;
    for (size_t i = 0; i < count; ++i) {
        const DlVertex& v = vertices[i];
        // Six bytes of position, a zero half-word, texture coordinates, four zero bytes and then
        // the colour make each vertex 20 bytes.
        w.I16(v.x).I16(v.y).I16(v.z).U16(0).I16(v.s).I16(v.t).Zeros(4);
        w.U8(v.r).U8(v.g).U8(v.b).U8(v.a);
    }
    return w.Take();
}

void PutRgba5551(Bytes& out, uint8_t r5, uint8_t g5, uint8_t b5, bool opaque)
{
    // Each input is masked to 5 bits. For example, r5 = 31, g5 = 0, b5 = 0, opaque gives 0xF801,
    // written F8 then 01.
    const uint32_t v = (uint32_t{r5} & 31) << 11 | (uint32_t{g5} & 31) << 6 | (uint32_t{b5} & 31) << 1 | (opaque ? 1 : 0);
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

}  // namespace datagen
