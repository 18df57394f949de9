// cdaudio.cpp -- CD audio: the device on a CD-ROM drive, its playing state, the game's music ids
// mapped to tracks with at most one change per 3 s, and the console's user mode.
#include <cctype>
#include <cstdio>
#include <mutex>

#include "audio/audio.h"
#include "audio/soundengine.h"
#include "input/input.h"
#include "platform/cdaudio/cdaudio.h"

namespace {

// While the game's legal-screen flag is set, every music request becomes this id, which
// TrackOfMusic maps to track 20. This includes stop requests with negative ids.
constexpr int32_t LEGAL_SCREEN_MUSIC = 23;
// This is the highest id that plays a track. Id 0 and ids above it stop a track that is playing
// and not paused.
constexpr int32_t MUSIC_IDS = 23;

// This holds the state of the one device open at a time, guarded by s_Lock. playing, paused and
// currentTrack are cached from commands and status answers, and ForgetPlay resets all three
// together.
struct CdState {
    bool open = false;
    uint32_t deviceId = 0;
    plat::Window* window = nullptr;
    char drive = 0;
    bool playing = false;
    bool paused = false;
    int32_t currentTrack = -1;
    // This is the SoundClockMs time of the last request that passed the rate limit.
    // CdPlayGameMusic compares it with CD_TRACK_CHANGE_MS.
    uint64_t lastChangeMs = 0;
    bool changed = false;   // no change yet: the first request is served at once
    // This is set only by Failed. It keeps the last failure until another failure overwrites it,
    // and opening or closing does not clear it.
    int32_t lastError = 0;
    char errorText[CD_ERROR_TEXT_CHARS] = {};
    // This counts status answers that were neither stopped, playing nor paused.
    // CdUnrecognisedModes reports the count.
    int32_t unrecognisedModes = 0;
};

// The lock is recursive because locked calls nest. For example, CdOpenDrive calls CdClose, which
// calls CdStop, which calls CdStatus, and each one takes the lock again.
std::recursive_mutex s_Lock;
CdState s_Cd;

// Keeps the code and its text; answers the code.
int32_t Failed(int32_t code)
{
    // The platform writes the text for the code into errorText, cut to the buffer's size.
    s_Cd.lastError = code;
    plat::CdDeviceErrorText(code, s_Cd.errorText, sizeof(s_Cd.errorText));
    return code;
}

void ForgetPlay()
{
    // The device stays open with its id; only what is known about the current play is cleared.
    s_Cd.playing = false;
    s_Cd.paused = false;
    s_Cd.currentTrack = -1;
}

// Ids 1-10 play track id + 1, 11-14 track 6, 15-23 track id - 3.
int32_t TrackOfMusic(int32_t id)
{
    // Examples: id 5 plays track 6, id 12 plays track 6, id 20 plays track 17. Callers filter out
    // ids of 0 and below before this.
    if (id <= 10)
        return id + 1;
    if (id <= 14)
        return 6;
    return id - 3;
}

// A play that failed leaves the device stopped and closed.
int32_t Play(int32_t track, bool hasTo, int32_t to)
{
    // When hasTo is false, the play runs to the end of the disc.
    const int32_t code = plat::CdDevicePlay(s_Cd.deviceId, static_cast<uint32_t>(track), hasTo,
                                            static_cast<uint32_t>(to), true);
    if (code != plat::CD_OK) {
        // Closing after a failed play makes CdIsOpen answer 0, so later music requests return
        // early until a drive is opened again. Play answers 1 for failure and 0 for success.
        Failed(code);
        CdClose();
        return 1;
    }
    s_Cd.playing = true;
    s_Cd.paused = false;
    s_Cd.currentTrack = track;
    return 0;
}

} // namespace

int32_t CdOpenFirstDrive(plat::Window* window)
{
    const std::string drives = plat::CdRomDrives();
    // With no CD-ROM drive this answers 0 and leaves the state and the last error untouched.
    return drives.empty() ? 0 : CdOpenDrive(window, drives[0]);
}

