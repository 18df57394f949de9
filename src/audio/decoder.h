// decoder.h -- the coded-sample decoder: second-order delta codes of 1 to 4 bits with one
// step-table row per block, turned into mono 16-bit PCM.
#pragma once

#include <cstdint>

// Filled by the caller and written back by DecodeSample.
struct SampleDecodeState {
    const uint8_t* source = nullptr;   // coded data: little-endian 32-bit words, any alignment
    int16_t* destination = nullptr;    // decoded samples
    uint16_t s = 0;                    // sample accumulator, carried from block to block
    uint16_t d = 0;                    // delta accumulator, carried from block to block
    uint32_t wordsPerBlock = 1;        // W, at least 1
    uint16_t codeBits = 3;             // 1, 2 or 4; any other value means 3
    uint32_t blockCount = 1;           // at least 1
};

// The code width that a code-bits field selects: 1, 2 or 4, else 3.
int32_t CodeWidthOf(uint32_t codeBits);
// Samples that one block of W words holds at that width (0 for W = 0 or a width outside 1..4).
uint32_t SamplesPerBlock(int32_t width, uint32_t wordsPerBlock);

// Decodes blockCount blocks of W words into blockCount x SamplesPerBlock samples. Afterwards
// source and destination point behind the last word read and sample written, and s and d hold
// their final values. Reads exactly blockCount x W x 4 bytes; allocates nothing.
void DecodeSample(SampleDecodeState* state);

// Test hook: the number of DecodeSample calls since the program started.
uint32_t DecodeSampleCallCount();
