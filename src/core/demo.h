// demo.h -- attract demos and the benchmark.
#pragma once

#include <cstdint>

// Non-zero while a recorded demo plays.
int32_t IsDemoPlaying();
