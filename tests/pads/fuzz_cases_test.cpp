// fuzz_cases_test.cpp -- replays the kept inputs of the attract demos' fuzz target through the
// target itself (tests/pads/cases/demo_fuzz/): each runs to its end, twice over in turn, since
// every input starts from the same state; the settings file the demo start reads and writes is
// the target's own and is given back.
#include <gtest/gtest.h>

#include <string>

#include "base/settingsfile.h"
#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput DemoFuzzOneInput
#include "fuzz/demo_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, DemoCasesRunToTheirEndFromTheSameStateEachTime)
{
    const std::string settings = SettingsFilePath();
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "demo_fuzz");
    ASSERT_FALSE(cases.empty());
    for (int32_t round = 0; round < 2; ++round) {
        for (const auto& bytes : cases) EXPECT_EQ(DemoFuzzOneInput(bytes.data(), bytes.size()), 0);
    }
    EXPECT_EQ(SettingsFilePath(), settings) << "the target gives the settings file back";
}
