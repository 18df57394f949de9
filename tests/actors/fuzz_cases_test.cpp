// fuzz_cases_test.cpp -- replays the mended finds of attributes_fuzz (tests/actors/
// attributes_cases/) and particle_effects_fuzz (tests/actors/particle_cases/) through the targets
// themselves: each must now run to its end.
#include <gtest/gtest.h>

#include "support/fuzz_cases.h"

#define LLVMFuzzerTestOneInput AttributesFuzzOneInput
#include "fuzz/attributes_fuzz.cpp"
#undef LLVMFuzzerTestOneInput
#define LLVMFuzzerTestOneInput ParticleEffectsFuzzOneInput
#include "fuzz/particle_effects_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

TEST(FuzzCases, AttributesFindsRunToTheirEnd)
{
    ReplayFuzzCases(std::filesystem::path(__FILE__).parent_path() / "attributes_cases", AttributesFuzzOneInput);
}

TEST(FuzzCases, ParticleEffectsFindsRunToTheirEnd)
{
    ReplayFuzzCases(std::filesystem::path(__FILE__).parent_path() / "particle_cases", ParticleEffectsFuzzOneInput);
}
