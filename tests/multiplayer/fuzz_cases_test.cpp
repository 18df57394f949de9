// fuzz_cases_test.cpp -- replays the mended finds of the multiplayer folder's fuzz target through
// the target itself (tests/multiplayer/cases/levelset_fuzz/): each must now run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput LevelSetFuzzOneInput
#include "fuzz/levelset_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, LevelSetFindsRunToTheirEnd)
{
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "levelset_fuzz");
    for (const auto& bytes : cases)
        EXPECT_EQ(LevelSetFuzzOneInput(bytes.data(), bytes.size()), 0);
    const uint8_t empty[1] = {0};
    EXPECT_EQ(LevelSetFuzzOneInput(empty, 0), 0) << "an empty file is refused";
}
