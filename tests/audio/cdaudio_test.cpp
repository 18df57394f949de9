// cdaudio_test.cpp -- CD audio: music ids to tracks, the three-second rule, stops, user mode and
// music off; plays once or to the end on discs of 15, 20 and 25 tracks; failures, unrecognised
// modes and the end-of-range notification; the tracks' sound through the device and the CD line.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_fixture.h"
#include "game/gamestate.h"
#include "platform/cdaudio/cdaudio.h"
#include "platform/ui/window.h"

namespace {

class CdAudio : public AudioDevice {
protected:
    void SetUp() override
    {
        AudioDevice::SetUp();
        // Each test starts from the default CdDiscSetup; Open installs a disc with its own track
        // count.
        plat::CdSetDisc({});
        // The mode is saved in m_Mode so that TearDown can restore it.
        m_Mode = g_GameState.currentMode;
        g_GameState.currentMode = MODE_GAMEPLAY;
        g_MusicUnderwater = 0;
        SetMusicVolume(255);
        // Game mode: CdPlayGameMusic chooses tracks itself. UserModeOnlyStops shows that in user
        // mode it only stops.
        CdSetUserMode(0);
        // A stop makes the next request be served at once, whatever an earlier test changed.
        ASSERT_EQ(CdOpenFirstDrive(nullptr), 1);
        CdPlayGameMusic(-1);
        // The drive is closed again, so each test opens its own disc through Open.
        CdClose();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: close, stop, user mode, the saved game mode, then the default
        // disc.
        CdClose();
        CdPlayGameMusic(-1);
        CdSetUserMode(1);
        g_GameState.currentMode = m_Mode;
        plat::CdSetDisc({});
        AudioDevice::TearDown();
    }

    // Installs a disc with the given track count and opens the first drive. The ASSERT returns
    // only from this helper, so a failed open lets the calling test run on and fail later.
    void Open(int32_t tracks)
    {
        plat::CdDiscSetup disc;
        disc.tracks = tracks;
        plat::CdSetDisc(disc);
        ASSERT_EQ(CdOpenFirstDrive(nullptr), 1);
    }

    // A music request served at once: after a stop, which is never delayed.
    void Music(int32_t id)
    {
        // The stop clears the CD_TRACK_CHANGE_MS wait, so the request for id is served whatever
        // time the last change was made.
        CdPlayGameMusic(-1);
        CdPlayGameMusic(id);
    }

    // No play reaches the device from now on without closing it: a restart shows as a closed CD.
    static void TrapPlays() { plat::CdSetFaults({1, 0}); }

