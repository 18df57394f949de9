// provisional_gameloop.cpp -- the speech, taunt and CD calls of the game loop, standing in until
// speech and taunts, text-to-speech and CD audio land.
#include "audio/audio.h"

#include "base/standin.h"

namespace {

// The track CdPlayGameMusic last accepted. A value of -1 means stopped, which is also where
// CdReset puts it back.
int32_t s_CdMusic = -1;
uint64_t s_CdChangedAt = 0;
bool s_CdChanged = false;
bool s_CdUserMode = true;

} // namespace

void QueueSpeechPhrase(int32_t phraseId, int32_t volume)
{
    StandInNote("QueueSpeechPhrase", phraseId);
    StandInNote("QueueSpeechVolume", volume);
}

void StopSpeech() { StandInNote("StopSpeech", 0); }
void UpdateTauntPlayback() { StandInNote("UpdateTauntPlayback", 0); }
void UpdateSpeechStream() { StandInNote("UpdateSpeechStream", 0); }

void CdPlayGameMusic(int32_t id)
{
    // A request for the current track does nothing. This includes a second stop.
    if (id == s_CdMusic) {
        return;
    }
    const uint64_t now = SoundClockMs();
    // A change to a real track within CD_TRACK_CHANGE_MS of the last accepted change is dropped. A
    // stop (-1) always passes, and so does the first change after a reset, because s_CdChanged is
    // false until then.
    if (id != -1 && s_CdChanged && now - s_CdChangedAt < CD_TRACK_CHANGE_MS) {
        return;
    }
    StandInNote("CdPlayGameMusic", id);
    s_CdMusic = id;
    s_CdChangedAt = now;
    s_CdChanged = true;
}

int32_t CdCurrentMusic() { return s_CdMusic; }

void CdReset()
{
    s_CdMusic = -1;
    s_CdChangedAt = 0;
    s_CdChanged = false;
    s_CdUserMode = true;
}

int32_t InitSpeechVoices(plat::SoundDevice* /*device*/)
{
    StandInNote("InitSpeechVoices", 0);
    return 0;
}

void ResetTauntFiles() { StandInNote("ResetTauntFiles", 0); }

// Inverted flag: this returns 1 only after CdSetUserMode(0).
int32_t CdIsGameMode() { return s_CdUserMode ? 0 : 1; }
void CdSetUserMode(int32_t on) { s_CdUserMode = on != 0; }

void MusicSetVolume(int32_t volume)
{
    // Starts at -1, so the first call with any volume of 0 or above is noted. Repeats of the same
    // value are not noted.
    static int32_t s_Volume = -1;
    if (volume == s_Volume) return;
    s_Volume = volume;
    StandInNote("MusicSetVolume", volume);
}
