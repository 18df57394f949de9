// keymap_seed.cpp -- seeds of keymap_fuzz: key maps behind choice 0, keyboard defaults behind 1,
// mouse defaults behind 2, sound and flawed.
#include "datagen/input_files.h"
#include "datagen/launcher_files.h"
#include "seeds.h"

SEED_ROUTINE(KeyMapSeeds)
{
    datagen::KeyConfigSpec map;
    // Two definitions, so an accepted map must measure the fixed part plus two definition records.
    map.definitions = {datagen::UlmarTestPadSpec(), datagen::UlmarTestPadSpec()};
    map.playerJoystick = {1, -1, -1, -1};
    map.block.keyFunction[0x1D] = 6;
    seeds.Put("keymap_fuzz", "map-two", datagen::BuildKeyConfig(map), 0);
    // With no definitions, the accepted size is the fixed part alone.
    seeds.Put("keymap_fuzz", "map-none", datagen::BuildKeyConfig({}), 0);
    seeds.Put("keymap_fuzz", "map-zeroed", datagen::BuildKeyConfigFile(202, 1), 0);
    const datagen::KeyboardDefaultsSpec keys = datagen::StandardKeyboardDefaults();
    seeds.Put("keymap_fuzz", "keyboard", datagen::BuildKeyboardDefaultsFile(keys), 1);
    // Flawed defaults files: any that a reader still accepts must store back to exactly these
    // bytes.
    seeds.Put("keymap_fuzz", "keyboard-v2", datagen::BuildKeyboardDefaultsFile(keys, datagen::DefaultsFlaw::Version2), 1);
    seeds.Put("keymap_fuzz", "mouse", datagen::BuildMouseDefaultsFile({}), 2);
    seeds.Put("keymap_fuzz", "mouse-magic", datagen::BuildMouseDefaultsFile({}, datagen::DefaultsFlaw::WrongMagic), 2);
}
