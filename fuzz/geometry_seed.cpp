// geometry_seed.cpp -- seeds of geometry_fuzz: static geometry of two parts with every compact
// code, the same as simple geometry and packed, and animated geometry of four keyframes.
#include "datagen/geometry_writer.h"
#include "seeds.h"

namespace {

// Every command list ends with CodeEnd, because geometry_fuzz requires each sub-list's commands to
// reach the end command before their bytes run out.
datagen::Bytes AllCodes()
{
    return datagen::Codes({datagen::CodeLoad(0, 6), datagen::CodeTrianglePair(0, 1, 2, 3, 4, 5),
                           datagen::CodeTriangle(0, 2, 4), datagen::CodeMatrix(1), datagen::CodeTexCoord(3, 0x12345678),
                           datagen::CodeLoad(6, 4), datagen::CodeTriangle(6, 7, 8), datagen::CodeEnd()});
}

} // namespace

SEED_ROUTINE(GeometrySeeds)
{
    datagen::GeometryWriter g;
    g.AddVertexArray(datagen::RampVertices(16, 0));
    g.AddVertexArray(datagen::RampVertices(8, 100));
    const int32_t first = g.AddPart();
    g.AddSubList(first, datagen::StoredMaterial{}, AllCodes());
    datagen::StoredMaterial translucent;
    // A second material unlike the default, so the first part holds two sub-lists with different
    // materials.
    translucent.flags = 0x10;
    translucent.prim[3] = 128;
    g.AddSubList(first, translucent, datagen::Codes({datagen::CodeLoad(0, 3), datagen::CodeTriangle(0, 1, 2), datagen::CodeEnd()}));
    g.AddSubList(g.AddPart(), datagen::StoredMaterial{}, datagen::Codes({datagen::CodeLoad(0, 8), datagen::CodeEnd()}));
    const datagen::Bytes stored = g.Build();
    // Choice 0 has low bits 0 and selects the static expansion; choice 1 below reads the very same
    // bytes as simple geometry.
    seeds.Put("geometry_fuzz", "static", stored, 0);
    seeds.Put("geometry_fuzz", "simple", stored, 1);
    seeds.Put("geometry_fuzz", "static_packed", g.BuildPacked(1), 0);

    datagen::GeometryWriter a;
    // Six arrays of six vertices each; the ramp's start steps by 10 per array (0, 10, ... 50) so
    // the arrays' contents differ.
    for (int k = 0; k < 6; ++k) a.AddVertexArray(datagen::RampVertices(6, static_cast<int16_t>(10 * k)));
    a.AddSubList(a.AddPart(), datagen::StoredMaterial{},
                 datagen::Codes({datagen::CodeLoad(0, 6), datagen::CodeTrianglePair(0, 1, 2, 3, 4, 5), datagen::CodeEnd()}));
    a.SetAnimation(0, 1.5f);
    seeds.Put("geometry_fuzz", "animated", a.Build(), 2);
    // 0x32 still has low bits 2, so it is animated; bit 4 gives frame parity 1, which draws the
    // second output array, and the animation advances by 0.25 + 3 = 3.25.
    seeds.Put("geometry_fuzz", "animated_odd_frame", a.Build(), 0x32);
}
