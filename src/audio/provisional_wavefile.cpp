// provisional_wavefile.cpp -- the launcher's wave-file sounds, recorded until the sound device
// set-up lands.
#include "audio/audio.h"

#include <cmath>
#include <mutex>

#include "base/standin.h"
#include "game/gamestate.h"

namespace {

std::mutex s_WaveLock;
std::vector<WaveFileCall> s_WaveCalls;

} // namespace

int32_t PlayWaveFile(const char* path, int32_t keepPlaying, int32_t loop, int32_t volume, int32_t pan)
{
    StandInNote("PlayWaveFile", volume);
    std::lock_guard<std::mutex> hold(s_WaveLock);
    s_WaveCalls.push_back(WaveFileCall{path ? path : "", keepPlaying, loop, volume, pan});
    return 1;
}

int32_t SfxVolumeAttenuation()
{
    // The settings' effects volume byte is the step x 8 + 128 the attenuation is worked from.
    const int32_t v = g_GameState.settings.effectsVolume;
    const int16_t s = static_cast<int16_t>(static_cast<double>(v) / 255.0 * 16000.0);
    return static_cast<int32_t>(std::pow(s / 32000.0, 0.333) * 5000.0 - 5000.0);
}

std::vector<WaveFileCall> WaveFileCalls()
{
    std::lock_guard<std::mutex> hold(s_WaveLock);
    return s_WaveCalls;
}

void WaveFileCallsClear()
{
    std::lock_guard<std::mutex> hold(s_WaveLock);
    s_WaveCalls.clear();
}
