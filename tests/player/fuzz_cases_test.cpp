// fuzz_cases_test.cpp -- replays the kept inputs of the player folder's fuzz target through the
// target itself (tests/player/cases/player_saved_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput PlayerSavedFuzzOneInput
#include "fuzz/player_saved_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, PlayerSavedCasesRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "player_saved_fuzz", PlayerSavedFuzzOneInput), 0u);
}
