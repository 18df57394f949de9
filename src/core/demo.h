// demo.h -- attract demos and the benchmark.
#pragma once

#include <cstdint>

// Non-zero while a recorded demo plays.
int32_t IsDemoPlaying();

// Marks a demo as playing (non-zero) or not, for tests of code that behaves differently in demos.
void SetDemoPlayingForTest(int32_t playing);
