// audio.h -- the sound-effects engine and sound devices: what the rest of the game uses.
// The engine's game interface, the device set-up, banks, wave files, mixer levels, speech phrases,
// taunts, text-to-speech and CD audio.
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
// The listener until the next start or voice update chooses the nearest view (a copy of the view's).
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
// On the game thread (the default) it first takes the game's copy; on the sound thread
// (-soundThread) it reads only the copy the game thread handed over last.
uint32_t SoundUpdate();
// The game thread hands the engine what the engine reads of the game (SoundGameCopy: the volumes,
// stereo, the legal screen and cut-scene flags, and the views' listeners), under the engine lock.
// The game loop calls it every pass; the game operations that read the game (the plays, speech,
// the CD music) take a copy of their own first, so they read the game as it is.
void SoundTakeGameCopy();

// The game music id: ignored when unchanged; 0 also stops the CD music (CdPlayGameMusic(-1)).
void MusicPlay(int32_t id);
// Stops the CD music: CdPlayGameMusic(-1).
void MusicStop();
// The music volume a region asks for, 0-255: every sound update then applies the music volume
// setting scaled by volume / 255 (0: the region asks for none, the setting holds as it is).
void MusicSetVolume(int32_t volume);
int32_t MusicCurrent();
extern int32_t g_MusicTrack;

// ---- Speech phrases and taunts ---------------------------------------------------------------
// Spoken lines bypass the effects engine. A speech phrase is a run of speech-bank entries queued
// in a ring of 16 and streamed one entry at a time through the speech buffer; taunts and
// multiplayer announcements wait in a queue of 16 and play one at a time through the taunt
// buffer, from the taunt bank or from a WAV file in the "taunts" folder that replaces a bank
// taunt. The game thread serves both queues every few frames.

inline constexpr int32_t SPEECH_PHRASE_SLOTS = 140;     // phrase slots 0..139
inline constexpr int32_t SPEECH_ADVERT_SLOTS = 68;      // DISABLEADON refuses the slots below
inline constexpr int32_t TAUNT_PREFIX_COUNT = 9;
inline constexpr int32_t TAUNT_CHARACTER_TYPES = 11;    // character types 0..10
inline constexpr int32_t TAUNTS_PER_PREFIX = 80;        // taunts 1..80 of prefixes 0..7
inline constexpr int32_t RAPT_TAUNTS = 65;              // taunts 1..65 of "rapt" (prefix 8)
inline constexpr int32_t TAUNT_MULTIPLAYER_BASE = 705;  // multiplayer sound n is entry 705 + n
inline constexpr int32_t TAUNT_FLAG_CAPTURE_ENTRY = 785; // and 786: the two flag-capture sounds
// The four-letter prefixes of the taunt files, in table order.
extern const char* const TAUNT_PREFIXES[TAUNT_PREFIX_COUNT];

// Queues the run of the phrase at a volume byte 0..255. The phrase already current: 0 and no
// change (also after it ended, until its queue ran empty). Otherwise speech stops first; an id
// below 0 or a volume of 0 then answers 1. 1 when queued; 0 when the phrase has no slot, its slot
// is outside 0..139, or DISABLEADON is on and the slot is below 68.
int32_t QueueSpeechPhrase(int32_t phraseId, int32_t volume);
// Appends speech-bank entries first, first + 1, ... (count of them) while fewer than 16 wait.
void QueueSpeechSamples(int32_t first, int32_t count);
// Stops the speech buffer, empties the ring; no phrase is current.
void StopSpeech();
// The phrase whose run is queued or playing, -1 none; and the entries waiting.
int32_t SpeechCurrentPhrase();
int32_t SpeechQueuedCount();
// Per-frame service (channels made and g_SoundOn set): while the speech buffer plays nothing;
// else the next entry is read into the buffer's tail and played once. Unreadable entries,
// entries larger than the buffer and entries not 11,025 Hz mono 16-bit are skipped.
void UpdateSpeechStream();

// Taunt n (1..80; 1..65 for character type 10) of a character type 0..10 at a volume and pan in
// hundredths of a decibel: the player's file when the "taunts" folder holds one, else the bank.
// 1 when queued.
int32_t PlayCharacterTaunt(int32_t n, int32_t characterType, int32_t volume, int32_t pan);
// The taunt heard from a position by the listener's view: 0 when n < 0 or the position is out
// of hearing; else PlayCharacterTaunt at the distance's volume and the position's pan.
int32_t PlayTauntAt(int32_t n, int32_t characterType, const float position[3],
                    const ViewRecord* view);
// Multiplayer sound n (0..81): 80 and 81 the flag-capture files, others bank entry n + 705.
int32_t PlayMultiplayerSound(int32_t n);
// Taunt-bank entry (785 and 786: the flag-capture files) at full volume, centred.
int32_t PlayTauntBankEntry(int32_t entry);
// Queues a bank entry, or a file of the "taunts" folder (file non-null and not empty); 1 when
// queued. Refused without channels or g_SoundOn, while DISABLETAUNTS is on, for a bank entry
// TauntIndexValid refuses, a file name over 99 characters, or when 16 taunts wait.
int32_t QueueTaunt(int32_t entry, int32_t volume, int32_t pan, const char* file);
// Per-frame service (channels made and g_SoundOn set): plays the head taunt once the taunt
// buffer is quiet; a bank entry played just before is replayed from its buffer, a file is always
// read again.
void UpdateTauntPlayback();
// Clears the override flags and marks every "taunts\<prefix>nnnn.wav" the folder holds.
void ResetTauntFiles();
// Marks one found name of a prefix (0..8): exactly 12 characters, one '.' after the prefix, four
// digits before it, and a taunt number 1..80 (1..65 for "rapt"); other names are ignored.
void ScanTauntFiles(const char* name, int32_t prefixIndex);
// Whether taunt n of a prefix has a file (0 outside the prefix's range).
int32_t TauntFileOverride(int32_t prefixIndex, int32_t n);