int32_t CdOpenDrive(plat::Window* window, char driveLetter)
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    if (s_Cd.open)
        CdClose();
    // The letter is upper-cased, so 'd' and 'D' both open "D:", and the upper-case letter is what
    // CdDriveLetter reports.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(driveLetter)));
    const char name[3] = {letter, ':', '\0'};
    uint32_t id = 0;
    int32_t code = plat::CdDeviceOpen(name, true, window, &id);
    if (code != plat::CD_OK) {
        Failed(code);
        return 0;
    }
    s_Cd.open = true;
    s_Cd.deviceId = id;
    s_Cd.window = window;
    s_Cd.drive = letter;
    // A freshly opened device has no known track.
    ForgetPlay();
    // CdTrackLength reads lengths in this format's layout: minutes in the low byte and seconds in
    // the next byte.
    code = plat::CdDeviceSetTimeFormat(id, plat::CD_TIME_FORMAT_TMSF);
    if (code != plat::CD_OK) {
        Failed(code);
        // A device that refuses the time format is closed again and the open answers 0.
        CdClose();
        return 0;
    }
    return 1;
}

int32_t CdClose()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    if (!s_Cd.open)
        return 0;
    // A recorded play is stopped before the device is closed.
    if (s_Cd.playing)
        CdStop();
    const int32_t code = plat::CdDeviceClose(s_Cd.deviceId);
    // After a failed close, open and the device id are kept, so a later CdClose can try again.
    if (code != plat::CD_OK)
        return Failed(code);
    s_Cd.open = false;
    s_Cd.drive = 0;
    ForgetPlay();
    return 0;
}

int32_t CdStop()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // A stop is sent only when the device reports that it is playing and no pause is recorded. The
    // CdStatus call also refreshes the cached flags.
    if (s_Cd.open && !s_Cd.paused && CdStatus() == static_cast<int32_t>(plat::CD_MODE_PLAYING)) {
        const int32_t code = plat::CdDeviceStop(s_Cd.deviceId);
        // If the stop command fails, the cached play state is kept. Otherwise the play is
        // forgotten, whatever the device reported.
        if (code != plat::CD_OK)
            return Failed(code);
    }
    ForgetPlay();
    return 0;
}

int32_t CdStatus()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // This also answers 0 when the device is closed or the query fails.
    if (!s_Cd.open)
        return 0;
    uint32_t mode = 0;
    const int32_t code = plat::CdDeviceStatus(s_Cd.deviceId, plat::CD_STATUS_MODE, 0, &mode);
    if (code != plat::CD_OK) {
        Failed(code);
        return 0;
    }
    // Only the flag named by the mode is set. A playing answer leaves a recorded pause as it was.
    switch (mode) {
    case plat::CD_MODE_STOPPED:
        ForgetPlay();
        break;
    case plat::CD_MODE_PLAYING:
        s_Cd.playing = true;
        break;
    case plat::CD_MODE_PAUSED:
        s_Cd.paused = true;
        break;
    default:
        ++s_Cd.unrecognisedModes;
        break;
    }
    return static_cast<int32_t>(mode);
}

// The mode answer is dropped; only the cached flags are refreshed.
void CdNotify() { CdStatus(); }

int32_t CdPlayTrackOnce(int32_t track)
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // A closed device (-2) or a failed query (-1) fails the range test for every track. Example:
    // with 10 tracks, track 3 plays up to the start of track 4, while track 10 plays to the end of
    // the disc.
    const int32_t count = CdTrackCount();
    if (track < 1 || count < track)
        return 1;
    // To the start of the next track; the last track plays to the end of the disc.
    return Play(track, track < count, track + 1);
}

int32_t CdPlayFromTrack(int32_t track)
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    const int32_t count = CdTrackCount();
    if (track < 1 || count < track)
        return 1;
    // This plays from the track through the end of the disc.
    return Play(track, false, 0);
}

int32_t CdTrackCount()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // Both -2 and -1 are below any real track count. -2 means the device is closed; -1 means the
    // query failed.
    if (!s_Cd.open)
        return -2;
    uint32_t tracks = 0;
    const int32_t code =
        plat::CdDeviceStatus(s_Cd.deviceId, plat::CD_STATUS_TRACK_COUNT, 0, &tracks);
    if (code != plat::CD_OK) {
        Failed(code);
        return -1;
    }
    return static_cast<int32_t>(tracks);
}

int32_t CdCurrentTrack()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.currentTrack;
}