    // Game state mode from before SetUp, restored by TearDown.
    int32_t m_Mode = 0;
};

// On a 20-track disc, ids 1 to 10 play track id+1. Ids 11, 12 and 14 share track 6. Ids 15 to 23
// play id-3, so 20 plays 17. Ids 0 and 24 stop the music.
TEST_F(CdAudio, MusicIdsMapToTracks)
{
    Open(20);
    struct Case {
        int32_t id;
        int32_t track;
    } cases[] = {{1, 2}, {5, 6}, {10, 11}, {11, 6}, {12, 6}, {14, 6}, {15, 12}, {20, 17}, {23, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Music(c.id);
        EXPECT_EQ(CdCurrentTrack(), c.track);
        EXPECT_EQ(CdIsPlaying(), 1);
    }
    for (int32_t id : {0, 24}) {
        Music(id);
        EXPECT_EQ(CdCurrentTrack(), -1) << id << " stops";
    }
    // On the legal screen the request's id is ignored: id 3 and even a stop both leave track 20,
    // the track of id 23.
    g_GameState.currentMode = MODE_LEGAL_SCREEN;
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    CdPlayGameMusic(3);
    EXPECT_EQ(CdCurrentTrack(), 20) << "the legal screen plays 23";
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    CdPlayGameMusic(-1);
    EXPECT_EQ(CdCurrentTrack(), 20) << "even for a stop";
}

// The wait is counted from the last change served. The ignored request at 1 s does not restart it,
// so 2 s more (3 s after the first request) is enough for id 2 to play track 3.
TEST_F(CdAudio, ChangesWaitThreeSecondsButStopsNever)
{
    Open(20);
    CdPlayGameMusic(1);
    EXPECT_EQ(CdCurrentTrack(), 2) << "the first request is served at once";
    g_SoundTestNow += 1000;
    CdPlayGameMusic(2);
    EXPECT_EQ(CdCurrentTrack(), 2) << "a change 1 s later is ignored";
    g_SoundTestNow += 2000;
    CdPlayGameMusic(2);
    EXPECT_EQ(CdCurrentTrack(), 3);
    // Only 10 ms after the last change, yet the stop is applied at once and also clears
    // g_MusicUnderwater.
    g_SoundTestNow += 10;
    g_MusicUnderwater = 1;
    CdPlayGameMusic(-1);
    EXPECT_EQ(CdCurrentTrack(), -1) << "a stop is not delayed";
    EXPECT_EQ(g_MusicUnderwater.load(), 0);
    CdPlayGameMusic(4);
    EXPECT_EQ(CdCurrentTrack(), 5) << "and the request after it is served at once";

    // The same id while its track plays is not started again.
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    // From here a play would fail and close the device, so CdIsOpen still being 1 proves that no
    // play was issued for id 4.
    TrapPlays();
    CdPlayGameMusic(4);
    EXPECT_EQ(CdIsOpen(), 1);
    EXPECT_EQ(CdCurrentTrack(), 5);
}

// In user mode a request leaves the current track (8, from id 7) and plays nothing after a stop.
// With music volume 0 even stops are ignored, until a non-zero volume lets id 2 play track 3.
TEST_F(CdAudio, UserModeOnlyStopsAndMusicOffIgnoresEverything)
{
    Open(20);
    Music(7);
    CdSetUserMode(1);
    EXPECT_EQ(CdIsGameMode(), 0);
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    CdPlayGameMusic(9);
    EXPECT_EQ(CdCurrentTrack(), 8) << "user mode: no track is chosen";
    CdPlayGameMusic(-1);
    EXPECT_EQ(CdCurrentTrack(), -1) << "but a stop still stops";
    CdPlayGameMusic(9);
    EXPECT_EQ(CdIsPlaying(), 0);

    CdSetUserMode(0);
    Music(7);
    SetMusicVolume(0);
    CdPlayGameMusic(-1);
    EXPECT_EQ(CdCurrentTrack(), 8) << "music off ignores stops too";
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    CdPlayGameMusic(2);
    EXPECT_EQ(CdCurrentTrack(), 8);
    SetMusicVolume(100);
    // Served at once: CD_TRACK_CHANGE_MS has passed since Music(7), and the request at volume 0
    // changed nothing.
    CdPlayGameMusic(2);
    EXPECT_EQ(CdCurrentTrack(), 3);
}

// A single-track play ends exactly at the track's length, whether or not it is the disc's last
// track. At length-1 ms CdStatus still reports playing; at length ms it reports stopped and the
// current track becomes -1.
TEST_F(CdAudio, PlaysOnceToTheNextTrackOrToTheEnd)
{
    struct Case {
        int32_t tracks;
        int32_t track;
        int32_t endsAfterTracks;   // tracks of play before the range ends
    } cases[] = {{20, 20, 1}, {20, 19, 1}, {25, 20, 1}, {25, 25, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tracks << " tracks, track " << c.track);
        Open(c.tracks);
        ASSERT_EQ(CdPlayTrackOnce(c.track), 0);
        uint64_t length = 0;
        for (int32_t t = c.track; t < c.track + c.endsAfterTracks; ++t)
            length += plat::CdTrackLengthMs(t);
        // With endsAfterTracks 1, length is the one track's CdTrackLengthMs, so this lands 1 ms
        // before the range's end.
        g_SoundTestNow += length - 1;
        EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_PLAYING));
        g_SoundTestNow += 1;
        EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_STOPPED));
        EXPECT_EQ(CdCurrentTrack(), -1);
    }
    // From a track to the end of the disc.
    Open(20);
    ASSERT_EQ(CdPlayFromTrack(18), 0);
    // 5 ms past the end of tracks 18 and 19, a play from 18 has reached track 20 and still plays.
    // Track 21 is beyond the disc and is refused with 1.
    g_SoundTestNow += plat::CdTrackLengthMs(18) + plat::CdTrackLengthMs(19) + 5;
    EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_PLAYING)) << "into track 20";
    EXPECT_EQ(CdPlayFromTrack(21), 1);
}

