// mixer.h -- the host's mixer as the game sees it: devices with an auxiliary, a CD-audio and a
// wave-output line, each with a volume and a mute control for its channels. On this host the
// devices exist only in memory (one device with all three lines, 2 channels each, unless a test
// sets others), and every change is recorded.
#pragma once

#include <cstdint>
#include <vector>

namespace plat {

enum class MixerLine : int32_t { Auxiliary = 0, CompactDisc = 1, WaveOut = 2 };
inline constexpr int32_t MIXER_LINE_KINDS = 3;
enum class MixerControl : int32_t { Volume = 0, Mute = 1 };
inline constexpr int32_t MIXER_MAX_CHANNELS = 4;   // a control is set for up to 4 channels

int32_t MixerDeviceCount();
// True when the device has the line; its channel count.
bool MixerHasLine(int32_t device, MixerLine line, int32_t* channels);
// True when the line has the control; its range (volume 0..65535, mute 0..1).
bool MixerControlRange(int32_t device, MixerLine line, MixerControl control, uint32_t* minimum,
                       uint32_t* maximum);
// The control's values for `channels` channels (1..4; channels past the line's own repeat its
// first); false when the device, line or control is missing.
bool MixerGetControl(int32_t device, MixerLine line, MixerControl control, uint32_t* values,
                     int32_t channels);
// Sets the control for `channels` channels (values clamped to the range); 1 channel sets them all.
bool MixerSetControl(int32_t device, MixerLine line, MixerControl control, const uint32_t* values,
                     int32_t channels);

// What the line passes through: the first device with the line and a volume control gives its
// first channel's level over the maximum, 0 when that line is muted; 0 without such a line.
float MixerLineGain(MixerLine line);

// ---- Test hooks -------------------------------------------------------------------------
struct MixerLineSetup {
    bool present = true;
    bool hasVolume = true;
    bool hasMute = true;
    int32_t channels = 2;
    uint32_t volume[2] = {65535, 65535};
    uint32_t mute = 0;
};
struct MixerDeviceSetup {
    MixerLineSetup lines[MIXER_LINE_KINDS];
};
// Replaces every device (an empty list: no mixer at all); the call log is cleared.
void MixerSetDevices(const std::vector<MixerDeviceSetup>& devices);
// Back to one device with all three lines at full volume, unmuted.
void MixerResetDevices();

struct MixerSetCall {
    int32_t device;
    MixerLine line;
    MixerControl control;
    uint32_t values[2];   // channels 0 and 1 after the call
};
std::vector<MixerSetCall> MixerSetLog();
void MixerSetLogClear();

} // namespace plat
