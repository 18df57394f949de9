// fuzz_cases_test.cpp -- replays the mended finds of the drivers folder's fuzz targets through the
// targets themselves (tests/drivers/cases/<target>/): each must now run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#define LLVMFuzzerTestOneInput TexturesFuzzOneInput
#include "fuzz/textures_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace {

std::vector<std::vector<uint8_t>> CasesOf(const char* target)
{
    std::vector<std::vector<uint8_t>> cases;
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "cases" / target;
    if (!std::filesystem::is_directory(dir))
        return cases;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        cases.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return cases;
}

} // namespace

TEST(FuzzCases, TexturesFindsRunToTheirEnd)
{
    const auto cases = CasesOf("textures_fuzz");
    EXPECT_FALSE(cases.empty());
    for (const auto& bytes : cases)
        EXPECT_EQ(TexturesFuzzOneInput(bytes.data(), bytes.size()), 0);
}
