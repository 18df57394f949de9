// fuzz_cases_test.cpp -- replays the kept inputs of the player folder's fuzz target through the
// target itself (tests/player/cases/player_saved_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput PlayerSavedFuzzOneInput
#include "fuzz/player_saved_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, PlayerSavedCasesRunToTheirEnd)
{
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "player_saved_fuzz");
    EXPECT_FALSE(cases.empty());
    for (const auto& bytes : cases) EXPECT_EQ(PlayerSavedFuzzOneInput(bytes.data(), bytes.size()), 0);
}
