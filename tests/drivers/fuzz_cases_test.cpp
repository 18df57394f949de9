// fuzz_cases_test.cpp -- replays the mended finds of the drivers folder's fuzz targets through the
// targets themselves (tests/drivers/cases/<target>/): each must now run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput TexturesFuzzOneInput
#include "fuzz/textures_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

// The finds kept in this folder's cases/<target>/.
std::vector<std::vector<uint8_t>> CasesOf(const char* target)
{
    return FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / target);
}

} // namespace

TEST(FuzzCases, TexturesFindsRunToTheirEnd)
{
    const auto cases = CasesOf("textures_fuzz");
    EXPECT_FALSE(cases.empty());
    for (const auto& bytes : cases)
        EXPECT_EQ(TexturesFuzzOneInput(bytes.data(), bytes.size()), 0);
}
