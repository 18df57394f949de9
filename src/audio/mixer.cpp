// mixer.cpp -- mixer levels: the user's levels saved and unmuted at start-up and put back at
// shut-down, and CD music's level from the music volume.
#include <atomic>
#include <cmath>
#include <vector>

#include "audio/audio.h"
#include "platform/mixer/mixer.h"

std::atomic<int32_t> g_MusicUnderwater{0};

namespace {

constexpr plat::MixerLine LINES[] = {plat::MixerLine::Auxiliary, plat::MixerLine::CompactDisc,
                                     plat::MixerLine::WaveOut};
constexpr double WAVE_OUT_LEVEL = 0.95;

struct SavedLine {
    bool volumeSaved = false;
    bool muteSaved = false;
    int32_t channels = 1;
    uint32_t volume[plat::MIXER_MAX_CHANNELS] = {};
    uint32_t mute = 0;
};

// One set per device, so each device gets its own levels back.
std::vector<std::vector<SavedLine>> s_Saved;
int32_t s_LastMusicVolume = -1;
// Read by the CD's game music on the game thread; the sound timer's update may write it.
std::atomic<int32_t> s_MusicOff{0};

// A control is set for up to 4 channels: the line's count when it is at most 4, else 1.
int32_t ControlChannels(int32_t lineChannels)
{
    return lineChannels >= 1 && lineChannels <= plat::MIXER_MAX_CHANNELS ? lineChannels : 1;
}

// Sets the line's volume on every channel to the fraction of its maximum.
void SetVolumeFraction(int32_t device, plat::MixerLine line, double fraction)
{
    int32_t lineChannels = 0;
    uint32_t maximum = 0;
    if (!plat::MixerHasLine(device, line, &lineChannels) ||
        !plat::MixerControlRange(device, line, plat::MixerControl::Volume, nullptr, &maximum))
        return;
    const int32_t channels = ControlChannels(lineChannels);
    uint32_t values[plat::MIXER_MAX_CHANNELS];
    for (int32_t c = 0; c < channels; ++c)
        values[c] = static_cast<uint32_t>(fraction * maximum);
    plat::MixerSetControl(device, line, plat::MixerControl::Volume, values, channels);
}

} // namespace

void MixerPrepare()
{
    const int32_t devices = plat::MixerDeviceCount();
    s_Saved.assign(static_cast<size_t>(devices > 0 ? devices : 0),
                   std::vector<SavedLine>(std::size(LINES)));
    for (int32_t d = 0; d < devices; ++d) {
        for (size_t l = 0; l < std::size(LINES); ++l) {
            int32_t lineChannels = 0;
            if (!plat::MixerHasLine(d, LINES[l], &lineChannels))
                continue;
            SavedLine& saved = s_Saved[static_cast<size_t>(d)][l];
            saved.channels = ControlChannels(lineChannels);
            saved.volumeSaved = plat::MixerGetControl(d, LINES[l], plat::MixerControl::Volume,
                                                      saved.volume, saved.channels);
            saved.muteSaved =
                plat::MixerGetControl(d, LINES[l], plat::MixerControl::Mute, &saved.mute, 1);
        }
        SetVolumeFraction(d, plat::MixerLine::WaveOut, WAVE_OUT_LEVEL);
        for (plat::MixerLine line : LINES) {
            const uint32_t unmuted = 0;
            plat::MixerSetControl(d, line, plat::MixerControl::Mute, &unmuted, 1);
        }
    }
}

void MixerRestore()
{
    for (size_t d = 0; d < s_Saved.size(); ++d) {
        for (size_t l = 0; l < std::size(LINES); ++l) {
            const SavedLine& saved = s_Saved[d][l];
            const int32_t device = static_cast<int32_t>(d);
            if (saved.volumeSaved)
                plat::MixerSetControl(device, LINES[l], plat::MixerControl::Volume, saved.volume,
                                      saved.channels);
            if (saved.muteSaved)
                plat::MixerSetControl(device, LINES[l], plat::MixerControl::Mute, &saved.mute, 1);
        }
    }
}

void SetMusicVolume(int32_t volume)
{
    if (g_MusicUnderwater.load() != 0 && CdIsGameMode() != 0)
        volume /= 2;
    if (volume == s_LastMusicVolume)
        return;
    s_LastMusicVolume = volume;
    s_MusicOff.store(volume == 0 ? 1 : 0);
    MixerSetMusicLevel(static_cast<float>(volume) / 255.0f);
}

void MixerSetMusicLevel(float level)
{
    const int32_t devices = plat::MixerDeviceCount();
    for (int32_t d = 0; d < devices; ++d) {
        SetVolumeFraction(d, plat::MixerLine::Auxiliary, level);
        SetVolumeFraction(d, plat::MixerLine::CompactDisc, level);
    }
}

int32_t MusicVolumeOff() { return s_MusicOff.load(); }

float CdMusicGain() { return plat::MixerLineGain(plat::MixerLine::CompactDisc); }

void MixerLevelsReset()
{
    s_Saved.clear();
    s_LastMusicVolume = -1;
    s_MusicOff.store(0);
}
