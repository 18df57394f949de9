// collide_seed.cpp -- seeds of collide_fuzz: a crate's collision geometry plain, double-sided,
// flagged for material 9 only, and the refused forms (a load past slot 32 or past the vertex
// array, a list without end).
#include "datagen/level_writer.h"
#include "seeds.h"

SEED_ROUTINE(CollideSeeds)
{
    using datagen::CrateFault;
    using datagen::CrateGeometry;
    seeds.Put("collide_fuzz", "crate", CrateGeometry(40, 0), 0);
    seeds.Put("collide_fuzz", "crate_double_sided", CrateGeometry(40, 0x4), 0x47);
    seeds.Put("collide_fuzz", "crate_special", CrateGeometry(40, 0x280), 0x80);
    seeds.Put("collide_fuzz", "slot_past_32", CrateGeometry(40, 0, CrateFault::SlotPast32), 0);
    seeds.Put("collide_fuzz", "load_past_array", CrateGeometry(40, 0, CrateFault::LoadPastArray), 0x21);
    seeds.Put("collide_fuzz", "no_end", CrateGeometry(40, 0, CrateFault::NoEnd), 0x13);
}