// ---- Text-to-speech voices ------------------------------------------------------------------
// With -Speech the installed voices are listed (up to 255) and each of the 11 player characters
// speaks with the voice of its default name, else with VOICEINDEX's. Calls come from the game
// thread (chat, console); set-up and release from the start-up shell's device calls.
inline constexpr int32_t SPEECH_VOICES_MAX = 255;
inline constexpr int32_t SPEECH_CHARACTERS = 11;
// Lists the voices, gives every character its voice and opens every voice: 1 when voices exist.
int32_t InitSpeechVoices(plat::SoundDevice* device);
// 1 when the text was handed to voice i; 0 for an invalid index, no voices, DISABLEVOICE, a voice
// that cannot be opened or no text.
int32_t SpeakWithVoice(const char* text, int32_t voice);
// The same with the character's (0..10) voice.
int32_t SpeakAsCharacter(const char* text, int32_t character);
// 1 when the voice opens and is stored for the character.
int32_t SetCharacterVoice(int32_t character, int32_t voice);
// The character's voice index; -1 without voices or outside 0..10.
int32_t CharacterVoice(int32_t character);
int32_t VoiceCount();
// VOICEINDEX.
int32_t CurrentVoiceIndex();
// The voice's name; null outside the list.
const char* VoiceName(int32_t voice);
// Releases every opened voice and forgets the list (before the sound device goes).
void ReleaseSpeechVoices();

// ---- CD audio -------------------------------------------------------------------------------
// Game music from the CD's audio tracks: music ids map to tracks, changes are rate-limited, and
// the console's CD commands take the drive over (user mode, USEPERSONALCD). One lock guards the
// state: notifications and the close come on the main thread while the game thread plays music.
inline constexpr uint32_t CD_TRACK_CHANGE_MS = 3000;
inline constexpr int32_t CD_ERROR_TEXT_CHARS = 80;
// 1 when the first CD-ROM drive opened (notifying the window); 0 without one.
int32_t CdOpenFirstDrive(plat::Window* window);
// Closes an open device first; opens "X:" shareable with the window to notify, time format tracks.
// 1 when opened; on failure it is closed again and the answer is 0.
int32_t CdOpenDrive(plat::Window* window, char driveLetter);
// 0 when closed (stopped first when it plays); else the error code.
int32_t CdClose();
// 0 when stopped (or nothing to stop); the error code when the stop failed.
int32_t CdStop();
// The mode (525 stopped, 526 playing, 529 paused; 0 when closed or on error), with the flags
// updated; other answers are counted.
int32_t CdStatus();
// A notification from the device: its status is read.
void CdNotify();
// 0 when track t plays to the start of t + 1 (to the end for the last track); 1 when the disc has
// fewer tracks or the play fails (which closes the device).
int32_t CdPlayTrackOnce(int32_t track);
// 0 when track t plays to the end of the disc; 1 when the disc has fewer tracks or the play fails.
int32_t CdPlayFromTrack(int32_t track);
// Tracks on the disc; -2 when not open, -1 on error.
int32_t CdTrackCount();
// The track the game started (-1 none).
int32_t CdCurrentTrack();
// 1 with the track's length: minutes and seconds.
int32_t CdTrackLength(int32_t track, int32_t* minutes, int32_t* seconds);
int32_t CdIsOpen();
// The open drive's letter (upper case), 0 when closed.
char CdDriveLetter();
// 1 when the game chooses the tracks (not user mode).
int32_t CdIsGameMode();
// User mode on (the console's CD commands) or off.
void CdSetUserMode(int32_t on);
// Plays the game's music id: rate-limited to a change per 3,000 ms (a stop, -1, never waits);
// 23 while the legal screen shows; in user mode only stops; nothing while music is off.
void CdPlayGameMusic(int32_t id);
// The flags, the last error and the count of unrecognised mode answers (console, tests).
int32_t CdIsPlaying();
int32_t CdIsPaused();
int32_t CdLastError();
const char* CdLastErrorText();
int32_t CdUnrecognisedModes();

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
// While paused (non-zero), audio's clock stands still where the pause began, so the device mixes
// nothing and every sound holds where it was; when the pause ends the clock goes on from there.
// The game thread pauses it while the shell has suspended the game.
void SoundPauseOutput(int32_t paused);

// Creates the device: the cooperative level of the command line, the primary buffer in the output
// format (rate, stereo switch, 16 bits), text-to-speech voices (the ten-line box when -Speech
// finds none). 1 with g_SoundOn set; 0 (logged, g_SoundOn 0) when the device, the cooperative
// level or the primary buffer fails, after which every sound operation does nothing.
int32_t CreateSoundDevice(plat::Window* window);
// The window CreateSoundDevice was given (CD notifications go there too).
plat::Window* SoundDeviceWindow();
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
// Atomic: the sound timer's update reads it on the main thread while the game thread writes it.
extern std::atomic<int32_t> g_MusicUnderwater;
// Non-zero after SetMusicVolume applied 0.
int32_t MusicVolumeOff();
// CD music's gain: the first CD-audio line's level over its maximum, 0 when muted or missing.
float CdMusicGain();
// Forgets the last music volume applied and the saved levels (tests).
void MixerLevelsReset();
