// driver_textures.h -- writers of what a render driver is handed and drawn from directly:
// driver texture records (drivers/gfxdll.h) and 20-byte display-list vertices
// (drivers/dlformat.h), for driver tests that build scenes by hand.
#pragma once

#include <cstdint>

#include "datagen/writer.h"

namespace datagen {

// A driver texture record around rows of pixels: D = pixels.size() bytes, D + 56 in all.
Bytes BuildDriverTextureRecord(uint8_t format, uint8_t width, uint8_t height, const Bytes& pixels);

// One 20-byte vertex: position, texture coordinates (1/32 texel) and colour R, G, B, A.
struct DlVertex {
    int16_t x = 0, y = 0, z = 0;
    int16_t s = 0, t = 0;
    uint8_t r = 255, g = 255, b = 255, a = 255;
};
Bytes BuildDlVertices(const DlVertex* vertices, size_t count);

// A 16-bit texel of format 2: 5 bits per colour, alpha 0 or 1, most significant byte first.
void PutRgba5551(Bytes& out, uint8_t r5, uint8_t g5, uint8_t b5, bool opaque);

}  // namespace datagen
