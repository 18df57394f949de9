// speech.h -- the host's text-to-speech engine as the game expects it: an enumerator of the
// installed voices (one voice record at a time), a voice opened on an audio destination bound to
// a sound device, and text handed to it. On this host the voices exist only in memory (the nine
// names of SpeechDefaultVoices unless a test sets others); speaking is asynchronous: each word
// is a 150-ms tone at the voice's pitch, played once in a buffer of the sound device, and every
// (voice, text) handed over is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct SoundDevice;
struct SpeechEnumerator;
struct SpeechVoice;

inline constexpr int32_t SPEECH_OK = 0;
inline constexpr int32_t SPEECH_ERR_NOT_INSTALLED = 1;   // no speech engine on the host
inline constexpr int32_t SPEECH_ERR_NO_MORE = 2;         // the enumerator listed every voice
inline constexpr int32_t SPEECH_ERR_NO_VOICE = 3;        // the voice cannot be found or opened
inline constexpr int32_t SPEECH_ERR_INVALID_PARAM = 4;
inline constexpr int32_t SPEECH_ERR_NO_AUDIO = 5;        // the sound device cannot take a voice

inline constexpr size_t SPEECH_NAME_CHARS = 262;
inline constexpr uint32_t SPEECH_WORD_MS = 150;

// One voice record as the enumerator gives it.
struct SpeechVoiceMode {
    char name[SPEECH_NAME_CHARS] = {};
    uint32_t pitchHz = 0;
    uint32_t serial = 0;   // finds the voice again when it is opened
};

int32_t SpeechCreateEnumerator(SpeechEnumerator** out);
// The next voice record; SPEECH_ERR_NO_MORE after the last.
int32_t SpeechEnumNext(SpeechEnumerator* enumerator, SpeechVoiceMode* out);
void SpeechReleaseEnumerator(SpeechEnumerator* enumerator);

// Opens the voice of the record on an audio destination bound to the sound device.
int32_t SpeechOpenVoice(SoundDevice* device, const SpeechVoiceMode& mode, SpeechVoice** out);
// Hands text over (bytes counts its terminating NUL); the call returns before the words sound.
int32_t SpeechSpeak(SpeechVoice* voice, const char* text, size_t bytes);
// Stops the voice's words and releases their buffers and the voice; before the device goes.
void SpeechReleaseVoice(SpeechVoice* voice);

// The installed voices on this host by default.
std::vector<std::string> SpeechDefaultVoices();

// ---- Test hooks -------------------------------------------------------------------------
// Replaces the installed voices (none: no speech engine at all); the records are cleared.
void SpeechSetVoices(const std::vector<std::string>& names);
void SpeechResetVoices();
// Opening a voice of this name fails from now on (empty: none fails).
void SpeechSetFailingVoice(const std::string& name);
struct SpeechRecord {
    std::string voice;
    std::string text;
};
std::vector<SpeechRecord> SpeechRecords();

} // namespace plat
