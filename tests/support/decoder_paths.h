// decoder_paths.h -- the coded-sample decoder's one-code-at-a-time path, which DecodeSample
// takes on processors without the wide vector permutes: tests run it beside DecodeSample so
// both are checked on any machine.
#pragma once

#include "audio/decoder.h"

void DecodeSampleWordByWord(SampleDecodeState* state);
