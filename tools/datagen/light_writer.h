// light_writer.h -- writers of lighting and trail data: stored level lights (72 bytes), geometry
// vertices carrying normals, colour-offset words, "particle swooshes" records and the "dynamic
// lights" record table.
#pragma once

#include <cstdint>
#include <vector>

#include "datagen/geometry_writer.h"
#include "datagen/writer.h"

namespace datagen {

// A stored level light in world units, radians and 0..1 fractions; the writer turns each value
// into its stored word.
struct StoredLight {
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float angles[3] = {0.0f, 0.0f, 0.0f};
    float halfSize[3] = {100.0f, 100.0f, 100.0f};
    float hardness = 0.0f;
    float wrap = 0.0f;
    int32_t shape = 0;             // 0 sphere, 1 box, 2 cone along +x
    int32_t negative = 0;
    int32_t flickerKind = 0;       // 0 none, 1 by light, 2 by position
    int32_t phase = 0;             // low byte of word 3
    float colour[3] = {1.0f, 1.0f, 1.0f};   // 1.0 is 255
};
Bytes StoredLightBytes(const StoredLight& light);

// A vertex whose colour bytes hold the signed normal (each x 127).
GeometryVertex NormalVertex(int16_t x, int16_t y, int16_t z, float nx, float ny, float nz, uint16_t flags = 0);

// One colour-offset word per vertex: bytes 2, 1, 0 the signed R, G, B offsets (halved).
Bytes ColourOffsetWords(const std::vector<std::vector<int8_t>>& rgb);

struct SwooshVertex {
    uint8_t birth[4] = {255, 255, 255, 255};
    uint8_t death[4] = {255, 255, 255, 0};
    uint16_t pointA = 0;
    uint16_t pointB = 0;
};

struct SwooshRecord {
    float life = 30.0f;
    float fadeOut = 10.0f;
    float segmentLife = 8.0f;
    int32_t bone = 0;
    int16_t textureSet = -1;
    uint8_t endCap = 0;
    uint8_t prim[3] = {255, 255, 255};
    uint8_t env[3] = {0, 0, 0};
    uint8_t vMode = 0;
    uint8_t repeats = 1;
    uint8_t frameMode = 0;
    uint8_t shapeA = 0;
    uint8_t shapeB = 0;
    uint8_t scaleA = 32;
    uint8_t scaleB = 32;
    std::vector<SwooshVertex> vertices;
    int32_t countOverride = -1;    // >= 0: the stored count byte, whatever the vertices
};
Bytes SwooshRecordBytes(const SwooshRecord& record);
// The "particle swooshes" offset table.
Bytes SwooshTable(const std::vector<SwooshRecord>& records);

struct DynamicLightDef {
    uint16_t range = 256;
    int16_t second = 0;
    uint8_t colour[4] = {255, 255, 255, 255};
};
// The "dynamic lights" record table: {8, count}, then 8 bytes a row.
Bytes DynamicLightTable(const std::vector<DynamicLightDef>& rows);

}  // namespace datagen
