// framestate.cpp -- the frame-loop words; the game thread's loop writes them.
#include "base/framestate.h"

float g_FrameTicks = 0.0f;
uint32_t g_FrameMs = 0;
uint32_t g_FrameCounter = 0;
int32_t g_FrameParity = 0;
uint32_t g_SecondFrameCounter = 0;
std::atomic<uint64_t> g_FrameClockMs{0};
