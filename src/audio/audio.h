// audio.h -- the sound-effects engine and sound devices: what the rest of the game uses.
// Provisional: SoundPlay and the game-loop services below stand in until the sound-effects engine,
// speech, taunts and CD audio land; the device set-up, banks, wave files and mixer levels are real.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The handle of a started sound (the engine's running start count), or -1.
using SoundHandle = int32_t;

// Plays an effect without position. Provisional: notes the id and the calling thread, returns -1.
SoundHandle SoundPlay(int32_t effectId);

// Provisional: the calls noted by SoundPlay, oldest first (the newest 64 are kept).
int32_t SoundPlayNotedCount();
int32_t SoundPlayNotedId(int32_t i);
void SoundPlayNotesClear();

// ---- Game-loop services (provisional) ---------------------------------------------------
// Stand-ins for the sound-effects engine, music, speech and CD audio that the game thread calls.
// Replaced by the sound engine's game interface, speech and taunts and CD audio when they land;
// until then each notes its call (base/standin.h) and does as little as its callers rely on
// (SoundEngineInit creates the engine's channels through the bridge, as the engine will).
namespace plat {
struct Window;
struct SoundDevice;
}

void SoundEngineInit();
// Returns the engine tick after the update (0 here).
uint32_t SoundUpdate();
// Stops every voice but those of the kept effect (-1 none).
void SoundStopAll(int32_t keepEffectId);
void SpeechPlay(int32_t phraseId);
void UpdateTauntPlayback();
void UpdateSpeechStream();

// The sound engine's mute switch (menus unmute it when play starts) and the positional switch of
// new sounds (the sound options page makes them non-positional while it is open).
void SoundMute();
void SoundUnmute();
int32_t SoundMuted();
void SoundSetPositional(int32_t on);
int32_t SoundPositional();

// The game music id: ignored when unchanged; 0 also stops the CD music (CdPlayGameMusic(-1)).
void MusicPlay(int32_t id);
// Stops the CD music: CdPlayGameMusic(-1).
void MusicStop();
int32_t MusicCurrent();
extern int32_t g_MusicTrack;

inline constexpr uint32_t CD_TRACK_CHANGE_MS = 3000;
// Plays the music id on the CD; changes track at most once per 3,000 ms (a stop, -1, at once).
void CdPlayGameMusic(int32_t id);
// The id the CD plays (-1 none).
int32_t CdCurrentMusic();
// Forgets the CD state (tests).
void CdReset();

// ---- Device set-up, banks and wave files --------------------------------------------------
// Start-up and shut-down of sound as the start-up shell drives them: which effects banks exist,
// the sound device with its primary buffer, the program tables and banks for the chosen rate,
// and the release at the end; and single WAV files for the launcher on a buffer of their own.

// Set by CreateSoundDevice; the shell clears it after SoundLoadBanks for -NoSound. Effect starts,
// speech, taunts and wave files need it.
extern std::atomic<int32_t> g_SoundOn;
// The effects sample rate in Hz (11025 or 22050) of the banks loaded.
extern int32_t g_EffectsSampleRate;

// Audio's clock in milliseconds: the host's tick counter, or in a run that writes its sound to a
// WAV file the frame clock (g_FrameClockMs), so that the file follows the frames. Channel start
// ticks, SoundTicks and the device's mixing read it.
uint64_t SoundClockMs();
// The run writes its sound to this WAV file (16-bit PCM in the output format) and audio's clock
// becomes the frame clock; set before CreateSoundDevice. Null or empty: no file, host clock.
void SoundOutputToWav(const char* path);
// Mixes the device up to audio's clock (each pass of the game loop; nothing without a device).
void SoundMixToClock();

// Creates the device: the cooperative level of the command line, the primary buffer in the output
// format (rate, stereo switch, 16 bits), text-to-speech voices (the ten-line box when -Speech
// finds none). 1 with g_SoundOn set; 0 (logged, g_SoundOn 0) when the device, the cooperative
// level or the primary buffer fails, after which every sound operation does nothing.
int32_t CreateSoundDevice(plat::Window* window);
// 1: shared by the page tables and the engine's pitch and effect-mix requests.
int32_t SoundAvailable();
inline constexpr uint32_t SOUND_BANK_11C = 1;   // data\q5snd.11c, 11 kHz coded
inline constexpr uint32_t SOUND_BANK_11K = 2;   // data\q5snd.11k, 11 kHz uncoded
inline constexpr uint32_t SOUND_BANK_22C = 4;   // data\q5snd.22c, 22 kHz coded
// The mask of the effects banks present. With none it shows "No sound effect files found!..."
// and answers 0; the caller ends the program with exit code 1.
uint32_t SoundBankPresence(plat::Window* window);
// Reads the program and speech run tables (a missing or damaged one is logged and effects are
// then refused), opens the effects bank of the rate (11025 coded or not, 22050 coded) and the
// taunt and speech banks; 1 when the effects bank opened, else 0.
int32_t SoundLoadBanks(plat::Window* window, int32_t rate, int32_t coded);
// 1 when the program tables were read and the effects bank is open: effect starts need both.
int32_t SoundEffectsAvailable();
// Releases the channels, the speech buffer, the taunt buffer, the wave-file buffer, the primary
// buffer and the device, in that order; g_SoundOn is then 0.
void ReleaseSound();

