// speech.cpp -- the in-memory speech engine: its voices, the records of what they were given, and
// the tones that stand for the words.
#include "platform/speech/speech.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <numbers>

#include "platform/sound/sound.h"

namespace plat {

namespace {

// Word tones are mono 16-bit at this rate. With SPEECH_WORD_MS at 150, one word is 22050 * 150 /
// 1000 = 3307 frames, because integer division drops the half frame.
constexpr uint32_t WORD_RATE = 22050;
constexpr double WORD_AMPLITUDE = 8000.0;
// The voice at enumeration index i gets 140 + 30 * (i % 12) Hz. The nine default voices therefore
// run from 140 Hz (Mike) to 380 Hz (Mike in Space), and a thirteenth voice would repeat 140 Hz.
constexpr uint32_t BASE_PITCH_HZ = 140;
constexpr uint32_t PITCH_STEP_HZ = 30;

const std::vector<std::string> DEFAULT_VOICES = {
    "Mike",          "Mary",         "Brutus", "RoboSoft One", "RoboSoft Two", "RoboSoft Five",
    "RoboSoft Six",  "Freddy",       "Mike in Space"};

// Guards the voice list, the failing name and the records. A voice's own buffer list is not under
// it.
std::mutex g_Lock;
std::vector<std::string> g_Voices = DEFAULT_VOICES;
std::string g_FailingVoice;
std::vector<SpeechRecord> g_Records;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Counts runs of non-blank characters and stops at `bytes` or at the first NUL, whichever comes
// first. For example, "hi  there" gives 2, and text of only blanks gives 0.
int32_t WordCount(const char* text, size_t bytes)
{
    int32_t words = 0;
    bool inWord = false;
    for (size_t i = 0; i < bytes && text[i] != '\0'; ++i) {
        const bool blank = IsBlank(text[i]);
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    return words;
}

} // namespace

// Holds its own copy of the names taken at creation, so changing the installed voices later does
// not change what it lists.
struct SpeechEnumerator {
    std::vector<std::string> names;
    size_t next = 0;
};

struct SpeechVoice {
    SoundDevice* device = nullptr;
    std::string name;
    uint32_t pitchHz = 0;
    std::vector<SoundBuffer*> buffers;   // words handed over, playing or done
};

int32_t SpeechCreateEnumerator(SpeechEnumerator** out)
{
    if (!out)
        return SPEECH_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> hold(g_Lock);
    *out = nullptr;
    // With no voices installed, the answer is SPEECH_ERR_NOT_INSTALLED and *out stays null.
    if (g_Voices.empty())
        return SPEECH_ERR_NOT_INSTALLED;
    *out = new SpeechEnumerator{g_Voices, 0};
    return SPEECH_OK;
}

int32_t SpeechEnumNext(SpeechEnumerator* enumerator, SpeechVoiceMode* out)
{
    if (!enumerator || !out)
        return SPEECH_ERR_INVALID_PARAM;
    if (enumerator->next >= enumerator->names.size())
        return SPEECH_ERR_NO_MORE;
    const size_t i = enumerator->next++;
    *out = SpeechVoiceMode{};
    // Names longer than SPEECH_NAME_CHARS - 1 characters are cut short to fit with their NUL.
    std::snprintf(out->name, sizeof(out->name), "%s", enumerator->names[i].c_str());
    out->pitchHz = BASE_PITCH_HZ + PITCH_STEP_HZ * static_cast<uint32_t>(i % 12);
    // The serial is the voice's index in the copied list. SpeechOpenVoice checks it against the
    // current list.
    out->serial = static_cast<uint32_t>(i);
    return SPEECH_OK;
}

void SpeechReleaseEnumerator(SpeechEnumerator* enumerator) { delete enumerator; }

int32_t SpeechOpenVoice(SoundDevice* device, const SpeechVoiceMode& mode, SpeechVoice** out)
{
    if (!out)
        return SPEECH_ERR_INVALID_PARAM;
    *out = nullptr;
    if (!device)
        return SPEECH_ERR_NO_AUDIO;
    std::lock_guard<std::mutex> hold(g_Lock);
    // Fails when the list changed since enumeration so that the index no longer holds this name,
    // or when the name is the one set to fail.
    if (mode.serial >= g_Voices.size() || g_Voices[mode.serial] != mode.name ||
        g_FailingVoice == mode.name)
        return SPEECH_ERR_NO_VOICE;
    *out = new SpeechVoice{device, mode.name, mode.pitchHz, {}};
    return SPEECH_OK;
}

int32_t SpeechSpeak(SpeechVoice* voice, const char* text, size_t bytes)
{
    if (!voice || !text || bytes == 0)
        return SPEECH_ERR_INVALID_PARAM;
    {
        std::lock_guard<std::mutex> hold(g_Lock);
        size_t length = 0;
        // The recorded text stops at the terminating NUL or at `bytes`, so it never includes the
        // terminator.
        while (length < bytes && text[length] != '\0')
            ++length;
        g_Records.push_back(SpeechRecord{voice->name, std::string(text, length)});
    }
    // Words that finished sounding give their buffers back.
    for (auto it = voice->buffers.begin(); it != voice->buffers.end();) {
        uint32_t status = 0;
        // A buffer is kept only while its status reads OK and playing. A one-shot that ended, a
        // lost buffer (which stops) or a status error each get released here.
        if (SoundBufferGetStatus(*it, &status) == SOUND_OK && (status & SOUND_STATUS_PLAYING)) {
            ++it;
            continue;
        }
        SoundBufferRelease(*it);
        it = voice->buffers.erase(it);
    }
    const int32_t words = WordCount(text, bytes);
    // Blank text is still recorded but makes no buffer.
    if (words == 0)
        return SPEECH_OK;
    const uint32_t wordFrames = WORD_RATE * SPEECH_WORD_MS / 1000;
    const uint32_t frames = wordFrames * static_cast<uint32_t>(words);
    WaveFormat format;
    format.formatTag = 1;
    format.channels = 1;
    format.samplesPerSec = WORD_RATE;
    format.bitsPerSample = 16;
    format.blockAlign = 2;
    format.avgBytesPerSec = WORD_RATE * 2;
    SoundBufferDesc desc;
    // There is no frequency control, so these buffers always play at WORD_RATE.
    desc.flags = SOUND_BUFFER_STATIC | SOUND_BUFFER_LOC_SOFTWARE | SOUND_BUFFER_CTRL_VOLUME;
    desc.bytes = frames * 2;
    desc.format = &format;
    SoundBuffer* buffer = nullptr;
    if (SoundCreateBuffer(voice->device, desc, &buffer) != SOUND_OK)
        return SPEECH_ERR_NO_AUDIO;
    void* data = nullptr;
    uint32_t size = 0;
    // With SOUND_LOCK_ENTIRE_BUFFER the whole buffer comes back as the first region, so `size`
    // spans every word.
    if (SoundBufferLock(buffer, 0, desc.bytes, &data, &size, nullptr, nullptr,
                        SOUND_LOCK_ENTIRE_BUFFER) != SOUND_OK) {
        SoundBufferRelease(buffer);
        return SPEECH_ERR_NO_AUDIO;
    }
    int16_t* samples = static_cast<int16_t*>(data);
    for (uint32_t i = 0; i < size / 2; ++i) {
        // The phase restarts at each word boundary, so every word's tone starts at zero. At 200 Hz
        // one cycle is 110.25 frames, so about 30 cycles fit in a word.
        const uint32_t n = i % wordFrames;
        samples[i] = static_cast<int16_t>(std::lround(
            WORD_AMPLITUDE * std::sin(2.0 * std::numbers::pi * voice->pitchHz * n / WORD_RATE)));
    }
    SoundBufferUnlock(buffer, data, size, nullptr, 0);
    // Flags 0 play the tone once. When it reaches its end it stops playing, and the next
    // SpeechSpeak releases it.
    SoundBufferPlay(buffer, 0);
    voice->buffers.push_back(buffer);
    return SPEECH_OK;
}

// Releases every buffer the voice still holds, whether it is still playing or not.
void SpeechReleaseVoice(SpeechVoice* voice)
{
    if (!voice)
        return;
    for (SoundBuffer* b : voice->buffers)
        SoundBufferRelease(b);
    delete voice;
}

std::vector<std::string> SpeechDefaultVoices() { return DEFAULT_VOICES; }

void SpeechSetVoices(const std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_Voices = names;
    // The records are cleared along with the list, so a test starts from no records.
    g_Records.clear();
}

void SpeechResetVoices()
{
    SpeechSetVoices(DEFAULT_VOICES);
    // Also clears the failing voice, bringing both settings back to how they start.
    SpeechSetFailingVoice("");
}

void SpeechSetFailingVoice(const std::string& name)
{
    std::lock_guard<std::mutex> hold(g_Lock);
    g_FailingVoice = name;
}

std::vector<SpeechRecord> SpeechRecords()
{
    std::lock_guard<std::mutex> hold(g_Lock);
    return g_Records;
}

} // namespace plat
