// session_words_pads.cpp -- the session words that the emulated controllers read.
#include "multiplayer/multiplayer.h"

int32_t g_NetLevelOver = 0;
int32_t g_NetConnectionBroken = 0;
int32_t g_NetLinearControl = 0;
