// cdaudio.cpp -- the in-memory CD drive and disc, and the tunes its tracks render into the mix.
#include "platform/cdaudio/cdaudio.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <numbers>

#include "platform/mixer/mixer.h"
#include "platform/sound/sound.h"
#include "platform/ui/window.h"

namespace plat {

namespace {

// The only drive name CdDeviceOpen accepts (as "D:" or "d:") and the one letter CdRomDrives lists
// while the disc setup has a drive.
constexpr char DRIVE_LETTER = 'D';
// CdTrackLengthMs gives track t a length of TRACK_BASE_MS + TRACK_STEP_MS × t, so track 3 lasts
// 150000 ms.
constexpr uint32_t TRACK_BASE_MS = 120000;   // 2:00
constexpr uint32_t TRACK_STEP_MS = 10000;    // + 10 s a track
// At 44100 Hz a note spans 44100 × 200 / 1000 = 8820 frames.
constexpr uint32_t NOTE_MS = 200;
constexpr double TUNE_AMPLITUDE = 6000.0;

// Guards every piece of state below except g_Sound, which is atomic because CdAttachSound
// exchanges it before taking the lock.
std::mutex g_Lock;
CdDiscSetup g_Disc;
CdFaults g_Faults;
std::atomic<SoundDevice*> g_Sound{nullptr};
int32_t g_Notifications = 0;

struct OpenDevice {
    bool open = false;
    uint32_t id = 0;
    Window* window = nullptr;
    uint32_t timeFormat = 0;
};
OpenDevice g_Device;
// Each open takes a new id, so an id from a closed or taken-over device no longer passes ValidId.
uint32_t g_NextId = 1;

// The range that plays: tracks [from, end) with end = tracks + 1 for the end of the disc.
struct PlayState {
    bool playing = false;
    uint32_t from = 0;
    uint32_t end = 0;
    bool notify = false;
    uint64_t startMs = 0;
    uint64_t rangeMs = 0;
    uint32_t lastTrack = 1;       // the track where the last play stopped
    uint64_t rendered = 0;        // frames of the range rendered, at renderRate
    uint32_t renderRate = 0;
};
PlayState g_Play;

// Sums the tracks [from, end). For from 2 and end 4 that is 140000 + 150000 = 290000 ms.
uint64_t RangeMs(uint32_t from, uint32_t end)
{
    uint64_t ms = 0;
    for (uint32_t t = from; t < end; ++t)
        ms += CdTrackLengthMs(static_cast<int32_t>(t));
    return ms;
}

// The track at `ms` into the range, and the offset into that track; the lock is held.
uint32_t TrackAt(uint64_t ms, uint64_t* offsetMs)
{
    // The loop stops at the range's last track, so any time past the range counts toward that
    // track. For from 1, end 3 and ms 140000: track 1 (130000) is passed, leaving 10000 ms into
    // track 2.
    uint32_t t = g_Play.from;
    while (t + 1 < g_Play.end && ms >= CdTrackLengthMs(static_cast<int32_t>(t))) {
        ms -= CdTrackLengthMs(static_cast<int32_t>(t));
        ++t;
    }
    if (offsetMs)
        *offsetMs = ms;
    return t;
}

// The range reached its end: stopped, and its window told once; the lock is held.
void FinishRange()
{
    g_Play.playing = false;
    // The last track of the range, or `from` when end does not lie past it.
    g_Play.lastTrack = g_Play.end > g_Play.from ? g_Play.end - 1 : g_Play.from;
    if (g_Play.notify && g_Device.open && g_Device.window) {
        // Cleared before posting, so a play posts at most one notification.
        g_Play.notify = false;
        ++g_Notifications;
        PostMessage(g_Device.window, MM_MCINOTIFY, CD_NOTIFY_SUCCESSFUL,
                    static_cast<intptr_t>(g_Device.id));
    }
}

// Ends the range when the clock passed it; the lock is held.
void Advance()
{
    // Measures the range on the sound clock. Status, stop and attach call it, so a range ends and
    // notifies even when no sound device renders it.
    if (g_Play.playing && SoundClockNow() - g_Play.startMs >= g_Play.rangeMs)
        FinishRange();
}

bool ValidId(uint32_t id) { return g_Device.open && id == g_Device.id; }

// Track t's tune: notes of 200 ms on a five-step scale, each fading to 40 %.
double TuneSample(uint32_t track, uint64_t frame, uint32_t rate)
{
    // For track 2 at 44100 Hz: base 392 Hz, note 0 uses step (0 × 3 + 2) % 5 = 2, giving 490 Hz.
    // Notes 8 to 15 of every 16 sound an octave up.
    static constexpr double STEPS[5] = {1.0, 9.0 / 8.0, 5.0 / 4.0, 3.0 / 2.0, 5.0 / 3.0};
    const uint64_t noteFrames = static_cast<uint64_t>(rate) * NOTE_MS / 1000;
    const uint64_t note = frame / noteFrames;
    const uint64_t n = frame % noteFrames;
    const double base = 196.0 * (1.0 + static_cast<double>(track % 3) * 0.5);
    const double octave = (note / 8) % 2 == 1 ? 2.0 : 1.0;
    const double freq = base * STEPS[(note * (track % 4 + 1) + track) % 5] * octave;
    // Falls linearly from 1.0 at the note's first frame toward 0.4 at its last.
    const double fade = 1.0 - 0.6 * static_cast<double>(n) / static_cast<double>(noteFrames);
    return TUNE_AMPLITUDE * fade *
           std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(n) / static_cast<double>(rate));
}

// The sound device's source: the playing range's tunes at the CD-audio line's level.
void RenderRange(void*, int32_t* acc, uint32_t frames, uint32_t channels, uint32_t rate)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!g_Play.playing || rate == 0)
        return;
    // Rescales the frames already rendered so that the position in time holds. For example, 44100
    // frames at 44100 Hz become 48000 at 48000 Hz.
    if (g_Play.renderRate != rate) {
        if (g_Play.renderRate != 0)
            g_Play.rendered = g_Play.rendered * rate / g_Play.renderRate;
        g_Play.renderRate = rate;
    }
    const double gain = MixerLineGain(MixerLine::CompactDisc);
    for (uint32_t i = 0; i < frames; ++i) {
        // Here the frames rendered, not the clock, decide where the range is and when it ends.
        const uint64_t ms = g_Play.rendered * 1000 / rate;
        if (ms >= g_Play.rangeMs) {
            FinishRange();
            return;
        }
        uint64_t offsetMs = 0;
        const uint32_t track = TrackAt(ms, &offsetMs);
        // The frame inside its track: the range's frame less the frames of the tracks before.
        const uint64_t trackStart = (ms - offsetMs) * rate / 1000;
        const uint64_t frame = g_Play.rendered - trackStart;
        const int32_t value = static_cast<int32_t>(std::lround(TuneSample(track, frame, rate) * gain));
        for (uint32_t c = 0; c < channels; ++c)
            acc[static_cast<size_t>(i) * channels + c] += value;
        ++g_Play.rendered;
    }
}

