// wave.h -- PCM wave formats and the strict RIFF WAVE header that sound files and bank entries
// carry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/sound/sound.h"

// A PCM format as sound buffers take it: the platform's 18-byte host record.
using WaveFormat = plat::WaveFormat;

// The only accepted RIFF layout: "RIFF", size, "WAVE", "fmt ", 16, the 16-byte format,
// "data", data size, then the samples.
inline constexpr uint32_t RIFF_HEADER_BYTES = 44;

// PCM, mono or stereo, 8 or 16 bits at rate; 0 when there is no record to fill, else 1.
int32_t MakeWaveFormat(WaveFormat* format, uint32_t rate, int32_t stereo, int32_t sixteenBits);

// Checks the 44 header bytes of the strict layout; 1 with the format and the data size, else 0
// (outputs untouched). The outputs may be null.
int32_t ParseRiffHeaderBytes(std::span<const uint8_t> header, WaveFormat* format,
                             uint32_t* dataSize);

// The samples of an in-memory RIFF entry (entry: its bytes up to the end of what holds it), or
// null when the header does not match or the data runs past the end.
const uint8_t* ParseRiffEntry(std::span<const uint8_t> entry, WaveFormat* format,
                              uint32_t* dataSize);

// The same checks on an open WAVE file from its current position; 1 with the file positioned at
// the samples, 0 on a mismatch or when the data runs past the end of the file.
int32_t ReadRiffHeader(std::FILE* file, WaveFormat* format, uint32_t* dataSize);
