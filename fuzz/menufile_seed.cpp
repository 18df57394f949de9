// menufile_seed.cpp -- seeds of menufile_fuzz: menu files (the sample and one of every record
// kind), a font file and bitmaps of every form, each behind the byte that chooses its reader
// (0 menu file, 1 font file, 2 bitmap).
#include "datagen/launcher_files.h"
#include "seeds.h"

SEED_ROUTINE(MenuFileSeeds)
{
    const std::vector<uint32_t> pixels = {0, 1, 1, 0, 1, 0, 0, 1};
    const std::vector<uint32_t> colours = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0, 0xFFFFFF, 0x808080, 0x102030};
    seeds.Put("menufile_fuzz", "menu-sample", datagen::BuildMenuFile(datagen::SampleMenuFileSpec()), 0);
    seeds.Put("menufile_fuzz", "menu-every-kind", datagen::BuildMenuFile(datagen::EveryKindMenuFileSpec()), 0);
    seeds.Put("menufile_fuzz", "fonts",
              datagen::BuildFontFile({datagen::BarFontSpec("Small", "a.bmp", "b.bmp"), datagen::SampleFontSpec("Large")}), 1);
    seeds.Put("menufile_fuzz", "bmp1", datagen::BuildBmp(4, 2, 1, pixels, false, {0x000000, 0xFFFFFF}), 2);
    seeds.Put("menufile_fuzz", "bmp4", datagen::BuildBmp(4, 2, 4, pixels, true, {0x000000, 0xFF0000}), 2);
    seeds.Put("menufile_fuzz", "bmp8", datagen::BuildBmp(4, 2, 8, pixels, false, {0x000000, 0x00FF00}), 2);
    seeds.Put("menufile_fuzz", "bmp24", datagen::BuildBmp(4, 2, 24, colours, true), 2);
}
