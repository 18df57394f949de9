// level_seed.cpp -- level_seed DIR: writes the level fuzz seed corpus, one file per stored table
// made by the level writers (its first byte names the table, as level_fuzz reads it).
#include <cstdio>
#include <string>
#include <vector>

#include "datagen/level_writer.h"
#include "datagen/mesh_builder.h"
#include "datagen/tables.h"

using namespace datagen;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: level_seed DIR\n");
        return 2;
    }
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
    struct Seed {
        const char* name;
        uint8_t table;
        Bytes bytes;
    };
    const Seed seeds[] = {
        {"links", 0, LinksEntry({{1, event}, {3, event}}, {{2, event}})},
        {"instances", 1, AnimatedInstancesEntry({row, row, row})},
        {"grid_section", 2, GridSectionEntry(section)},
        {"grid_bounds", 3, GridBoundsEntry(2, 2, 0.0f, 0.0f, 60.0f, {3})},
        {"paths", 4, LevelPathsEntry({{point, point, point}, {point}})},
        {"warp_dests", 5, WarpDestsEntry({dest, dest})},
        {"particle_effects", 6, effectTable.Build()},
        {"collision", 7, BuildCollisionEntry(mesh)},
    };
    for (const Seed& s : seeds) {
        Bytes file;
        file.push_back(s.table);
        file.insert(file.end(), s.bytes.begin(), s.bytes.end());
        if (!WriteFile(std::string(argv[1]) + "/" + s.name, file)) return 1;
    }
    return 0;
}
