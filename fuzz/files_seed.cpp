// files_seed.cpp -- seeds of files_fuzz: a config store, the sample settings file, key maps and
// command lines, each behind the choice byte that picks its reader.
#include <string_view>

#include "datagen/launcher_files.h"
#include "seeds.h"

SEED_ROUTINE(FileSeeds)
{
    using datagen::BytesOf;
    seeds.Put("files_fuzz", "store",
              datagen::BuildConfigStoreFile({{"Brellan\\Ulmar", "Driver", "Video_Null"},
                                             {"Brellan\\Ulmar", "Last Name", "Player One"}},
                                            40),
              0);
    seeds.Put("files_fuzz", "settings", datagen::SampleSettingsIni(), 1);
    seeds.Put("files_fuzz", "settings_small",
              datagen::BuildIniFile({{"Game", "Name", "A"}, {"Audio", "SampleRate", "22khz Compressed"}}), 1);
    seeds.Put("files_fuzz", "keymap", datagen::BuildKeyConfigFile(202, 2), 2);
    seeds.Put("files_fuzz", "keymap_old", datagen::BuildKeyConfigFile(201, 0), 2);
    const std::string_view lines[] = {
        "-SkipConfig -NoSound -Name Alice -soundUpdate 20",
        "+connect 127.0.0.1 +name Bob -Char 3 -AverageMouse 4 -camera 1.5",
        "-LevelSet data/other.lss -output44k -FrameRate -Benchmark",
    };
    int n = 0;
    for (std::string_view line : lines)
        seeds.Put("files_fuzz", "command" + std::to_string(n++), BytesOf(line), 3);
}
