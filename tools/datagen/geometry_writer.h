// geometry_writer.h -- writer of stored geometry blocks: vertex arrays as byte-plane tables, the
// colour-offset table, parts of sub-lists (stored material and compact codes), the animation
// entries of animated geometry; plain or RNC packed, with helpers for every compact code.
#pragma once

#include <cstdint>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

// One 20-byte vertex record: x, y, z, flags, s, t, four zero bytes, colour (or normal) bytes.
struct GeometryVertex {
    int16_t x = 0, y = 0, z = 0;
    uint16_t flags = 0;
    int16_t s = 0, t = 0;
    uint8_t colour[4] = {255, 255, 255, 255};
};
Bytes VertexRecordBytes(const GeometryVertex& v);

// The 24-byte stored material: texture-set id (-1 none), sort word, flags, primitive colour,
// environment colour with the second-pass alpha, width, height.
struct StoredMaterial {
    int32_t textureSet = -1;
    int32_t sort = 0;
    uint32_t flags = 0;
    uint8_t prim[4] = {255, 255, 255, 255};
    uint8_t env[4] = {0, 0, 0, 0};
    int16_t width = 0x8000 - 0x10000;   // scale 0x8000 as stored in a signed field
    int16_t height = 0x8000 - 0x10000;
};
Bytes StoredMaterialBytes(const StoredMaterial& m);

// ---- Compact codes ----------------------------------------------------------------------------
// A single triangle is read as the first of a pair when the next code's first byte has bit 7
// set: write two neighbouring triangles with CodeTrianglePair.
Bytes CodeTriangle(uint32_t a, uint32_t b, uint32_t c);
Bytes CodeTrianglePair(uint32_t a, uint32_t b, uint32_t c, uint32_t a2, uint32_t b2, uint32_t c2);
// count 1..32 (32 is written as 0).
Bytes CodeLoad(uint32_t v0, uint32_t count);
Bytes CodeMatrix(uint32_t n);
Bytes CodeTexCoord(uint32_t slot, uint32_t word);
Bytes CodeEnd();
// Concatenation of code streams.
Bytes Codes(std::initializer_list<Bytes> parts);

class GeometryWriter {
public:
    // Returns the array's index in entry 0.
    int32_t AddVertexArray(const std::vector<GeometryVertex>& vertices);
    // The first array of entry 1: the per-vertex colour offsets. Default: empty.
    GeometryWriter& SetColourOffsets(const Bytes& table);
    // Returns the part's index.
    int32_t AddPart();
    GeometryWriter& AddSubList(int32_t part, const StoredMaterial& material, const Bytes& codes);
    // A sub-list of raw bytes (a short material, say) for tests of rejection.
    GeometryWriter& AddSubListBytes(int32_t part, const Bytes& material, const Bytes& codes);
    // A sub-list table holding only the material (no codes entry).
    GeometryWriter& AddBrokenSubList(int32_t part, const StoredMaterial& material);
    // Entries 3-5 of animated geometry; entry 3 starts {frame stamp, time}.
    GeometryWriter& SetAnimation(uint32_t stamp, float time, const Bytes& entry4 = {}, const Bytes& entry5 = {});
    // Entries 3-5 as given (a model's skeleton, effect points, spare).
    GeometryWriter& SetAnimationEntries(const Bytes& entry3, const Bytes& entry4, const Bytes& entry5);

    Bytes Build() const;
    Bytes BuildPacked(int method = 1) const;

private:
    struct SubList {
        Bytes material;
        Bytes codes;
        bool broken = false;
    };
    std::vector<std::vector<GeometryVertex>> arrays_;
    Bytes colourOffsets_;
    bool hasColourOffsets_ = false;
    std::vector<std::vector<SubList>> parts_;
    bool animated_ = false;
    Bytes animation_[3];
};

}  // namespace datagen
