// provisional_gameloop.cpp -- input start-up, the controller clear, the ESC report and the shadow
// switch, standing in until the input devices and the console variables land.
#include "input/input.h"

#include <atomic>

#include "base/standin.h"

int32_t g_ProjectedShadowsOn = 1;
float g_MaxPan = 600.0f;

namespace {
std::atomic<int32_t> s_EscReported{0};
}

int32_t InitInput(plat::Window* /*window*/, void* /*instance*/)
{
    StandInNote("InitInput", 0);
    return 1;
}

void ShutdownInput() { StandInNote("ShutdownInput", 0); }

void ClearAllControllers() { StandInNote("ClearAllControllers", 0); }

int32_t InputEscReported() { return s_EscReported.load(); }

void InputSetEscReport(int32_t reported) { s_EscReported.store(reported); }