// Before any open, CdTrackCount returns -2 and CdTrackLength returns 0. Track 3 of the default
// disc is 2:30. A play beyond a 15-track disc fails but keeps the device open, while a failed play
// closes it and records CD_ERR_HARDWARE with a non-empty text.
TEST_F(CdAudio, MissingTracksDrivesAndFailures)
{
    EXPECT_EQ(CdTrackCount(), -2);
    int32_t minutes = 0;
    int32_t seconds = 0;
    EXPECT_EQ(CdTrackLength(3, &minutes, &seconds), 0);

    Open(15);
    EXPECT_EQ(CdTrackCount(), 15);
    EXPECT_EQ(CdDriveLetter(), 'D');
    ASSERT_EQ(CdTrackLength(3, &minutes, &seconds), 1);
    EXPECT_EQ(minutes, 2);
    EXPECT_EQ(seconds, 30);
    EXPECT_EQ(CdPlayTrackOnce(16), 1);
    EXPECT_EQ(CdIsOpen(), 1) << "too few tracks leaves the device open";
    Music(19);   // track 16
    EXPECT_EQ(CdIsPlaying(), 0);

    plat::CdSetFaults({1, 0});
    EXPECT_EQ(CdPlayTrackOnce(2), 1);
    EXPECT_EQ(CdIsOpen(), 0) << "a failed play closes the device";
    EXPECT_EQ(CdLastError(), plat::CD_ERR_HARDWARE);
    EXPECT_GT(std::strlen(CdLastErrorText()), 0u);
    // The text stays shorter than CD_ERROR_TEXT_CHARS.
    EXPECT_LT(std::strlen(CdLastErrorText()), static_cast<size_t>(CD_ERROR_TEXT_CHARS));
    // The device is closed now, so neither the stop nor id 3 reaches a drive.
    CdPlayGameMusic(-1);
    CdPlayGameMusic(3);
    EXPECT_EQ(CdIsPlaying(), 0) << "silent until it is opened again";

    // An absent drive and a disc set to fail opening both make the open return 0. A letter other
    // than D is refused, and a lowercase 'd' is accepted and reported as 'D'.
    plat::CdDiscSetup disc;
    disc.drivePresent = false;
    plat::CdSetDisc(disc);
    EXPECT_EQ(CdOpenFirstDrive(nullptr), 0);
    disc = {};
    disc.failOpen = true;
    plat::CdSetDisc(disc);
    EXPECT_EQ(CdOpenDrive(nullptr, 'd'), 0);
    EXPECT_EQ(CdIsOpen(), 0);
    plat::CdSetDisc({});
    EXPECT_EQ(CdOpenDrive(nullptr, 'e'), 0) << "no such drive";
    EXPECT_EQ(CdOpenDrive(nullptr, 'd'), 1);
    EXPECT_EQ(CdDriveLetter(), 'D');
}

// Mode 530 is a value CdStatus does not recognise. With plays trapped, a repeated id 5 is treated
// as already playing track 6 and counted once by CdUnrecognisedModes. Once plays work again, a new
// id still replaces it.
TEST_F(CdAudio, UnrecognisedModeCountsAsPlayingWhenTheFlagIsSet)
{
    Open(20);
    Music(5);   // track 6
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    plat::CdSetFaults({1, 530});   // a play would fail and close the device
    CdPlayGameMusic(5);
    EXPECT_EQ(CdIsOpen(), 1) << "taken as playing the same track";
    EXPECT_EQ(CdUnrecognisedModes(), 1);
    plat::CdSetFaults({0, 530});
    g_SoundTestNow += CD_TRACK_CHANGE_MS;
    CdPlayGameMusic(6);
    EXPECT_EQ(CdCurrentTrack(), 7) << "another track replaces it";

    // Paused: a stop does not touch the device; the next request plays.
    plat::CdSetFaults({0, plat::CD_MODE_PAUSED});
    // In the paused mode a stop leaves the device alone, and id 8 then plays track 9 at once.
    EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_PAUSED));
    EXPECT_EQ(CdIsPaused(), 1);
    CdPlayGameMusic(-1);
    CdPlayGameMusic(8);
    EXPECT_EQ(CdCurrentTrack(), 9);
}

// Window procedure that answers 0 to every message; the test reads the notification straight from
// the queue instead.
intptr_t QuietProc(plat::Window*, uint32_t, uintptr_t, intptr_t) { return 0; }

// Opening with a window directs the range's end notification to it. The mix past the end posts
// exactly one MM_MCINOTIFY, and the playing flag clears only when CdNotify handles it. A range
// ended by CdStop posts none.
TEST_F(CdAudio, RangeEndNotifiesItsWindowOnce)
{
    plat::RegisterWindowClass({"CdAudioTest", QuietProc, 0, 0});
    plat::Window* window = plat::CreateWindow("CdAudioTest", "cd", 0, 0, 8, 8);
    ASSERT_NE(window, nullptr);
    CreateDeviceAndChannels();   // the device's mix finds the range's end
    ASSERT_EQ(CdOpenFirstDrive(window), 1);
    ASSERT_EQ(CdPlayTrackOnce(4), 0);
    g_SoundTestNow += plat::CdTrackLengthMs(4) + 100;
    SoundMixToClock();
    EXPECT_EQ(CdIsPlaying(), 1) << "the flags follow the notification";
    int32_t notices = 0;
    plat::Message m;
    // Drains the queue until PeekMessage returns false, so any second notice would be counted.
    while (plat::PeekMessage(m, true)) {
        if (m.message == plat::MM_MCINOTIFY && m.window == window) {
            ++notices;
            CdNotify();
        }
    }
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(CdIsPlaying(), 0);
    EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_STOPPED));
    EXPECT_EQ(plat::CdNotificationsPosted(), 1);
    ASSERT_EQ(CdPlayTrackOnce(4), 0);
    ASSERT_EQ(CdStop(), 0);
    g_SoundTestNow += plat::CdTrackLengthMs(4) + 100;
    // Reading the status past the stopped range's end is where a notice could otherwise be posted.
    CdStatus();
    EXPECT_EQ(plat::CdNotificationsPosted(), 1) << "a stopped range tells nobody";
    CdClose();
    plat::DestroyWindow(window);
}

