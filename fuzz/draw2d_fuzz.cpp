// draw2d_fuzz.cpp -- fuzz target: any bytes as a HUD slide script (int32 words). The program's
// scripts end in a stop, so the words are followed by stop words. Stepping the slider reads only
// inside the words, does a bounded amount of work a step, and leaves it in one of its states at a
// place that is a number.
#include <cmath>

#include "fuzz_support.h"
#include "render/draw2d.h"

namespace {

constexpr int32_t STEPS = 400;
// Stop words after a script: enough for the longest command's arguments and the stop after it.
constexpr size_t TAIL_WORDS = 6;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const size_t words = in.bytes.size() / 4;
    std::vector<int32_t> script(words + TAIL_WORDS, 0);
    if (words > 0) std::memcpy(script.data(), in.bytes.data(), words * 4);
    if (in.choice & 1) script[words] = 6;   // the stop op rather than an unknown one

    HudSlider slider;
    InitHudSlider(&slider, static_cast<float>(in.choice), -20.0f);
    StartHudSlider(&slider, script.data());
    for (int32_t step = 0; step < STEPS; ++step) {
        StepHudSlider(&slider);
        FuzzCheck(slider.script == nullptr ||
                  (slider.script >= script.data() && slider.script < script.data() + script.size()));
        FuzzCheck(slider.state >= SLIDER_IDLE && slider.state <= SLIDER_FALLING_SIDEWAYS);
        FuzzCheck(slider.onScreen == 0 || slider.onScreen == 1);
        FuzzCheck(!std::isnan(slider.x) && !std::isnan(slider.y));
        if (slider.state == SLIDER_IDLE && (in.choice & 2)) StartHudSlider(&slider, script.data());
    }
    return 0;
}
