// mixer.cpp -- the in-memory mixer devices and the record of their changes.
#include "platform/mixer/mixer.h"

#include <algorithm>
#include <mutex>

namespace plat {

namespace {

// Top of the volume range: MixerSetControl clamps stored volumes to it and MixerLineGain divides
// by it, so a stored 32768 gives a gain of about 0.5.
constexpr uint32_t VOLUME_MAX = 65535;

// Guards both the devices and the log; every public function below takes it for its whole body.
std::mutex g_Lock;
// Starts as one default device: three present lines, two channels each, full volume, unmuted.
std::vector<MixerDeviceSetup> g_Devices(1);
// Grows by one entry for each successful MixerSetControl until it is cleared or the devices are
// replaced.
std::vector<MixerSetCall> g_Log;

// The line's setup, or null when the device or line is missing; the lock is held.
MixerLineSetup* LineOf(int32_t device, MixerLine line)
{
    // The kind is range-checked too, since a MixerLine cast from another integer can fall outside
    // the three known lines.
    const int32_t kind = static_cast<int32_t>(line);
    if (device < 0 || device >= static_cast<int32_t>(g_Devices.size()) || kind < 0 ||
        kind >= MIXER_LINE_KINDS)
        return nullptr;
    MixerLineSetup* setup = &g_Devices[static_cast<size_t>(device)].lines[kind];
    return setup->present ? setup : nullptr;
}

bool HasControl(const MixerLineSetup& line, MixerControl control)
{
    // Any control other than Volume is treated as Mute.
    return control == MixerControl::Volume ? line.hasVolume : line.hasMute;
}

} // namespace

int32_t MixerDeviceCount()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return static_cast<int32_t>(g_Devices.size());
}

bool MixerHasLine(int32_t device, MixerLine line, int32_t* channels)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    const MixerLineSetup* setup = LineOf(device, line);
    if (setup && channels)
        *channels = setup->channels;
    return setup != nullptr;
}

bool MixerControlRange(int32_t device, MixerLine line, MixerControl control, uint32_t* minimum,
                       uint32_t* maximum)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    const MixerLineSetup* setup = LineOf(device, line);
    if (!setup || !HasControl(*setup, control))
        return false;
    if (minimum)
        *minimum = 0;
    if (maximum)
        *maximum = control == MixerControl::Volume ? VOLUME_MAX : 1;
    return true;
}

bool MixerGetControl(int32_t device, MixerLine line, MixerControl control, uint32_t* values,
                     int32_t channels)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    const MixerLineSetup* setup = LineOf(device, line);
    if (!setup || !HasControl(*setup, control) || !values || channels < 1 ||
        channels > MIXER_MAX_CHANNELS)
        return false;
    for (int32_t c = 0; c < channels; ++c) {
        // Mute copies its single value to every channel asked for. For volume, a two-channel line
        // asked for 4 channels gives volume[0], volume[1], volume[0], volume[0]; a one-channel
        // line gives volume[0] for all.
        if (control == MixerControl::Mute)
            values[c] = setup->mute;
        else
            values[c] = setup->volume[c < 2 && c < setup->channels ? c : 0];
    }
    return true;
}

bool MixerSetControl(int32_t device, MixerLine line, MixerControl control, const uint32_t* values,
                     int32_t channels)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    MixerLineSetup* setup = LineOf(device, line);
    if (!setup || !HasControl(*setup, control) || !values || channels < 1 ||
        channels > MIXER_MAX_CHANNELS)
        return false;
    if (control == MixerControl::Mute) {
        setup->mute = values[0] != 0 ? 1 : 0;
    } else {
        // Only two levels are stored. With channels 1 both come from values[0]; with 4 they come
        // from values[0] and values[1]. A value of 70000 is stored as 65535, and any nonzero mute
        // is stored as 1.
        for (int32_t c = 0; c < 2; ++c)
            setup->volume[c] = std::min(values[channels == 1 ? 0 : std::min(c, channels - 1)],
                                        VOLUME_MAX);
    }
    // The log holds what was stored after clamping, not what was passed; a mute call records its
    // single value in both slots.
    MixerSetCall call{device, line, control, {}};
    call.values[0] = control == MixerControl::Mute ? setup->mute : setup->volume[0];
    call.values[1] = control == MixerControl::Mute ? setup->mute : setup->volume[1];
    g_Log.push_back(call);
    return true;
}

float MixerLineGain(MixerLine line)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    // Devices are searched in order. A line without a volume control is skipped even when muted,
    // and a mute counts only when the line has a mute control.
    for (size_t d = 0; d < g_Devices.size(); ++d) {
        const MixerLineSetup* setup = LineOf(static_cast<int32_t>(d), line);
        if (!setup || !setup->hasVolume)
            continue;
        if (setup->hasMute && setup->mute != 0)
            return 0.0f;
        return static_cast<float>(setup->volume[0]) / static_cast<float>(VOLUME_MAX);
    }
    return 0.0f;
}

void MixerSetDevices(const std::vector<MixerDeviceSetup>& devices)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    // Indices valid before may now be out of range, in which case LineOf answers null and the
    // calls fail.
    g_Devices = devices;
    g_Log.clear();
}

void MixerResetDevices()
{
    MixerSetDevices(std::vector<MixerDeviceSetup>(1));
}

std::vector<MixerSetCall> MixerSetLog()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    // A copy taken under the lock, so the caller can read it while other threads keep setting.
    return g_Log;
}

void MixerSetLogClear()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Log.clear();
}

} // namespace plat
