// fuzz_cases_test.cpp -- replays the kept inputs of the save-block fuzz target through the target
// itself (tests/menus/cases/save_block_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput SaveBlockFuzzOneInput
#include "fuzz/save_block_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, SaveBlockCasesRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "save_block_fuzz", SaveBlockFuzzOneInput), 0u);
}
