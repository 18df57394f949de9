// demo.cpp -- attract demos and the benchmark.
#include "core/demo.h"

namespace {
int32_t g_DemoPlayingForTest = 0;
}

int32_t IsDemoPlaying() { return g_DemoPlayingForTest; }

void SetDemoPlayingForTest(int32_t playing) { g_DemoPlayingForTest = playing; }
