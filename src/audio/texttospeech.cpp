// texttospeech.cpp -- text-to-speech voices: the installed voices listed with -Speech, a voice for
// each player character, and texts spoken with a voice or as a character.
#include <cstdio>
#include <cstring>

#include "audio/audio.h"
#include "base/switches.h"
#include "input/input.h"
#include "platform/speech/speech.h"

namespace {

// The voice each character asks for by name; without it the character takes VOICEINDEX's.
constexpr const char* DEFAULT_VOICE_NAMES[SPEECH_CHARACTERS] = {
    "Mike",   "Mary",         "Brutus",       "Brutus", "Sam",          "RoboSoft One",
    "RoboSoft Two", "Freddy", "Mike in Space", "RoboSoft Six", "RoboSoft Five"};

// mode is the description filled in by enumeration; the voice is opened from it on s_Device.
struct VoiceSlot {
    plat::SpeechVoiceMode mode;
    plat::SpeechVoice* voice = nullptr;   // set once the voice is opened
};

// This is the device passed to InitSpeechVoices; voices are opened on it, and ReleaseSpeechVoices
// clears it.
plat::SoundDevice* s_Device = nullptr;
VoiceSlot s_Voices[SPEECH_VOICES_MAX];
int32_t s_VoiceCount = 0;
// Each character's voice index, -1 until InitSpeechVoices assigns one and again after
// ReleaseSpeechVoices.
int32_t s_CharacterVoices[SPEECH_CHARACTERS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Before enumeration, or after a release, s_VoiceCount is 0, so every index is invalid.
bool ValidVoice(int32_t i) { return i >= 0 && i < s_VoiceCount; }

// Lists the installed voices, only in text-to-speech mode: 1 when there are any.
int32_t EnumSpeechVoices()
{
    // The count is reset first, so a failed enumeration leaves no voices listed.
    s_VoiceCount = 0;
    if (g_CommandLine.speech == 0)
        return 0;
    plat::SpeechEnumerator* enumerator = nullptr;
    if (plat::SpeechCreateEnumerator(&enumerator) != plat::SPEECH_OK)
        return 0;
    // Voices past SPEECH_VOICES_MAX are not listed.
    while (s_VoiceCount < SPEECH_VOICES_MAX &&
           plat::SpeechEnumNext(enumerator, &s_Voices[s_VoiceCount].mode) == plat::SPEECH_OK)
        ++s_VoiceCount;
    plat::SpeechReleaseEnumerator(enumerator);
    // Voice 0 becomes current only when at least one voice was listed; otherwise g_VoiceIndex
    // keeps its value.
    if (s_VoiceCount > 0)
        g_VoiceIndex = 0;
    return s_VoiceCount > 0 ? 1 : 0;
}

// 0 when voice i is ready; once per voice. A failure leaves it unopened.
int32_t OpenSpeechVoice(int32_t i)
{
    if (!ValidVoice(i))
        return plat::SPEECH_ERR_INVALID_PARAM;
    VoiceSlot& slot = s_Voices[i];
    // An already-open voice answers 0 without being opened again.
    if (slot.voice)
        return 0;
    return plat::SpeechOpenVoice(s_Device, slot.mode, &slot.voice);
}

// The match is exact and case-sensitive, the first match wins, and the result is -1 when no voice
// has the name.
int32_t FindVoice(const char* name)
{
    for (int32_t i = 0; i < s_VoiceCount; ++i)
        if (std::strcmp(s_Voices[i].mode.name, name) == 0)
            return i;
    return -1;
}

} // namespace

int32_t InitSpeechVoices(plat::SoundDevice* device)
{
    // Releasing first closes the voices of any earlier set-up and clears the character mapping
    // before it is rebuilt.
    ReleaseSpeechVoices();
    s_Device = device;
    const int32_t available = EnumSpeechVoices();
    for (int32_t c = 0; c < SPEECH_CHARACTERS; ++c) {
        const int32_t named = FindVoice(DEFAULT_VOICE_NAMES[c]);
        // A character whose named voice is missing takes the current voice index, which is 0
        // whenever any voice was listed.
        s_CharacterVoices[c] = named >= 0 ? named : CurrentVoiceIndex();
    }
    // Open failures are ignored here but shown in the log; SpeakWithVoice and SetCharacterVoice
    // try to open the voice again later.
    for (int32_t i = 0; i < s_VoiceCount; ++i)
        OpenSpeechVoice(i);
    if (available) {
        std::fprintf(stderr, "Speech: %d voices\n", s_VoiceCount);
        for (int32_t i = 0; i < s_VoiceCount; ++i)
            std::fprintf(stderr, "Speech: voice %d: %s%s\n", i, s_Voices[i].mode.name,
                        s_Voices[i].voice ? "" : " (cannot be opened)");
        for (int32_t c = 0; c < SPEECH_CHARACTERS; ++c)
            std::fprintf(stderr, "Speech: character %d speaks with voice %d (%s)\n", c, s_CharacterVoices[c],
                        ValidVoice(s_CharacterVoices[c]) ? VoiceName(s_CharacterVoices[c]) : "none");
    }
    // The result says whether voices were listed, not whether any could be opened.
    return available;
}

int32_t SpeakWithVoice(const char* text, int32_t voice)
{
    // The voice is opened on first use if set-up could not open it. Text is refused when voice
    // output is disabled.
    if (!ValidVoice(voice) || g_DisableVoice != 0 || !text || OpenSpeechVoice(voice) != 0)
        return 0;
    // The length passed includes the terminating null.
    return plat::SpeechSpeak(s_Voices[voice].voice, text, std::strlen(text) + 1) ==
                   plat::SPEECH_OK
               ? 1
               : 0;
}

int32_t SpeakAsCharacter(const char* text, int32_t character)
{
    if (character < 0 || character >= SPEECH_CHARACTERS)
        return 0;
    return SpeakWithVoice(text, s_CharacterVoices[character]);
}

int32_t SetCharacterVoice(int32_t character, int32_t voice)
{
    // An invalid index or a voice that will not open is refused, and the character keeps its
    // previous voice.
    if (character < 0 || character >= SPEECH_CHARACTERS || OpenSpeechVoice(voice) != 0)
        return 0;
    s_CharacterVoices[character] = voice;
    return 1;
}

int32_t CharacterVoice(int32_t character)
{
    // With no voices listed the answer is -1, whatever the mapping holds.
    if (s_VoiceCount == 0 || character < 0 || character >= SPEECH_CHARACTERS)
        return -1;
    return s_CharacterVoices[character];
}

int32_t VoiceCount() { return s_VoiceCount; }
int32_t CurrentVoiceIndex() { return g_VoiceIndex; }
const char* VoiceName(int32_t voice) { return ValidVoice(voice) ? s_Voices[voice].mode.name : nullptr; }

void ReleaseSpeechVoices()
{
    // Afterwards the count, device and mapping are all reset, so every index is refused until
    // InitSpeechVoices runs again.
    for (int32_t i = 0; i < s_VoiceCount; ++i) {
        plat::SpeechReleaseVoice(s_Voices[i].voice);
        s_Voices[i].voice = nullptr;
    }
    s_VoiceCount = 0;
    s_Device = nullptr;
    for (int32_t& v : s_CharacterVoices)
        v = -1;
}
