// fuzz_cases_test.cpp -- replays the kept inputs of the console's fuzz target through the target
// itself (tests/input/cases/console_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput ConsoleFuzzOneInput
#include "fuzz/console_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, ConsoleCasesRunToTheirEnd)
{
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "console_fuzz");
    EXPECT_FALSE(cases.empty());
    for (const auto& bytes : cases) EXPECT_EQ(ConsoleFuzzOneInput(bytes.data(), bytes.size()), 0);
}
