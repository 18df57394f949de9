// fuzz_cases_test.cpp -- replays the kept inputs of the audio folder's speech fuzz target through
// the target itself (tests/audio/cases/speech_fuzz/): each must run to its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput SpeechFuzzOneInput
#include "fuzz/speech_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, SpeechCasesRunToTheirEnd)
{
    const auto cases = FuzzCasesIn(std::filesystem::path(__FILE__).parent_path() / "cases" / "speech_fuzz");
    EXPECT_FALSE(cases.empty());
    for (const auto& bytes : cases) EXPECT_EQ(SpeechFuzzOneInput(bytes.data(), bytes.size()), 0);
}
