// fuzz_cases_test.cpp -- replays the kept inputs of the attract demos' fuzz target through the
// target itself (tests/pads/cases/demo_fuzz/): each runs to its end, twice over in turn, since
// every input starts from the same state; the settings file the demo start reads and writes is
// the target's own and is given back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

// What an input leaves in the target's folder never reaches the next: a settings file found there
// (one a long run grew, say) is gone before the next input reads the settings.
TEST(FuzzCases, TheDemoTargetStartsEachInputWithoutTheFilesOfTheLastOne)
{
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "demo_fuzz");
    ASSERT_FALSE(cases.empty());
    const std::filesystem::path left = std::filesystem::path(FuzzOwnFolder()) / "ulmar2.ini";
    std::ofstream(left) << "[Audio]\nMusicVolume=7\n[Left Behind]\n" << std::string(4096, 'x') << "\n";
    EXPECT_EQ(DemoFuzzOneInput(cases[0].data(), cases[0].size()), 0);
    std::ifstream in(left);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("Left Behind"), std::string::npos) << text.substr(0, 200);
    EXPECT_EQ(text.find("MusicVolume=7"), std::string::npos);
}
