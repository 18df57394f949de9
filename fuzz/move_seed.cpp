// move_seed.cpp -- seeds of move_fuzz: meshes made by the mesh builder with the kinds the mover
// reads (a door, a ramp, liquid, steep ledges, a one-way link, walls), under several class rows.
#include <string>

#include "datagen/mesh_builder.h"
#include "seeds.h"

SEED_ROUTINE(MoveSeeds)
{
    using namespace datagen;
    MeshSpec mesh;
    mesh.columns = 4;
    mesh.rows = 3;
    mesh.floor.assign(20, 0);
    mesh.floor[3] = mesh.floor[8] = 512;
    mesh.floor[4] = mesh.floor[9] = 1024;
    mesh.cellFlags = {0, 0x2, 0x8, 0x18, 0x1, 0x20, 0x40, 0x1000, 0x80, 0, 0x6, 0};
    MeshGroupInfo pool;
    pool.liquidSurface = 20.0f;
    pool.currentFlags = 0x81;
    pool.currentStrength = 3;
    MeshGroupInfo kinds;
    kinds.groupFlags = 0x400000;
    kinds.kindByte82 = 0x80;
    kinds.kindByte84 = 0x2;
    mesh.groups.assign(12, MeshGroupInfo{});
    mesh.groups[4] = pool;
    mesh.groups[9] = kinds;
    mesh.cutLinks = {{MeshRegionIndex(mesh, 1, 2, 0), 2}, {MeshRegionIndex(mesh, 2, 0, 1), 2},
                     {MeshRegionIndex(mesh, 3, 0, 0), 0}};
    const Bytes entry = BuildCollisionEntry(mesh);
    for (uint8_t choice : {0, 5, 9, 17, 18, 21, 27, 30, 0x80, 0x85, 0xA3})
        seeds.Put("move_fuzz", "mesh_" + std::to_string(choice), entry, choice);
}
