// sample.cpp -- the sample data tree: one writer per file, in a table.
#include "datagen/sample.h"

#include "datagen/tables.h"

namespace datagen {

namespace {

struct SampleFile {
    const char* path;   // below the tree's root
    Bytes (*build)();
};

constexpr SampleFile SAMPLE_FILES[] = {
    {"data/Ombrivale.lss", BuildSampleDataImage},
};

}  // namespace

Bytes BuildSampleDataImage()
{
    // The cartridge index lies at byte 0 of the image.
    return OffsetTableWriter().Build();
}

bool WriteSampleTree(const std::string& dir)
{
    for (const SampleFile& file : SAMPLE_FILES) {
        if (!WriteFile(dir + "/" + file.path, file.build())) {
            return false;
        }
    }
    return true;
}

}  // namespace datagen