// Brings the mix up to the clock before the range changes, outside the lock (the mix takes it).
void MixBeforeChange()
{
    // Every call that changes the range runs this before taking g_Lock. The frames up to now then
    // render with the state they were played under.
    SoundMixToClock(g_Sound.load());
}

} // namespace

std::string CdRomDrives()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Disc.drivePresent ? std::string(1, DRIVE_LETTER) : std::string();
}

int32_t CdDeviceOpen(const char* driveName, bool /*shareable*/, Window* notify, uint32_t* id)
{
    if (!driveName || !id)
        return CD_ERR_INVALID_DEVICE_NAME;
    MixBeforeChange();
    std::lock_guard<std::mutex> hold(g_Lock);
    // Only the drive letter, a colon and the terminator: "D:" matches, "D:\" does not.
    const bool named = std::toupper(static_cast<unsigned char>(driveName[0])) == DRIVE_LETTER &&
                       driveName[1] == ':' && driveName[2] == '\0';
    if (!g_Disc.drivePresent || !named)
        return CD_ERR_INVALID_DEVICE_NAME;
    if (g_Disc.failOpen)
        return CD_ERR_HARDWARE;
    // One device on the one drive: a second open takes it over.
    g_Play.playing = false;
    // The time format starts at 0, so CdDevicePlay refuses the device until CdDeviceSetTimeFormat
    // sets tracks.
    g_Device = OpenDevice{true, g_NextId++, notify, 0};
    *id = g_Device.id;
    return CD_OK;
}

int32_t CdDeviceClose(uint32_t id)
{
    MixBeforeChange();
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!ValidId(id))
        return CD_ERR_INVALID_DEVICE_ID;
    g_Play.playing = false;
    g_Device = OpenDevice{};
    return CD_OK;
}

int32_t CdDeviceSetTimeFormat(uint32_t id, uint32_t format)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!ValidId(id))
        return CD_ERR_INVALID_DEVICE_ID;
    if (format != CD_TIME_FORMAT_TMSF)
        return CD_ERR_BAD_TIME_FORMAT;
    g_Device.timeFormat = format;
    return CD_OK;
}

int32_t CdDeviceStatus(uint32_t id, uint32_t item, uint32_t track, uint32_t* value)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!ValidId(id))
        return CD_ERR_INVALID_DEVICE_ID;
    if (!value)
        return CD_ERR_UNSUPPORTED_ITEM;
    // Ends an elapsed range first, so mode and current track answer for the clock's present.
    Advance();
    switch (item) {
    case CD_STATUS_LENGTH: {
        if (track < 1 || track > static_cast<uint32_t>(g_Disc.tracks))
            return CD_ERR_OUTSIDE_RANGE;
        const uint32_t seconds = CdTrackLengthMs(static_cast<int32_t>(track)) / 1000;
        *value = seconds / 60 | (seconds % 60) << 8;
        return CD_OK;
    }
    case CD_STATUS_TRACK_COUNT:
        *value = static_cast<uint32_t>(g_Disc.tracks);
        return CD_OK;
    case CD_STATUS_MODE:
        *value = g_Faults.modeAnswer != 0 ? g_Faults.modeAnswer
                 : g_Play.playing       ? CD_MODE_PLAYING
                                        : CD_MODE_STOPPED;
        return CD_OK;
    case CD_STATUS_CURRENT_TRACK:
        *value = g_Play.playing ? TrackAt(SoundClockNow() - g_Play.startMs, nullptr)
                                : g_Play.lastTrack;
        return CD_OK;
    default:
        return CD_ERR_UNSUPPORTED_ITEM;
    }
}

