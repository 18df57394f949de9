// keymap_cases_test.cpp -- replays the key-map fuzz target's kept finds
// (tests/launcher/keymap_cases/) through the target itself: each must run to its end.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput KeyMapFuzzOneInput
#include "fuzz/keymap_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(KeyMapFuzzCases, KeptFindsRunToTheirEnd)
{
    const std::filesystem::path dir = TestSourceFolder(std::filesystem::path(__FILE__).parent_path() / "keymap_cases");
    EXPECT_GT(ReplayFuzzCases(dir, KeyMapFuzzOneInput), 0u);
}
