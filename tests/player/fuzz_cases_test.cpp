// fuzz_cases_test.cpp -- replays the kept inputs of the player folder's fuzz target through the
// target itself (tests/player/cases/player_saved_fuzz/, sky_layers_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput PlayerSavedFuzzOneInput
#include "fuzz/player_saved_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput SkyLayersFuzzOneInput
#define CheckLayers SkyLayersFuzzCheckLayers
#include "fuzz/sky_layers_fuzz.cpp"
#undef CheckLayers
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, PlayerSavedCasesRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "player_saved_fuzz", PlayerSavedFuzzOneInput), 0u);
}

TEST(FuzzCases, SkyLayersCasesRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "sky_layers_fuzz", SkyLayersFuzzOneInput), 0u);
}
