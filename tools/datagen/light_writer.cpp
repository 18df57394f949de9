// light_writer.cpp -- stored level lights, normal vertices, swoosh records and dynamic-light rows.
#include "datagen/light_writer.h"

#include <cmath>

#include "datagen/tables.h"

namespace datagen {

namespace {

// Scales by division and rounds to the nearest integer, halves away from zero; for example, value
// 1.0 with unit 0.4 gives 2.5, stored as 3.
int32_t Word(double value, double unit)
{
    return static_cast<int32_t>(std::lround(value / unit));
}

constexpr double POSITION_UNIT = 2.3283064e-6 * 10.24;
constexpr double ANGLE_UNIT = 9.313226e-9;
constexpr double FRACTION_UNIT = 9.313226e-10;

// Clamps the component to -1..1 before scaling by 127 and rounding, so 0.5 gives 64 and -2.0 gives
// -127; the result never leaves -127..127.
int8_t NormalByte(float v)
{
    return static_cast<int8_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, v)) * 127.0f));
}

}  // namespace

// Writes 18 little words of 4 bytes, 72 bytes in all: centre, the x angle merged with the phase,
// the y and z angles, the half sizes, hardness, wrap, shape, a zero word, negative, flicker kind
// and colour.
Bytes StoredLightBytes(const StoredLight& light)
{
    ByteWriter w;
    for (float c : light.centre) w.I32(Word(c, POSITION_UNIT));
    const int32_t angleX = Word(light.angles[0], ANGLE_UNIT);
    // The low 8 bits of the x angle word are replaced by the phase's low byte, so the angle keeps
    // only its upper 24 bits; for example, angle word 0x1234 with phase 0x1FF becomes 0x12FF.
    w.I32((angleX & ~0xFF) | (light.phase & 0xFF));
    w.I32(Word(light.angles[1], ANGLE_UNIT));
    w.I32(Word(light.angles[2], ANGLE_UNIT));
    for (float h : light.halfSize) w.I32(Word(h, POSITION_UNIT));
    w.I32(Word(light.hardness, FRACTION_UNIT));
    w.I32(Word(light.wrap, FRACTION_UNIT));
    w.I32(light.shape);
    w.I32(0);
    w.I32(light.negative);
    w.I32(light.flickerKind);
    // Colour channels are scaled by the same unit as the angles, not by the position or fraction
    // unit.
    for (float c : light.colour) w.I32(Word(c, ANGLE_UNIT));
    return w.Take();
}

GeometryVertex NormalVertex(int16_t x, int16_t y, int16_t z, float nx, float ny, float nz, uint16_t flags)
{
    GeometryVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.flags = flags;
    // The cast keeps the signed byte's bit pattern, so a normal of -1.0 stores -127 as 0x81.
    v.colour[0] = static_cast<uint8_t>(NormalByte(nx));
    v.colour[1] = static_cast<uint8_t>(NormalByte(ny));
    v.colour[2] = static_cast<uint8_t>(NormalByte(nz));
    v.colour[3] = 255;
    return v;
}

Bytes ColourOffsetWords(const std::vector<std::vector<int8_t>>& rgb)
{
    ByteWriter w;
    for (const std::vector<int8_t>& c : rgb) {
        // Missing channels of a short entry write 0, and entries longer than three keep only the
        // first three.
        const uint8_t r = c.size() > 0 ? static_cast<uint8_t>(c[0]) : 0;
        const uint8_t g = c.size() > 1 ? static_cast<uint8_t>(c[1]) : 0;
        const uint8_t b = c.size() > 2 ? static_cast<uint8_t>(c[2]) : 0;
        // Bytes go out as blue, green, red, then a zero, so red lands in byte 2 and blue in byte 0
        // of each word.
        w.U8(b).U8(g).U8(r).U8(0);
    }
    return w.Take();
}

Bytes SwooshRecordBytes(const SwooshRecord& r)
{
    ByteWriter w;
    // Zeros(3) pads the 19 bytes of floats, bone, texture set and end cap to 22; with the colours
    // and the seven mode bytes plus the count byte, the fixed part is 36 bytes.
    w.F32(r.life).F32(r.fadeOut).F32(r.segmentLife).I32(r.bone).I16(r.textureSet).U8(r.endCap).Zeros(3);
    for (uint8_t c : r.prim) w.U8(c);
    for (uint8_t c : r.env) w.U8(c);
    w.U8(r.vMode).U8(r.repeats).U8(r.frameMode).U8(r.shapeA).U8(r.shapeB).U8(r.scaleA).U8(r.scaleB);
    // A non-negative override replaces the count byte, but every vertex is still written; either
    // value is cast to 8 bits, so 300 vertices store 44.
    w.U8(static_cast<uint8_t>(r.countOverride >= 0 ? r.countOverride : static_cast<int32_t>(r.vertices.size())));
    for (const SwooshVertex& v : r.vertices) {
        for (uint8_t c : v.birth) w.U8(c);
        for (uint8_t c : v.death) w.U8(c);
        // Each vertex takes 12 bytes: four birth colour bytes, four death colour bytes and two
        // point indices.
        w.U16(v.pointA).U16(v.pointB);
    }
    return w.Take();
}

Bytes SwooshTable(const std::vector<SwooshRecord>& records)
{
    OffsetTableWriter table;
    // Records enter the offset table in input order, so a record's table slot equals its vector
    // index.
    for (const SwooshRecord& r : records) table.Add(SwooshRecordBytes(r));
    return table.Build();
}

Bytes DynamicLightTable(const std::vector<DynamicLightDef>& rows)
{
    ByteWriter w;
    // The leading 8 is the row size in bytes, matching the 2 + 2 + 4 bytes written for each row
    // below.
    w.I32(8).I32(static_cast<int32_t>(rows.size()));
    for (const DynamicLightDef& d : rows) {
        w.U16(d.range).I16(d.second);
        for (uint8_t c : d.colour) w.U8(c);
    }
    return w.Take();
}

}  // namespace datagen
