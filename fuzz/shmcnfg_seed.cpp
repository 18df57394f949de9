// shmcnfg_seed.cpp -- seeds of shmcnfg_fuzz: name tables with comments and blank lines, a full
// one and one past the 45 entries.
#include "datagen/net_files.h"
#include "seeds.h"

SEED_ROUTINE(NameTableSeeds)
{
    std::vector<datagen::NameTableLine> full;
    for (int32_t i = 1; i <= 46; ++i) {
        full.push_back({i, "object" + std::to_string(i)});
    }
    seeds.Put("shmcnfg_fuzz", "small", datagen::BuildNameTableFile({{1, "control"}, {2, "update"}}, {"monitor"}, true));
    seeds.Put("shmcnfg_fuzz", "full", datagen::BuildNameTableFile(full, {"id\tname"}));
}
