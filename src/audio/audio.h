// audio.h -- the sound-effects engine and sound devices: what the rest of the game uses.
// Provisional: SoundPlay stands in here until the audio subsystem lands; it only notes each call.
#pragma once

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
// Stand-ins for the sound-effects engine, music, speech, CD audio and sound devices that the game
// thread and start-up call. Replaced by the sound engine's game interface, speech and taunts, CD
// audio and the device set-up when the audio subsystem lands; until then each notes its call
// (base/standin.h) and does as little as its callers rely on.
namespace plat { struct Window; }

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

// Provisional device set-up: 1.
int32_t CreateSoundDevice(plat::Window* window);
int32_t SoundAvailable();
inline constexpr uint32_t SOUND_BANK_11C = 1;   // data\q5snd.11c, 11 kHz coded
inline constexpr uint32_t SOUND_BANK_11K = 2;   // data\q5snd.11k, 11 kHz uncoded
inline constexpr uint32_t SOUND_BANK_22C = 4;   // data\q5snd.22c, 22 kHz coded
// The mask of the effects banks present. With none it shows "No sound effect files found!..."
// and ends the program with exit code 1.
uint32_t SoundBankPresence(plat::Window* window);
// 1 when the effects bank of the rate (11025 or 22050) and form is present, else 0.
int32_t SoundLoadBanks(plat::Window* window, int32_t rate, int32_t coded);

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

// ---- Launcher sounds (provisional) ------------------------------------------------------
// Stand-ins until the sound device set-up lands: PlayWaveFile records each call (path, keep
// playing, loop, volume and pan in hundredths of a decibel) and answers 1; SfxVolumeAttenuation
// turns the settings' effects volume into an attenuation (255 gives -1030, 0 gives -5000).
int32_t PlayWaveFile(const char* path, int32_t keepPlaying, int32_t loop, int32_t volume, int32_t pan);
int32_t SfxVolumeAttenuation();
struct WaveFileCall {
    std::string path;
    int32_t keepPlaying, loop, volume, pan;
};
std::vector<WaveFileCall> WaveFileCalls();
void WaveFileCallsClear();
