// fuzz_cases_test.cpp -- replays the mended finds of the data folder's fuzz targets through the
// targets themselves (tests/data/cases/<target>/): each must now run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput TablesFuzzOneInput
#include "fuzz/tables_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, TablesFindsRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "tables_fuzz", TablesFuzzOneInput), 0u);
}