int32_t CdTrackLength(int32_t track, int32_t* minutes, int32_t* seconds)
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    if (!s_Cd.open || track < 1)
        return 0;
    uint32_t length = 0;
    const int32_t code = plat::CdDeviceStatus(s_Cd.deviceId, plat::CD_STATUS_LENGTH,
                                              static_cast<uint32_t>(track), &length);
    if (code != plat::CD_OK) {
        Failed(code);
        return 0;
    }
    // Example: a length of 0x2A03 gives 3 minutes and 42 seconds. A null pointer skips its half.
    if (minutes)
        *minutes = static_cast<int32_t>(length & 0xFF);
    if (seconds)
        *seconds = static_cast<int32_t>(length >> 8 & 0xFF);
    return 1;
}

int32_t CdIsOpen()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.open ? 1 : 0;
}

char CdDriveLetter()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.drive;
}

// USEPERSONALCD is the user-mode flag; the lock keeps the sound timer's read of it apart from the
// game thread's writes.
int32_t CdIsGameMode()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // A nonzero flag means user mode, so this answers 0.
    return g_UsePersonalCd != 0 ? 0 : 1;
}

void CdSetUserMode(int32_t on)
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    g_UsePersonalCd = on != 0 ? 1 : 0;
}

void CdPlayGameMusic(int32_t id)
{
    // The game's copy is taken before the CD's lock: the sound update holds the engine lock as it
    // asks the CD's mode.
    SoundTakeGameCopy();
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // A request on a closed device, or with music volume off, is dropped without touching the rate
    // limit.
    if (!s_Cd.open || MusicVolumeOff() != 0)
        return;
    if (g_SoundEngine.game.legalScreen != 0)
        id = LEGAL_SCREEN_MUSIC;
    const uint64_t now = SoundClockMs();
    // Only non-negative ids are throttled, so stops always get through. Example: with a 3000 ms
    // limit, a request at 2500 ms following one served at 1000 ms is dropped, and one at 4000 ms
    // is served.
    if (id >= 0 && s_Cd.changed && now - s_Cd.lastChangeMs < CD_TRACK_CHANGE_MS)
        return;
    // The time is recorded before the further checks. User mode, out-of-range ids and failed plays
    // therefore also start the wait.
    s_Cd.changed = true;
    s_Cd.lastChangeMs = now;
    if (id < 0) {
        CdStop();
        // Stopping the CD also clears the underwater music state.
        g_MusicUnderwater.store(0);
        // The request after a stop is served at once.
        s_Cd.changed = false;
        return;
    }
    // In user mode the wait has started, but the game's track is not played.
    if (!CdIsGameMode())
        return;
    if (id == 0 || id > MUSIC_IDS) {
        if (s_Cd.playing && !s_Cd.paused)
            CdStop();
        return;
    }
    const int32_t track = TrackOfMusic(id);
    // A device that is playing keeps an equal track untouched; a different track needs a stop
    // first, and a failed stop abandons the request. The same holds for an unrecognised mode while
    // a play is recorded. A stopped or paused device goes straight to the new play.
    const int32_t mode = CdStatus();
    if (mode == static_cast<int32_t>(plat::CD_MODE_PLAYING) ||
        (mode != static_cast<int32_t>(plat::CD_MODE_STOPPED) &&
         mode != static_cast<int32_t>(plat::CD_MODE_PAUSED) && s_Cd.playing)) {
        if (track == s_Cd.currentTrack || CdStop() != 0)
            return;
    }
    // A failed play has already closed the device inside Play, so only success is logged.
    if (CdPlayTrackOnce(track) == 0)
        std::fprintf(stderr, "CD audio: music %d plays track %d of drive %c:\n", id, track,
                     s_Cd.drive);
}

int32_t CdIsPlaying()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.playing ? 1 : 0;
}

int32_t CdIsPaused()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.paused ? 1 : 0;
}

int32_t CdLastError()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.lastError;
}

const char* CdLastErrorText()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    // The pointer is to the shared buffer, so its text changes on the next failure after the lock
    // is released.
    return s_Cd.errorText;
}

int32_t CdUnrecognisedModes()
{
    std::lock_guard<std::recursive_mutex> hold(s_Lock);
    return s_Cd.unrecognisedModes;
}
