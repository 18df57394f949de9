// padscript_seed.cpp -- seeds of padscript_fuzz: the sample tree's two pad scripts and a short
// script with comments, blank lines and frames out of order.
#include "datagen/sample.h"
#include "seeds.h"

SEED_ROUTINE(PadScriptSeeds)
{
    using datagen::BytesOf;
    seeds.Put("padscript_fuzz", "title_menu", BytesOf(datagen::SampleMenuPadScript()));
    seeds.Put("padscript_fuzz", "exit", BytesOf(datagen::SampleExitPadScript()));
    seeds.Put("padscript_fuzz", "unsorted", BytesOf("# comment\n10 8000 -80 80\n5 400 0 0\n\n10 0 1 -1\r\n"));
}