// The sound of the CD through the device: frames mixed over 300 ms of track 1.
class CdSound : public CdAudio {
protected:
    // Plays track 1 once for 300 ms of clock, mixes up to the clock and stops. It returns only the
    // interleaved values mixed after the count taken before the play. At 22050 Hz stereo that is
    // 22050*300/1000*2 = 13230 values.
    std::vector<int16_t> PlayTrackOne()
    {
        const size_t before = plat::SoundMemoryFrames().size();
        EXPECT_EQ(CdPlayTrackOnce(1), 0);
        g_SoundTestNow += 300;
        SoundMixToClock();
        std::vector<int16_t> frames = plat::SoundMemoryFrames();
        CdStop();
        return std::vector<int16_t>(frames.begin() + static_cast<std::ptrdiff_t>(before),
                                    frames.end());
    }
    // The absolute value is taken in int32, so -32768 gives 32768 without overflow.
    static int32_t Peak(const std::vector<int16_t>& frames)
    {
        int32_t peak = 0;
        for (int16_t v : frames)
            peak = std::max(peak, std::abs(static_cast<int32_t>(v)));
        return peak;
    }
};

// At music volume 255 the track is loud and identical on both sides. Volume 128 scales every 97th
// value by 128/255, and under water a volume of 255 scales by 127/255, both within 2. Muting the
// mixer's CompactDisc line silences it fully.
TEST_F(CdSound, TrackFollowsTheCdLine)
{
    CreateDeviceAndChannels();
    Open(20);
    const std::vector<int16_t> full = PlayTrackOne();
    ASSERT_EQ(full.size(), 22050u * 300 / 1000 * 2);
    EXPECT_GT(Peak(full), 3000);
    EXPECT_EQ(full[0], full[1]) << "the same on both sides";

    SetMusicVolume(128);   // half the level
    const std::vector<int16_t> half = PlayTrackOne();
    ASSERT_EQ(half.size(), full.size());
    // For example, a full-level value of 5100 is expected to mix as about 2560 at volume 128.
    const double ratio = 128.0 / 255.0;
    for (size_t i = 0; i < full.size(); i += 97)
        EXPECT_NEAR(half[i], full[i] * ratio, 2.0) << i;

    g_MusicUnderwater = 1;
    SetMusicVolume(255);   // halved under water
    const std::vector<int16_t> under = PlayTrackOne();
    for (size_t i = 0; i < full.size(); i += 97)
        EXPECT_NEAR(under[i], full[i] * 127.0 / 255.0, 2.0) << i;
    g_MusicUnderwater = 0;
    SetMusicVolume(255);

    const uint32_t muted = 1;
    ASSERT_TRUE(plat::MixerSetControl(0, plat::MixerLine::CompactDisc, plat::MixerControl::Mute,
                                      &muted, 1));
    EXPECT_EQ(Peak(PlayTrackOne()), 0) << "muted";
}

// Tracks 1 and 2 mix different values. Playing track 2 for its length plus 200 ms leaves the last
// 150 ms (22050*150/1000*2 = 6615 values) all zero. CdIsPlaying stays 1 until CdStatus is read.
TEST_F(CdSound, TracksHaveTunesOfTheirOwnAndStopAtTheirEnd)
{
    CreateDeviceAndChannels();
    Open(20);
    const std::vector<int16_t> one = PlayTrackOne();
    ASSERT_EQ(CdPlayTrackOnce(2), 0);
    const size_t before = plat::SoundMemoryFrames().size();
    g_SoundTestNow += 300;
    SoundMixToClock();
    const std::vector<int16_t> all = plat::SoundMemoryFrames();
    const std::vector<int16_t> two(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_NE(one, two);

    // The range's last sound is at its end; after it the device is silent.
    g_SoundTestNow += plat::CdTrackLengthMs(2) - 300 + 200;
    SoundMixToClock();
    const std::vector<int16_t> after = plat::SoundMemoryFrames();
    const size_t silentFrom = after.size() - 22050 * 150 / 1000 * 2;
    EXPECT_TRUE(std::all_of(after.begin() + static_cast<std::ptrdiff_t>(silentFrom), after.end(),
                            [](int16_t v) { return v == 0; }));
    EXPECT_EQ(CdIsPlaying(), 1) << "until the status is read";
    EXPECT_EQ(CdStatus(), static_cast<int32_t>(plat::CD_MODE_STOPPED));
}

} // namespace
