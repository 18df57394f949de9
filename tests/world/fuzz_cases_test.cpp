// fuzz_cases_test.cpp -- replays the mended finds of the world folder's fuzz targets through the
// targets themselves (tests/world/cases/level_fuzz/, move_fuzz/, anim_fuzz/): each must now run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput LevelFuzzOneInput
#include "fuzz/level_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput MoveFuzzOneInput
#include "fuzz/move_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

#define LLVMFuzzerTestOneInput AnimFuzzOneInput
#include "fuzz/anim_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

// The finds kept in this folder's cases/<target>/.
std::vector<std::vector<uint8_t>> CasesOf(const char* target)
{
    return FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / target);
}

} // namespace

TEST(FuzzCases, LevelFindsRunToTheirEnd)
{
    for (const auto& bytes : CasesOf("level_fuzz"))
        EXPECT_EQ(LevelFuzzOneInput(bytes.data(), bytes.size()), 0);
}

TEST(FuzzCases, MoveFindsRunToTheirEnd)
{
    for (const auto& bytes : CasesOf("move_fuzz"))
        EXPECT_EQ(MoveFuzzOneInput(bytes.data(), bytes.size()), 0);
}

TEST(FuzzCases, AnimFindsRunToTheirEnd)
{
    for (const auto& bytes : CasesOf("anim_fuzz"))
        EXPECT_EQ(AnimFuzzOneInput(bytes.data(), bytes.size()), 0);
}
