// input_seed.cpp -- seeds of input_fuzz: .jdf files (sound and flawed) behind choice 0, binding
// blocks behind 1, pad scripts behind 2.
#include "datagen/input_files.h"
#include "seeds.h"

SEED_ROUTINE(InputSeeds)
{
    // One pad spec backs all three .jdf seeds; the flawed ones break the size rule or the one-bit
    // use-mask rule that input_fuzz demands of any accepted file.
    const datagen::DeviceDefinitionSpec pad = datagen::UlmarTestPadSpec();
    seeds.Put("input_fuzz", "jdf", datagen::BuildJdfFile(pad), 0);
    seeds.Put("input_fuzz", "jdf-short", datagen::BuildJdfFile(pad, datagen::JdfFlaw::OneByteShort), 0);
    seeds.Put("input_fuzz", "jdf-mask", datagen::BuildJdfFile(pad, datagen::JdfFlaw::TwoBitUseMask), 0);
    datagen::InputBlockSpec block;
    block.keyFunction[0x1C] = 6;
    // -1 is the lowest mouse player that input_fuzz accepts.
    block.mousePlayer = -1;
    // Choice 1 sends this to the binding-block reader, which must write an accepted block back
    // byte for byte.
    seeds.Put("input_fuzz", "block", datagen::BuildInputBlock(block), 1);
    seeds.Put("input_fuzz", "block-defaults", datagen::BuildInputBlock({}), 1);
    datagen::PadScriptWriter script;
    // The Joystick line is untimed; the later lines' frames never decrease, and 5 repeats, which
    // input_fuzz's ordering check allows.
    script.Comment("every form")
        .Joystick("Pad #1", "Pad", 0x27, 8, 1)
        .Pad(0, 0x1000, 10, -10)
        .PadOf(1, 3, 0x0001, 0, 0)
        .Key(2, 0x1C, true)
        .Type(3, "Hello, World!")
        .Mouse(4, 3, -3, 120, {1, 0, 0, 0})
        .JoyAxis(5, 0, 5, 40000)
        .JoyButton(5, 0, 1, 1)
        .JoyHat(6, 0, 1, 9000)
        .Focus(7, false)
        .Focus(8, true);
    seeds.Put("input_fuzz", "script", script.Build(), 2);
    seeds.Put("input_fuzz", "demo-script", datagen::DemoPadScript(), 2);
    datagen::PadScriptWriter timed;
    // The GameClock line comes before the timed lines, and input_fuzz requires every timed line of
    // a script to share one clock.
    timed.Joystick("Pad #1", "Pad", 0x27, 8, 1).GameClock().Pad(0, 0x2000, 0, 0).Pad(10, 0, 0, 0).Key(500, 0x01, true);
    seeds.Put("input_fuzz", "game-clock-script", timed.Build(), 2);
}
