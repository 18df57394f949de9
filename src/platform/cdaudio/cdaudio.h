// cdaudio.h -- the host's CD-audio device as the game expects it: CD-ROM drives, a device opened
// on a drive with a window to notify, status items, play from a position to another or to the end,
// stop, and error codes with their texts. On this host the one drive "D:" holds a disc that exists
// only in memory (20 tracks unless a test sets others; track t lasts 2:00 + 10 s x t), and a
// playing range renders each track's own tune into the sound device it is given, at the mixer's
// CD-audio level, on the sound devices' clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct Window;
struct SoundDevice;

// Device type, time format, modes and status items as the game names them.
inline constexpr uint32_t CD_DEVICE_TYPE_AUDIO = 516;
inline constexpr uint32_t CD_TIME_FORMAT_TMSF = 10;   // track, minutes, seconds, frames
inline constexpr uint32_t CD_MODE_STOPPED = 525;
inline constexpr uint32_t CD_MODE_PLAYING = 526;
inline constexpr uint32_t CD_MODE_PAUSED = 529;
inline constexpr uint32_t CD_STATUS_LENGTH = 1;         // of a track: minutes | seconds << 8
inline constexpr uint32_t CD_STATUS_TRACK_COUNT = 3;
inline constexpr uint32_t CD_STATUS_MODE = 4;
inline constexpr uint32_t CD_STATUS_CURRENT_TRACK = 8;
// The first parameter of the notification posted (MM_MCINOTIFY) when a range plays to its end.
inline constexpr uintptr_t CD_NOTIFY_SUCCESSFUL = 1;

// Results: 0 or one of these codes.
inline constexpr int32_t CD_OK = 0;
inline constexpr int32_t CD_ERR_INVALID_DEVICE_ID = 1;
inline constexpr int32_t CD_ERR_HARDWARE = 2;
inline constexpr int32_t CD_ERR_INVALID_DEVICE_NAME = 3;
inline constexpr int32_t CD_ERR_BAD_TIME_FORMAT = 4;
inline constexpr int32_t CD_ERR_OUTSIDE_RANGE = 5;
inline constexpr int32_t CD_ERR_UNSUPPORTED_ITEM = 6;

// The letters of the logical drives that are CD-ROM drives, in drive order ("D" here).
std::string CdRomDrives();
// Opens "X:" as a CD-audio device (shareable) that posts its notifications to the window; the
// device id in *id. The time format starts as milliseconds; only tracks are accepted.
int32_t CdDeviceOpen(const char* driveName, bool shareable, Window* notify, uint32_t* id);
int32_t CdDeviceClose(uint32_t id);
int32_t CdDeviceSetTimeFormat(uint32_t id, uint32_t format);
// The item's value; `track` names the track for CD_STATUS_LENGTH.
int32_t CdDeviceStatus(uint32_t id, uint32_t item, uint32_t track, uint32_t* value);
// Plays from the start of track `from` to the start of track `to`, or to the end of the disc when
// hasTo is false (or `to` is past the last track). With notify, the end of the range posts
// MM_MCINOTIFY (CD_NOTIFY_SUCCESSFUL, the device id) to the device's window, once.
int32_t CdDevicePlay(uint32_t id, uint32_t from, bool hasTo, uint32_t to, bool notify);
// Stops the play; the mode turns stopped (no notification).
int32_t CdDeviceStop(uint32_t id);
// The text of an error code (at most size - 1 characters, always terminated); false for an
// unknown code, which gets a text of its own all the same.
bool CdDeviceErrorText(int32_t code, char* text, size_t size);

// Where playing ranges sound: the sound device (null: nowhere). The device is released only after
// it was detached.
void CdAttachSound(SoundDevice* device);

// ---- Test hooks -------------------------------------------------------------------------
struct CdDiscSetup {
    bool drivePresent = true;
    int32_t tracks = 20;
    bool failOpen = false;
};
// Replaces the drive and disc (closing the open device, clearing the faults); the default with {}.
void CdSetDisc(const CdDiscSetup& setup);
struct CdFaults {
    int32_t failPlays = 0;     // the next n plays answer CD_ERR_HARDWARE
    uint32_t modeAnswer = 0;   // non-zero: the answer to every mode query
};
void CdSetFaults(const CdFaults& faults);
// The length of track t (1..tracks) in milliseconds.
uint32_t CdTrackLengthMs(int32_t track);
// The notifications posted since the disc was set.
int32_t CdNotificationsPosted();

} // namespace plat
