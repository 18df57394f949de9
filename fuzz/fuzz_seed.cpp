// fuzz_seed.cpp -- fuzz_seed DIR: writes the seed corpus of every target but rnc_fuzz into
// DIR/<target>/, made by the same writers the tests use. A target's input starts with one choice
// byte (see fuzz_support.h); the seeds start with 0.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datagen/tables.h"
#include "datagen/writer.h"

namespace {

using datagen::Bytes;

struct Seeds {
    std::filesystem::path dir;
    int written = 0;

    void Put(const std::string& target, const std::string& name, const Bytes& bytes, uint8_t choice = 0)
    {
        const std::filesystem::path folder = dir / target;
        std::filesystem::create_directories(folder);
        Bytes withChoice;
        withChoice.push_back(choice);
        withChoice.insert(withChoice.end(), bytes.begin(), bytes.end());
        if (datagen::WriteFile((folder / name).string(), withChoice))
            ++written;
    }
};

void TableSeeds(Seeds& s)
{
    datagen::OffsetTableWriter inner;
    inner.Add("first").Add("second entry").AddEmpty();
    datagen::OffsetTableWriter outer;
    outer.Add(inner).Add("leaf").Add(inner);
    s.Put("tables_fuzz", "nested", outer.Build());
    s.Put("tables_fuzz", "count_off", outer.Build({.countDelta = 1}));
    s.Put("tables_fuzz", "swapped", outer.Build({.swapFirstOffsets = true}));
    datagen::PlaneTableWriter planes(3);
    const uint8_t a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    planes.AddRecord(a).AddRecord(b);
    s.Put("tables_fuzz", "planes", planes.Build());
    s.Put("tables_fuzz", "planes_in_place", planes.Build(), 2);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed DIR\n");
        return 2;
    }
    Seeds s{argv[1]};
    TableSeeds(s);
    std::printf("%d seeds written to %s\n", s.written, argv[1]);
    return 0;
}
