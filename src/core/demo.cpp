// demo.cpp -- attract demos and the benchmark.
#include "core/demo.h"

int32_t IsDemoPlaying() { return 0; }
