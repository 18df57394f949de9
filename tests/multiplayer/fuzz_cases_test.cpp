// fuzz_cases_test.cpp -- replays the mended finds of the multiplayer folder's fuzz target through
// the target itself (tests/multiplayer/cases/levelset_fuzz/): each must now run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput LevelSetFuzzOneInput
#include "fuzz/levelset_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, LevelSetFindsRunToTheirEnd)
{
    ReplayFuzzCases(__FILE__, "levelset_fuzz", LevelSetFuzzOneInput);
    const uint8_t empty[1] = {0};
    EXPECT_EQ(LevelSetFuzzOneInput(empty, 0), 0) << "an empty file is refused";
}
