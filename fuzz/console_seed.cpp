// console_seed.cpp -- seeds of console_fuzz: typed lines behind choice 0, command files run as
// the command line's file behind 1 and as a READ behind 2.
#include "datagen/console_files.h"
#include "seeds.h"

SEED_ROUTINE(ConsoleSeeds)
{
    seeds.Put("console_fuzz", "typed-two", datagen::BytesOf("bind a-key fire; echo \"a, b # c\" # rest"), 0);
    seeds.Put("console_fuzz", "typed-macro", datagen::BytesOf("define 3 \"set fov 60; @4\"; @3@ x"), 0);
    seeds.Put("console_fuzz", "typed-help", datagen::BytesOf("help keyname; help variable; set turnspeed 5abc"), 0);
    seeds.Put("console_fuzz", "demo-file", datagen::DemoCommandFile().Build(), 1);
    datagen::CommandFileWriter w;
    w.Comment("every form")
        .Define(1, "say 'hi'")
        .Define(0, "@")
        .Line("@1; @0; @7x")
        .LongLine("echo long", 600)
        .CrLf(true)
        .Line("set fov 200; set fov nan; set autoswitch 2; set filter 3")
        .Line("assign joyhat 1 hatup 0 fire; display joyhat 1 0; joyinfo 0; mouseinfo");
    seeds.Put("console_fuzz", "forms-file", w.Build(), 1);
    seeds.Put("console_fuzz", "forms-read", w.Build(), 2);
}
