// fuzz_cases_test.cpp -- replays the mended finds of the drivers folder's fuzz targets through the
// targets themselves (tests/drivers/cases/<target>/): each must now run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput TexturesFuzzOneInput
#include "fuzz/textures_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, TexturesFindsRunToTheirEnd)
{
    EXPECT_GT(ReplayFuzzCases(__FILE__, "textures_fuzz", TexturesFuzzOneInput), 0u);
}