int32_t CdDevicePlay(uint32_t id, uint32_t from, bool hasTo, uint32_t to, bool notify)
{
    MixBeforeChange();
    SoundDevice* sound = g_Sound.load();
    // The rate is read before the lock because the mix takes the same lock.
    const uint32_t rate = sound ? SoundOutputFormat(sound).samplesPerSec : 0;
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!ValidId(id))
        return CD_ERR_INVALID_DEVICE_ID;
    if (g_Device.timeFormat != CD_TIME_FORMAT_TMSF)
        return CD_ERR_BAD_TIME_FORMAT;
    const uint32_t tracks = static_cast<uint32_t>(g_Disc.tracks);
    // A `to` at or before `from` is refused. A `to` past the last track is accepted and plays to
    // the end of the disc.
    if (from < 1 || from > tracks || (hasTo && to <= from))
        return CD_ERR_OUTSIDE_RANGE;
    // Each refused play uses up one of the planned failures, and none of the play state changes.
    if (g_Faults.failPlays > 0) {
        --g_Faults.failPlays;
        return CD_ERR_HARDWARE;
    }
    g_Play.playing = true;
    g_Play.from = from;
    g_Play.end = hasTo && to <= tracks ? to : tracks + 1;
    g_Play.notify = notify;
    g_Play.startMs = SoundClockNow();
    g_Play.rangeMs = RangeMs(g_Play.from, g_Play.end);
    // Rendering restarts at the range's first frame, at the device's current rate (0 with no
    // device).
    g_Play.rendered = 0;
    g_Play.renderRate = rate;
    return CD_OK;
}

int32_t CdDeviceStop(uint32_t id)
{
    MixBeforeChange();
    std::lock_guard<std::mutex> hold(g_Lock);
    if (!ValidId(id))
        return CD_ERR_INVALID_DEVICE_ID;
    Advance();
    if (g_Play.playing) {
        // Records where the clock had reached, so CD_STATUS_CURRENT_TRACK keeps answering that
        // track after the stop.
        g_Play.lastTrack = TrackAt(SoundClockNow() - g_Play.startMs, nullptr);
        g_Play.playing = false;
    }
    return CD_OK;
}

bool CdDeviceErrorText(int32_t code, char* text, size_t size)
{
    static constexpr const char* TEXTS[] = {
        "No error.",
        "No CD-audio device is open with this id.",
        "The CD drive failed.",
        "No CD drive has this name.",
        "Positions must be given in tracks.",
        "A track or position lies outside the disc.",
        "The CD device cannot answer this question.",
    };
    // Codes 0 to 6 index TEXTS in the order of the CD_ERR values.
    const bool known = code >= 0 && code < static_cast<int32_t>(std::size(TEXTS));
    if (text && size > 0)
        std::snprintf(text, size, "%s", known ? TEXTS[code] : "Unknown CD error.");
    return known;
}

void CdAttachSound(SoundDevice* device)
{
    SoundDevice* old = g_Sound.exchange(device);
    // Attaching the same device again neither removes nor adds a source.
    if (old == device)
        return;
    if (old)
        SoundRemoveSource(old, RenderRange, nullptr);
    if (device) {
        const uint32_t rate = SoundOutputFormat(device).samplesPerSec;
        {
            // A range that already plays sounds from where it is now.
            std::lock_guard<std::mutex> hold(g_Lock);
            Advance();
            g_Play.renderRate = rate;
            // A range that is playing resumes at its clock position. For example, 5000 ms at 44100
            // Hz gives 220500 frames.
            g_Play.rendered =
                g_Play.playing ? (SoundClockNow() - g_Play.startMs) * rate / 1000 : 0;
        }
        // Added after the lock is released, since RenderRange takes that lock.
        SoundAddSource(device, RenderRange, nullptr);
    }
}

void CdSetDisc(const CdDiscSetup& setup)
{
    MixBeforeChange();
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Disc = setup;
    g_Faults = CdFaults{};
    g_Device = OpenDevice{};
    // Play stops and the last track returns to 1. With the device closed, no old id stays valid.
    g_Play = PlayState{};
    g_Notifications = 0;
}

void CdSetFaults(const CdFaults& faults)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Faults = faults;
}

uint32_t CdTrackLengthMs(int32_t track)
{
    // Tracks below 1 last 0 ms. No check against the disc's track count is made here.
    return track < 1 ? 0 : TRACK_BASE_MS + TRACK_STEP_MS * static_cast<uint32_t>(track);
}

int32_t CdNotificationsPosted()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Notifications;
}

} // namespace plat
