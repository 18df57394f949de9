// level_seed.cpp -- seeds of level_fuzz: one stored table of each kind made by the level writers
// (the choice byte names the table, as level_fuzz reads it).
#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "datagen/tables.h"
#include "seeds.h"

SEED_ROUTINE(LevelSeeds)
{
    using namespace datagen;
    InstanceRow row;
    row.position[0] = 10.0f;
    EventSpec event;
    event.kind = 6;
    PathPointSpec point;
    point.region = 1;
    GridSectionSpec section;
    section.compact = {CompactStaticSpec{}};
    section.full = {FullStaticSpec{}};
    section.objects = {GridObjectSpec{}};
    section.lights = {StoredLight{}};
    WarpDestSpec dest;
    dest.key = 1000;
    MeshSpec mesh;
    mesh.columns = 2;
    mesh.rows = 2;
    // Particle effects: {data area, unused, records (count at +4, one 40-byte record from +28)}.
    ByteWriter effects;
    effects.U32(0).U32(1).Zeros(20);
    effects.I32(-1);
    for (int32_t w = 1; w <= 9; ++w) effects.I32(w * 4);
    OffsetTableWriter effectTable;
    effectTable.Add(Bytes(64, 7)).AddEmpty().Add(effects.Data());
    seeds.Put("level_fuzz", "links", LinksEntry({{1, event}, {3, event}}, {{2, event}}), 0);
    seeds.Put("level_fuzz", "instances", AnimatedInstancesEntry({row, row, row}), 1);
    seeds.Put("level_fuzz", "grid_section", GridSectionEntry(section), 2);
    seeds.Put("level_fuzz", "grid_bounds", GridBoundsEntry(2, 2, 0.0f, 0.0f, 60.0f, {3}), 3);
    seeds.Put("level_fuzz", "paths", LevelPathsEntry({{point, point, point}, {point}}), 4);
    seeds.Put("level_fuzz", "warp_dests", WarpDestsEntry({dest, dest}), 5);
    seeds.Put("level_fuzz", "particle_effects", effectTable.Build(), 6);
    seeds.Put("level_fuzz", "collision", BuildCollisionEntry(mesh), 7);
}
