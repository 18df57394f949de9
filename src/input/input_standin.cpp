// input_standin.cpp -- the input poll and tick counter that stand in until the input subsystem
// lands: the poll copies scripted states instead of reading devices.
#include "input/input.h"

#include <cstring>

#include "platform/kernel/kernel.h"

ControllerState g_ControllerStates[CONTROLLER_STATES];

namespace {

const ControllerState* s_Script = nullptr;
int32_t s_ScriptPolls = 0;
int32_t s_ScriptNext = 0;

uint64_t s_LastTicksMs = 0;
bool s_TicksStarted = false;

constexpr uint64_t INPUT_TICK_MS = 17;

} // namespace

void InputScriptPolls(const ControllerState* states, int32_t polls)
{
    s_Script = states;
    s_ScriptPolls = states != nullptr && polls > 0 ? polls : 0;
    s_ScriptNext = 0;
}

void PollInput()
{
    std::memset(g_ControllerStates, 0, sizeof(ControllerState) * 4);
    if (s_ScriptNext < s_ScriptPolls) {
        std::memcpy(g_ControllerStates, s_Script + 4 * s_ScriptNext, sizeof(ControllerState) * 4);
        s_ScriptNext += 1;
    }
}

uint32_t InputTicks()
{
    const uint64_t now = plat::TickMs();
    if (!s_TicksStarted) {
        s_TicksStarted = true;
        s_LastTicksMs = now;
        return 0;
    }
    const uint64_t elapsed = now - s_LastTicksMs;
    // The remainder stays for the next call: the start moves on by whole ticks only.
    s_LastTicksMs = now - elapsed % INPUT_TICK_MS;
    return static_cast<uint32_t>(elapsed / INPUT_TICK_MS);
}

void InputTicksReset()
{
    s_TicksStarted = false;
    s_LastTicksMs = 0;
}
