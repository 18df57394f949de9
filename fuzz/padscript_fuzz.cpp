// padscript_fuzz.cpp -- fuzz target: any text goes to ParsePadScript (the choice byte is not
// used); an accepted script gives four states per poll, at most PAD_SCRIPT_MAX_POLLS polls, pad 0
// only and sticks within -80..80, and a refused one gives none.
#include <vector>

#include "fuzz_support.h"
#include "input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    std::vector<ControllerState> states(4);
    const int32_t bad =
        ParsePadScript(reinterpret_cast<const char*>(in.bytes.data()), in.bytes.size(), &states);
    FuzzCheck(bad >= 0);
    FuzzCheck(states.size() % 4 == 0);
    FuzzCheck(states.size() <= size_t{PAD_SCRIPT_MAX_POLLS} * 4);
    FuzzCheck(bad == 0 || states.empty());
    for (size_t i = 0; i < states.size(); ++i) {
        const ControllerState& s = states[i];
        FuzzCheck(s.stickX >= -80 && s.stickX <= 80 && s.stickY >= -80 && s.stickY <= 80);
        FuzzCheck(i % 4 == 0 || s.buttons == 0);
    }
    return 0;
}
