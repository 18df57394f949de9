// sink.h -- where the software sound device sends its mix: nowhere, a memory record, or a WAV
// file. Internal to src/platform/sound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound/sound.h"

namespace plat {

class SoundSink {
public:
    virtual ~SoundSink() = default;
    // Interleaved 16-bit frames in the current format.
    virtual void Write(const int16_t* samples, uint32_t frames) = 0;
    // The output format from the next frame on.
    virtual void SetFormat(const WaveFormat& format) = 0;
    // The device is being released: nothing is written after this.
    virtual void Finish() = 0;
};

std::unique_ptr<SoundSink> MakeLiveSoundSink(const WaveFormat& format);

std::unique_ptr<SoundSink> MakeSoundSink(SoundSinkKind kind, const std::string& wavPath,
                                         const WaveFormat& format);

} // namespace plat
