// sample.cpp -- the sample data tree: one writer per file, in a table.
#include "datagen/sample.h"

#include "datagen/launcher_files.h"
#include "datagen/tables.h"

namespace datagen {

namespace {

Bytes SampleMenuFile()
{
    return BuildMenuFile(SampleMenuFileSpec());
}

Bytes SampleFontFile()
{
    return BuildFontFile({SampleFontSpec("Small"), SampleFontSpec("Large")});
}

Bytes EmptyFile()
{
    return {};
}

struct SampleFile {
    const char* path;   // below the tree's root
    Bytes (*build)();
};

constexpr SampleFile SAMPLE_FILES[] = {
    {"data/Ombrivale.lss", BuildSampleDataImage},
    {"ulmar2.ini", SampleSettingsIni},
    {"data/single.mnu", SampleMenuFile},
    {"data/singleItalian.mnu", SampleMenuFile},
    {"data/singleSpanish.mnu", SampleMenuFile},
    {"data/singleFrench.mnu", SampleMenuFile},
    {"data/fontbmp.bmf", SampleFontFile},
    // Empty effect banks: the 11 kHz coded, 11 kHz plain and 22 kHz coded sample banks.
    {"data/q5snd.11c", EmptyFile},
    {"data/q5snd.11k", EmptyFile},
    {"data/q5snd.22c", EmptyFile},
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
