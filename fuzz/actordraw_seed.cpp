// actordraw_seed.cpp -- seeds of actordraw_fuzz: a model geometry with a chain of bones, and lit
// blocks of both kinds over a group of vertices whose flags follow the colour wave.
#include "datagen/level_writer.h"
#include "datagen/tables.h"
#include "seeds.h"

namespace {

datagen::Bytes LitBlock(bool flickering)
{
    datagen::ByteWriter group;
    group.U32(0).U32(4);
    for (int32_t i = 0; i < 4; ++i) {
        group.U16(0).U16(0).U16(0).U16(static_cast<uint16_t>(0x10 * i | 0x4)).U32(0).U32(0).U8(90).U8(90).U8(90).U8(0);
    }
    datagen::OffsetTableWriter table;
    table.Add(group.Data());
    const datagen::Bytes colours = table.Build();
    datagen::ByteWriter w;
    if (flickering) {
        w.U32(1).U32(16).U32(static_cast<uint32_t>(colours.size()) + 16).U32(0xDEADBEEF);
        w.Raw(colours);
        for (int32_t i = 0; i < 4; ++i) w.U8(120).U8(60).U8(30).U8(0);
    } else {
        w.U32(0).U32(0);
        w.Raw(colours);
    }
    return w.Take();
}

} // namespace

SEED_ROUTINE(ActorDrawSeeds)
{
    seeds.Put("actordraw_fuzz", "model", datagen::ModelGeometry(4), 0x81);
    seeds.Put("actordraw_fuzz", "model_skin1", datagen::ModelGeometry(3), 1);
    seeds.Put("actordraw_fuzz", "lit_flicker", LitBlock(true), 2);
    seeds.Put("actordraw_fuzz", "lit_plain", LitBlock(false), 4);
}
