// tables_seed.cpp -- seeds of tables_fuzz: nested offset tables, faulty ones, plane tables.
#include "datagen/tables.h"
#include "seeds.h"

SEED_ROUTINE(TableSeeds)
{
    datagen::OffsetTableWriter inner;
    // The last entry is empty, so a walk of this table meets a zero-size entry.
    inner.Add("first").Add("second entry").AddEmpty();
    datagen::OffsetTableWriter outer;
    // Nests the inner table twice beside a plain leaf, so WalkTable recurses a level down.
    outer.Add(inner).Add("leaf").Add(inner);
    seeds.Put("tables_fuzz", "nested", outer.Build());
    seeds.Put("tables_fuzz", "count_off", outer.Build({.countDelta = 1}));
    seeds.Put("tables_fuzz", "swapped", outer.Build({.swapFirstOffsets = true}));
    datagen::PlaneTableWriter planes(3);
    const uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    planes.AddRecord(a).AddRecord(b);
    seeds.Put("tables_fuzz", "planes", planes.Build());
    // Choice 2 sets bit 1 to deinterleave in place, and leaves bit 0 clear for an exact-size
    // buffer.
    seeds.Put("tables_fuzz", "planes_in_place", planes.Build(), 2);
}
