// audio.h -- the sound-effects engine and sound devices: what the rest of the game uses.
// The engine's game interface, the device set-up, banks, wave files and mixer levels are real;
// speech, taunts and CD audio below stand in until they land.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The handle of a started sound (the engine's running start count), or -1.
using SoundHandle = int32_t;

namespace plat {
struct Window;
struct SoundDevice;
}
struct ViewRecord;

// ---- The sound-effects engine's game interface ---------------------------------------------
// Effect ids are signed 16-bit values. Owner keys are what the caller uses to tell its sounds
// apart (an object's address, a serial, or -1 for none). A follow pointer names three floats
// copied into the voice's position at every update (callers pass an object's position).

// Sets the engine up (channels through the bridge, voices, pending starts); the game thread's
// one-time set-up calls it after the banks and program tables are loaded.
void SoundEngineInit();
// Plays an effect at a position: the handle (also when every layer was refused), or -1 for a
// refused play (no program, no layers, muffled 1100, a start in progress, six voices of one id
// below 256, engine not set up).
SoundHandle SoundPlayAt(int32_t effectId, float x, float y, float z, const float* follow,
                        intptr_t owner);
// As SoundPlayAt, the pitch scale stored in every voice of the play (it is not heard).
SoundHandle SoundPlayAtScaled(int32_t effectId, float x, float y, float z, const float* follow,
                              intptr_t owner, float pitchScale);
// Plays an effect without position: at (0, 0, 0), no owner, non-positional for this call.
SoundHandle SoundPlay(int32_t effectId);
// Queues the speech phrase at the settings' speech volume.
void SpeechPlay(int32_t phraseId);
// The number of voices that carried the handle (0 for -1); its pending starts are dropped.
int32_t SoundStop(SoundHandle handle);
void SoundStopEffect(int32_t effectId);
void SoundStopOwner(intptr_t owner);
// Stops voices and pending starts whose layer flags meet the mask (level unload: 4096).
void SoundStopGroup(uint32_t mask);
// Stops everything but the kept effect (-1 none), clears the effect-mix addition, stops speech.
void SoundStopAll(int32_t keepEffectId);
// Voices 0-16 carrying the handle (0 for -1).
int32_t SoundHandleVoices(SoundHandle handle);
// Ambient effect (0 none): replayed every 4 engine ticks during play while replay is on.
void SoundSetAmbient(int32_t effectId);
void SoundAmbientOff();
void SoundAmbientOn();
void SoundSetNonPositional(int32_t flag);
void SoundSetListenerView(const ViewRecord* view);
// While set, effect 1100 is refused and effects other than a few are played at half volume.
void SoundSetMuffle(int32_t flag);
void SoundMute();
void SoundUnmute();
// 0..1: adds up to 40 to every voice's effect mix.
void SoundSetEffectMix(float value);
// Clears every voice's follow pointer (level unload).
void SoundClearVoiceLinks();
// The engine update: voices, pending starts, ambient replay. Returns the engine tick after it.
uint32_t SoundUpdate();

// The game music id: ignored when unchanged; 0 also stops the CD music (CdPlayGameMusic(-1)).
void MusicPlay(int32_t id);
// Stops the CD music: CdPlayGameMusic(-1).
void MusicStop();
// The music volume a region asks for, 0-255 (noted "MusicSetVolume" when it changes).
void MusicSetVolume(int32_t volume);
int32_t MusicCurrent();
extern int32_t g_MusicTrack;

// ---- Speech, taunts and CD audio (provisional) ----------------------------------------------
// Stand-ins until speech and taunts, text-to-speech and CD audio land; each notes its call
// (base/standin.h) and does as little as its callers rely on.
void UpdateTauntPlayback();
void UpdateSpeechStream();
// Noted ("QueueSpeechPhrase", phrase id) and ("QueueSpeechVolume", volume).
void QueueSpeechPhrase(int32_t phraseId, int32_t volume);
void StopSpeech();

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
