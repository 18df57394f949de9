// lights_seed.cpp -- seeds of lights_fuzz: a stored light of each shape, flickering and not, with
// geometry of normals (and baked colour offsets), plain and skinned over two matrices.
#include "datagen/geometry_writer.h"
#include "datagen/light_writer.h"
#include "seeds.h"

#include <string>

namespace {

// Four vertices with normals pointing up, tilted, down and up again, two of them with an extra
// word; when offsets is true, only the first vertex gets a colour offset of 10, 0, -10.
datagen::Bytes LitGeometry(bool offsets)
{
    datagen::GeometryWriter g;
    g.AddVertexArray({datagen::NormalVertex(0, 0, 0, 0.0f, 1.0f, 0.0f),
                      datagen::NormalVertex(10, 0, 0, 0.0f, 0.5f, 0.8660254f, 0x100),
                      datagen::NormalVertex(20, 0, 0, 0.0f, -1.0f, 0.0f),
                      datagen::NormalVertex(30, 0, 0, 0.0f, 1.0f, 0.0f, 0x80)});
    if (offsets) g.SetColourOffsets(datagen::ColourOffsetWords({{10, 0, -10}, {}, {}, {}}));
    g.AddSubList(g.AddPart(), datagen::StoredMaterial{}, datagen::Codes({datagen::CodeLoad(0, 4), datagen::CodeEnd()}));
    return g.Build();
}

// The light bytes come first because lights_fuzz takes the first STORED_LIGHT_BYTES as the light
// and lights the rest as stored geometry.
datagen::Bytes Input(const datagen::StoredLight& light, bool offsets)
{
    datagen::Bytes bytes = datagen::StoredLightBytes(light);
    const datagen::Bytes geometry = LitGeometry(offsets);
    bytes.insert(bytes.end(), geometry.begin(), geometry.end());
    return bytes;
}

} // namespace

SEED_ROUTINE(LightSeeds)
{
    for (int32_t shape = 0; shape < 3; ++shape) {
        datagen::StoredLight s;
        s.shape = shape;
        s.halfSize[0] = s.halfSize[1] = s.halfSize[2] = 200.0f;
        s.centre[1] = 100.0f;
        s.angles[1] = 0.5f;
        s.hardness = 0.25f;
        // Choice 0 in lights_fuzz means unskinned, no cheats, gamma 0 and no matrices.
        seeds.Put("lights_fuzz", "shape" + std::to_string(shape), Input(s, false), 0);
        s.flickerKind = 1 + shape % 2;
        s.phase = 3;
        s.negative = shape == 2;
        // Choice 0x22 traced through lights_fuzz: (0x22 >> 1) & 1 = 1 makes it skinned, and 0x22
        // >> 4 = 2 gives two bone matrices; bits 0, 2 and 3 are clear, so gamma is 0 and no cheat
        // is set.
        seeds.Put("lights_fuzz", "flicker" + std::to_string(shape), Input(s, true), 0x22);
    }
    datagen::StoredLight flat;
    flat.halfSize[2] = 0.0f;
    // A zero half size on one axis; choice 0x10 gives one matrix with skinning off (bit 1 clear).
    seeds.Put("lights_fuzz", "degenerate", Input(flat, false), 0x10);
}
