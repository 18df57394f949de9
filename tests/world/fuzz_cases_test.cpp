// fuzz_cases_test.cpp -- replays the mended finds of the world folder's fuzz targets through the
// targets themselves (tests/world/cases/level_fuzz/, move_fuzz/, collide_fuzz/, actordraw_fuzz/,
// anim_fuzz/, cinema_fuzz/): each must now run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

// Each fuzz target defines LLVMFuzzerTestOneInput, so renaming it by macro around each include
// gives every target its own entry point in this one file; the #undef keeps the next include from
// taking the same name.
#define LLVMFuzzerTestOneInput LevelFuzzOneInput
#include "fuzz/level_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput MoveFuzzOneInput
#include "fuzz/move_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput CollideFuzzOneInput
#include "fuzz/collide_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput AnimFuzzOneInput
#include "fuzz/anim_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput CinemaFuzzOneInput
#include "fuzz/cinema_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput ActorDrawFuzzOneInput
#include "fuzz/actordraw_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, LevelFindsRunToTheirEnd)
{
    // The source path and the folder name let ReplayFuzzCases find this target's finds, and each
    // is fed to the renamed entry point; the test passes only if every find runs to its end.
    ReplayFuzzCases(__FILE__, "level_fuzz", LevelFuzzOneInput);
}

TEST(FuzzCases, MoveFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "move_fuzz", MoveFuzzOneInput);
}

TEST(FuzzCases, CollideFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "collide_fuzz", CollideFuzzOneInput);
}

TEST(FuzzCases, ActorDrawFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "actordraw_fuzz", ActorDrawFuzzOneInput);
}

TEST(FuzzCases, AnimFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "anim_fuzz", AnimFuzzOneInput);
}

TEST(FuzzCases, CinemaFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "cinema_fuzz", CinemaFuzzOneInput);
}