// Plays a WAV file on the wave-file buffer (volume and pan in hundredths of a decibel); with keep
// a sound still playing there is left alone (0). 1 when started; 0 without the device or
// g_SoundOn, or when the file cannot be read (nothing plays).
int32_t PlayWaveFile(const char* path, int32_t keepPlaying, int32_t loop, int32_t volume,
                     int32_t pan);
// 1 when the wave-file buffer was stopped.
int32_t StopWaveFile();
// The effects volume step of the settings as an attenuation for the launcher's sounds.
int32_t SfxVolumeAttenuation();
// Test hook: the PlayWaveFile calls since the last clear (played or not; the newest 64), oldest
// first.
struct WaveFileCall {
    std::string path;
    int32_t keepPlaying, loop, volume, pan;
};
std::vector<WaveFileCall> WaveFileCalls();
void WaveFileCallsClear();

// Stream music: a table of 19 tracks; streaming is never switched on, so play and stop answer 0.
inline constexpr int32_t STREAM_TRACK_COUNT = 19;
int32_t StreamTrackCount();
// The intro (intro non-zero; may be empty) or loop file name of track n; null outside 0..18.
const char* StreamTrackName(int32_t n, int32_t intro);
int32_t PlayStreamMusic(int32_t n, int32_t volume);
int32_t StopStreamMusic();

// ---- Mixer levels -------------------------------------------------------------------------
// CD music's loudness is the mixer's CD-audio and auxiliary line levels: saved and unmuted at
// start-up, set from the music volume during play, put back at shut-down.

// Saves each device's auxiliary, CD-audio and wave-output volumes and mutes, sets wave-output to
// 0.95 of its maximum and unmutes all three.
void MixerPrepare();
// Gives each device its own saved volumes and mutes back.
void MixerRestore();
// The music volume byte: halved while g_MusicUnderwater is set and the game drives the CD; a value
// equal to the last applied does nothing; 0 switches CD music requests off.
void SetMusicVolume(int32_t volume);
// The auxiliary and CD-audio volumes of every device := x (0..1) of their maximum.
void MixerSetMusicLevel(float level);
// Set by the player tick while the body is under water (single view); cleared when CD music stops.
extern int32_t g_MusicUnderwater;
// Non-zero after SetMusicVolume applied 0.
int32_t MusicVolumeOff();
// CD music's gain: the first CD-audio line's level over its maximum, 0 when muted or missing.
float CdMusicGain();
// Forgets the last music volume applied and the saved levels (tests).
void MixerLevelsReset();

// ---- Speech voices and taunt files (provisional) ---------------------------------------------
// Until the speech and taunt layers land: no text-to-speech voice is found (0), and scanning the
// taunts folder does nothing.
int32_t InitSpeechVoices(plat::SoundDevice* device);
void ResetTauntFiles();
// CD user mode: on at start, while the game does not drive the CD (provisional CD audio).
int32_t CdIsGameMode();
void CdSetUserMode(int32_t on);

// ---- Level sound services (provisional) ---------------------------------------------------
// Stand-ins for the looping-sound list and the voice calls of a level change; each notes its call.
// Initialises the looping-sound list with count records.
void SoundLoopListInit(int32_t count);
// Releases every looping sound.
void SoundLoopsRelease();
// Clears the object link of every voice.
void SoundClearVoiceLinks();
// Stops every voice whose group bits meet the mask.
void SoundStopGroup(uint32_t mask);
// Plays an effect at a point for an owner object (null none) with a pitch factor; noted with the effect id.
SoundHandle SoundPlayAtScaled(int32_t effectId, const float point[3], int32_t flags, const void* owner,
                               float pitch);
// The ambient effect the engine replays (noted).
void SoundSetAmbient(int32_t effectId);
// Once a frame from the world walk: restarts or stops the looping sounds (noted).
void SoundLoopsCheck();
