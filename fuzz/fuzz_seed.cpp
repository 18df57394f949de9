// fuzz_seed.cpp -- fuzz_seed DIR: writes the seed corpus of every target but rnc_fuzz into
// DIR/<target>/, running each registered seed routine (the <target>_seed.cpp files).
#include <cstdio>
#include <vector>

#include "seeds.h"

namespace {

std::vector<SeedRoutine>& Routines()
{
    static std::vector<SeedRoutine> routines;
    return routines;
}

} // namespace

bool RegisterSeedRoutine(SeedRoutine routine)
{
    Routines().push_back(routine);
    return true;
}

void Seeds::Put(const std::string& target, const std::string& name, const datagen::Bytes& bytes, uint8_t choice)
{
    const std::filesystem::path folder = dir / target;
    std::filesystem::create_directories(folder);
    datagen::Bytes withChoice;
    withChoice.push_back(choice);
    withChoice.insert(withChoice.end(), bytes.begin(), bytes.end());
    if (datagen::WriteFile((folder / name).string(), withChoice))
        ++written;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed DIR\n");
        return 2;
    }
    Seeds seeds{argv[1]};
    for (SeedRoutine routine : Routines())
        routine(seeds);
    std::printf("%d seeds written to %s\n", seeds.written, argv[1]);
    return 0;
}
