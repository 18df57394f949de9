// levelset_seed.cpp -- seeds of levelset_fuzz: level-set files of several sizes from the datagen
// writers, one cut short and one without the trailer.
#include "datagen/launcher_files.h"
#include "seeds.h"

SEED_ROUTINE(LevelSetSeeds)
{
    const datagen::Bytes three = datagen::BuildNamedLevelSet({"Courtyard", "Catacombs", "Sky Temple"});
    // Seeds carry no choice byte for this target: the whole input is the file.
    auto put = [&](const char* name, const datagen::Bytes& bytes) {
        datagen::Bytes file(bytes.begin() + 1, bytes.end());
        seeds.Put("levelset_fuzz", name, file, bytes.empty() ? 0 : bytes[0]);
    };
    put("three", three);
    put("one", datagen::BuildNamedLevelSet({"The Pit"}));
    put("none", datagen::BuildNamedLevelSet({}));
    put("cut", datagen::Bytes(three.begin(), three.begin() + static_cast<long>(three.size() / 2)));
}
