// device.cpp -- the sound side of start-up and shut-down: bank presence, the sound device and its
// primary buffer, the program tables and banks, the release; the launcher's wave files; the
// stream-music table; audio's clock.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/banks.h"
#include "audio/channels.h"
#include "audio/soundprog.h"
#include "base/framestate.h"
#include "base/switches.h"
#include "platform/cdaudio/cdaudio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/window.h"

// Set to 1 only at the end of CreateSoundDevice, once the device, its cooperative level and the
// primary buffer all succeeded. It is cleared first thing there and again in ReleaseSound, and
// PlayWaveFile refuses to play while it is 0.
std::atomic<int32_t> g_SoundOn{0};
// Stays 22050 until SoundLoadBanks gets a rate that EffectsBankPath maps to a file (22050 or
// 11025). It then takes that rate even if opening that bank fails.
int32_t g_EffectsSampleRate = 22050;

namespace {

constexpr const char* PROGRAM_TABLE_PATH = "data\\q5snd.spc";
constexpr const char* SPEECH_RUN_TABLE_PATH = "data\\q5snd.bpc";
constexpr const char* TAUNT_BANK_PATH = "data\\taunts.11k";
constexpr const char* SPEECH_BANK_PATH = "data\\q5spch.11k";

// A bank's bit is ORed into SoundBankPresence's result when its file can be opened.
struct BankFile {
    uint32_t mask;
    const char* path;
};
// EffectsBankPath chooses among the same three file names by rate and coded flag.
constexpr BankFile EFFECTS_BANKS[] = {
    {SOUND_BANK_11C, "data\\q5snd.11c"},
    {SOUND_BANK_11K, "data\\q5snd.11k"},
    {SOUND_BANK_22C, "data\\q5snd.22c"},
};

// Shown as a warning box by CreateSoundDevice when InitSpeechVoices returns 0 and the command line
// asked for speech. The game carries on either way.
constexpr const char* SPEECH_MISSING_TEXT =
    "You have started Ulmar 2 in Text-To-Speech mode,\n"
    "but you have not installed the Text-to-Speech option.\n"
    "The game will continue, but Text-To-Speech will not function.\n"
    "If you want to play with Text-to-Speech enabled,\n"
    "\n"
    "exit the game and install the Speech API and Text-To-Speech Engine.\n"
    "Right click on the Ulmar 2 CD Icon and click on \"Install Speech API 1.0.\"\n"
    "After installation (it's quick), right click the icon again and click on\n"
    "\"Install Text-to-Speech Engine.\" This will install everything necessary\n"
    "to run Ulmar 2 with Text-to-Speech enabled.";

// An empty intro means the track has none. StreamTrackName then returns "" for it, not nullptr.
struct StreamTrack {
    const char* intro;
    const char* loop;
};
// Indexed by StreamTrackName only after its range check. The last two entries name the same file.
constexpr StreamTrack STREAM_TRACKS[STREAM_TRACK_COUNT] = {
    {"", "Level1.raw"},          {"", "Level2.raw"},
    {"Level3Intro.raw", "Level3.raw"}, {"", "Level4.raw"},
    {"Level5Intro.raw", "Level5Looped.raw"}, {"Level6Intro.raw", "Level6Looped.raw"},
    {"", "Boss1.raw"},           {"", "Boss2.raw"},
    {"", "Boss3.raw"},           {"", "Boss4.raw"},
    {"", "Mission1.raw"},        {"", "Mission2.raw"},
    {"", "Mission3.raw"},        {"", "Mission4.raw"},
    {"", "Mission5.raw"},        {"", "Mission6.raw"},
    {"", "TotemDefend.raw"},     {"", "UlmarIntro.raw"},
    {"", "UlmarIntro.raw"},
};

// ---- Device state ---------------------------------------------------------------------------
plat::SoundDevice* s_Device = nullptr;
// Kept even when the device cannot be made, so SoundDeviceWindow still returns the window passed
// in.
plat::Window* s_Window = nullptr;
// Null when creation failed or after ReleaseSound; a partly made buffer is released rather than
// kept.
plat::SoundBuffer* s_Primary = nullptr;
WaveFormat s_PrimaryFormat;
// Guards s_PrimaryFormat: PrimarySoundFormat returns null and PlayWaveFile refuses while this is
// false.
bool s_HasPrimaryFormat = false;
// Only one wave file plays at a time: PlayWaveFile releases this buffer before loading the next
// one, unless keepPlaying stops it.
plat::SoundBuffer* s_WaveBuffer = nullptr;
// Once 64 calls are held, each new call first erases the oldest, so the 65th call drops the 1st.
constexpr size_t WAVE_CALLS_KEPT = 64;   // the newest calls the test hook keeps
std::mutex s_WaveCallsLock;
std::vector<WaveFileCall> s_WaveCalls;
// SoundEffectsAvailable needs this, s_EffectsBankOpen and a nonzero EffectsBankCount together.
bool s_ProgramsRead = false;
bool s_EffectsBankOpen = false;

// The run's WAV output: audio's clock is then the frame clock.
std::atomic<bool> s_FrameClock{false};

// The pause of SoundPauseOutput: the clock's time when it began, and the time spent in the ones
// that ended, which audio's clock leaves out.
std::mutex s_PauseLock;
// Guarded by s_PauseLock together with s_PausedAt and s_PausedMs; SoundClockMs and
// SoundPauseOutput read and change all three under that lock.
bool s_Paused = false;
uint64_t s_PausedAt = 0;
uint64_t s_PausedMs = 0;

// Uses the frame clock while SoundOutputToWav has a WAV file set, else the platform's tick.
uint64_t HostClockMs()
{
    return s_FrameClock.load() ? g_FrameClockMs.load() : plat::TickMs();
}

// Handed to plat::SoundSetClock, so the device runs on the pause-adjusted clock rather than the
// raw one.
uint64_t ClockForDevice()
{
    return SoundClockMs();
}

// Tests presence by opening for reading, so a file that exists but cannot be opened counts as
// missing.
bool FileThere(const char* storedPath)
{
    std::FILE* file = std::fopen(plat::ResolvePath(storedPath).c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// For example, rate 11025 with coded 1 gives the .11c bank, and 22050 ignores coded. Any other
// rate gives nullptr, and SoundLoadBanks then opens no effects bank and leaves g_EffectsSampleRate
// as it was.
const char* EffectsBankPath(int32_t rate, int32_t coded)
{
    if (rate == 22050)
        return "data\\q5snd.22c";
    if (rate == 11025)
        return coded ? "data\\q5snd.11c" : "data\\q5snd.11k";
    return nullptr;
}

// Nulls the pointer after release, so calling it again does nothing.
void ReleaseWaveBuffer()
{
    if (s_WaveBuffer) {
        plat::SoundBufferRelease(s_WaveBuffer);
        s_WaveBuffer = nullptr;
    }
}

} // namespace

// ---- Clock --------------------------------------------------------------------------------------

uint64_t SoundClockMs()
{
    std::lock_guard<std::mutex> hold(s_PauseLock);
    // Paused at 5000 with 1000 already spent in pauses, the clock reads 4000. Resuming at 7000
    // adds 2000, so it reads 7000 - 3000 = 4000 and carries on without a jump.
    return (s_Paused ? s_PausedAt : HostClockMs()) - s_PausedMs;
}

void SoundPauseOutput(int32_t paused)
{
    std::lock_guard<std::mutex> hold(s_PauseLock);
    const bool on = paused != 0;
    // A repeated pause or resume is ignored, so the start of a running pause is never overwritten.
    if (on == s_Paused)
        return;
    const uint64_t now = HostClockMs();
    if (on)
        s_PausedAt = now;
    else
        s_PausedMs += now - s_PausedAt;
    s_Paused = on;
}

namespace {

// A device made or released starts audio's clock afresh on the host's (or the frame) clock.
void ClearSoundPause()
{
    std::lock_guard<std::mutex> hold(s_PauseLock);
    s_Paused = false;
    s_PausedAt = 0;
    s_PausedMs = 0;
}

} // namespace

void SoundOutputToWav(const char* path)
{
    // A null or empty path selects the null sink and returns audio's clock to the host tick.
    const bool on = path && *path;
    plat::SoundSetOutput(on ? plat::SoundSinkKind::Wav : plat::SoundSinkKind::Null,
                         on ? path : "");
    s_FrameClock.store(on);
}

void SoundMixToClock()
{
    plat::SoundMixToClock(s_Device);
}

// ---- The device held for the channels -----------------------------------------------------------

plat::SoundDevice* SoundDeviceObject() { return s_Device; }
plat::SoundBuffer* PrimarySoundBuffer() { return s_Primary; }
WaveFormat* PrimarySoundFormat() { return s_HasPrimaryFormat ? &s_PrimaryFormat : nullptr; }

// ---- Set-up -------------------------------------------------------------------------------------

int32_t CreateSoundDevice(plat::Window* window)
{
    // Cleared before anything else, so every early return leaves sound off.
    g_SoundOn.store(0);
    s_Window = window;
    ClearSoundPause();
    // The pause state is reset and the clock installed before the device exists, so the device
    // never sees a stale pause.
    plat::SoundSetClock(ClockForDevice);
    // On failure nothing else is set up: no CD attachment and no speech voices.
    if (plat::SoundCreateDevice(&s_Device) != plat::SOUND_OK) {
        s_Device = nullptr;
        s_HasPrimaryFormat = false;
        std::fprintf(stderr, "Sound: no sound device could be created; the game runs silent\n");
        return 0;
    }
    bool ready = false;
    if (plat::SoundSetCooperativeLevel(s_Device, window, g_CommandLine.soundPriority) ==
        plat::SOUND_OK) {
        MakeWaveFormat(&s_PrimaryFormat, static_cast<uint32_t>(g_CommandLine.outputRate),
                       g_CommandLine.stereo, 1);
        s_HasPrimaryFormat = true;
        if (CreateSoundBuffer(s_Device, &s_Primary, 0, &s_PrimaryFormat, 1, 0) == plat::SOUND_OK) {
            ready = true;
        } else {
            // A buffer left behind by a failed create is released, and the format flag is dropped
            // with it.
            if (s_Primary)
                plat::SoundBufferRelease(s_Primary);
            s_Primary = nullptr;
            s_HasPrimaryFormat = false;
            std::fprintf(stderr, "Sound: the primary buffer could not be made; the game runs "
                                 "silent\n");
        }
    } else {
        std::fprintf(stderr, "Sound: the cooperative level was refused; the game runs silent\n");
    }
    // The CD's tracks sound through the device, as a drive's audio would reach the card.
    plat::CdAttachSound(s_Device);
    // Speech voices are set up even when the cooperative level or primary buffer failed. The
    // warning appears only when speech was asked for.
    if (InitSpeechVoices(s_Device) == 0 && g_CommandLine.speech != 0)
        plat::MessageBox(window, SPEECH_MISSING_TEXT, "Error", plat::MbButtons::Ok,
                         plat::MbIcon::Warning);
    // The device stays held when not ready, so ReleaseSound is still needed to free it.
    if (!ready)
        return 0;
    g_SoundOn.store(1);
    return 1;
}

plat::Window* SoundDeviceWindow() { return s_Window; }

// Reports 1 whether or not a device exists.
int32_t SoundAvailable() { return 1; }

uint32_t SoundBankPresence(plat::Window* window)
{
    uint32_t mask = 0;
    for (const BankFile& bank : EFFECTS_BANKS)
        if (FileThere(bank.path))
            mask |= bank.mask;
    // With no bank at all the player gets an error box; otherwise each missing bank is only noted
    // on stderr.
    if (mask == 0)
        plat::MessageBox(window,
                         "No sound effect files found!\nVital Ulmar2 files may have been deleted.",
                         "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
    else
        for (const BankFile& bank : EFFECTS_BANKS)
            if ((mask & bank.mask) == 0)
                std::fprintf(stderr, "Sound: \"%s\" is missing\n",
                             bank.path);
    return mask;
}

int32_t SoundLoadBanks(plat::Window* window, int32_t rate, int32_t coded)
{
    // A missing program table is reported but does not stop the other tables and banks from
    // loading.
    const bool programs = SoundReadProgramTable(PROGRAM_TABLE_PATH) != 0;
    if (!programs)
        std::fprintf(stderr, "Sound: \"%s\" is missing or damaged; sound effects are refused\n",
                     PROGRAM_TABLE_PATH);
    if (SoundReadBankTable(SPEECH_RUN_TABLE_PATH) == 0)
        std::fprintf(stderr, "Sound: \"%s\" is missing or damaged; speech phrases are refused\n",
                     SPEECH_RUN_TABLE_PATH);
    s_ProgramsRead = programs;
    const char* path = EffectsBankPath(rate, coded);
    // With no path, no open is attempted and the bank counts as closed.
    s_EffectsBankOpen = path && OpenEffectsBank(path, window) != 0;
    if (OpenTauntBank(TAUNT_BANK_PATH) == 0)
        std::fprintf(stderr, "Sound: \"%s\" is missing or damaged; the bank's taunts stay silent\n",
                     TAUNT_BANK_PATH);
    if (OpenSpeechBank(SPEECH_BANK_PATH) == 0)
        std::fprintf(stderr, "Sound: \"%s\" is missing or damaged; speech stays silent\n",
                     SPEECH_BANK_PATH);
    if (path)
        g_EffectsSampleRate = rate;
    // Reflects the effects bank only; the program table is checked by SoundEffectsAvailable.
    return s_EffectsBankOpen ? 1 : 0;
}

int32_t SoundEffectsAvailable()
{
    return s_ProgramsRead && s_EffectsBankOpen && EffectsBankCount() > 0 ? 1 : 0;
}

void ReleaseSound()
{
    // Teardown runs from the channels down to the device, and the CD is detached before the device
    // it sounds through is released.
    ReleaseSoundChannels();   // the channels, then the speech and taunt buffers
    ReleaseWaveBuffer();
    if (s_Primary) {
        plat::SoundBufferRelease(s_Primary);
        s_Primary = nullptr;
    }
    s_HasPrimaryFormat = false;
    ReleaseSpeechVoices();
    if (s_Device) {
        plat::CdAttachSound(nullptr);
        plat::SoundReleaseDevice(s_Device);
        s_Device = nullptr;
    }
    ClearSoundPause();
    g_SoundOn.store(0);
}

// ---- Wave files ---------------------------------------------------------------------------------

int32_t PlayWaveFile(const char* path, int32_t keepPlaying, int32_t loop, int32_t volume,
                     int32_t pan)
{
    {
        // Every call is logged, refused ones included, with a null path kept as "".
        std::lock_guard<std::mutex> hold(s_WaveCallsLock);
        if (s_WaveCalls.size() == WAVE_CALLS_KEPT)
            s_WaveCalls.erase(s_WaveCalls.begin());
        s_WaveCalls.push_back(WaveFileCall{path ? path : "", keepPlaying, loop, volume, pan});
    }
    if (!s_Device || !s_HasPrimaryFormat || g_SoundOn.load() == 0 || !path)
        return 0;
    // With keepPlaying set, a buffer still playing, or one whose status cannot be read, is left
    // alone and the call returns 0. Otherwise the old buffer is released before the new file
    // loads.
    if (s_WaveBuffer) {
        plat::SoundBufferSetVolume(s_WaveBuffer, volume);
        if (keepPlaying) {
            uint32_t status = 0;
            if (plat::SoundBufferGetStatus(s_WaveBuffer, &status) != plat::SOUND_OK ||
                SoundStatusPlaying(status))
                return 0;
        }
        ReleaseWaveBuffer();
    }
    std::FILE* file = std::fopen(plat::ResolvePath(path).c_str(), "rb");
    if (!file)
        return 0;
    WaveFormat format;
    uint32_t bytes = 0;
    // Short-circuits at the first failure. FillBufferFromFile counts as success when it returns 0.
    bool started = ReadRiffHeader(file, &format, &bytes) != 0 &&
                   CreateSoundBuffer(s_Device, &s_WaveBuffer, bytes, &format, 0, 0) ==
                       plat::SOUND_OK &&
                   FillBufferFromFile(s_WaveBuffer, file, bytes, 0) == 0;
    // The file is closed on every path once it has opened.
    std::fclose(file);
    if (started) {
        plat::SoundBufferSetVolume(s_WaveBuffer, volume);
        plat::SoundBufferSetPan(s_WaveBuffer, pan);
        started = plat::SoundBufferPlay(s_WaveBuffer, loop ? plat::SOUND_PLAY_LOOPING : 0) ==
                  plat::SOUND_OK;
    }
    // Any failure releases the buffer, so s_WaveBuffer never holds a half-made sound.
    if (!started) {
        ReleaseWaveBuffer();
        return 0;
    }
    return 1;
}

std::vector<WaveFileCall> WaveFileCalls()
{
    std::lock_guard<std::mutex> hold(s_WaveCallsLock);
    // Returns a copy made under the lock, so callers can read it while new calls arrive.
    return s_WaveCalls;
}

void WaveFileCallsClear()
{
    std::lock_guard<std::mutex> hold(s_WaveCallsLock);
    s_WaveCalls.clear();
}

int32_t StopWaveFile()
{
    // Stops but keeps the buffer; it is released only by the next PlayWaveFile or ReleaseSound.
    return s_WaveBuffer && plat::SoundBufferStop(s_WaveBuffer) == plat::SOUND_OK ? 1 : 0;
}

// ---- Stream music -------------------------------------------------------------------------------

int32_t StreamTrackCount() { return STREAM_TRACK_COUNT; }

const char* StreamTrackName(int32_t n, int32_t intro)
{
    // Out-of-range numbers give nullptr, unlike a missing intro, which gives "".
    if (n < 0 || n >= STREAM_TRACK_COUNT)
        return nullptr;
    return intro ? STREAM_TRACKS[n].intro : STREAM_TRACKS[n].loop;
}

int32_t PlayStreamMusic(int32_t /*n*/, int32_t /*volume*/) { return 0; }
int32_t StopStreamMusic() { return 0; }
