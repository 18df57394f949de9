// provisional_gameloop.cpp -- the sound engine, music, speech, taunt and CD calls of the game loop,
// standing in until the sound engine, speech and taunts, text-to-speech and CD audio land.
#include "audio/audio.h"

#include "audio/channels.h"
#include "base/standin.h"

int32_t g_MusicTrack = 0;

namespace {

int32_t s_CdMusic = -1;
uint64_t s_CdChangedAt = 0;
bool s_CdChanged = false;
bool s_CdUserMode = true;

} // namespace

// The engine's set-up creates the channels through the bridge.
void SoundEngineInit()
{
    StandInNote("SoundEngineInit", 0);
    AudioBridgeConfig config;
    AudioBridgeCreate(0, &config);
}

uint32_t SoundUpdate()
{
    StandInNote("SoundUpdate", 0);
    return 0;
}

void SoundStopAll(int32_t keepEffectId) { StandInNote("SoundStopAll", keepEffectId); }

namespace {
int32_t s_SoundMuted = 0;
int32_t s_SoundPositional = 1;
} // namespace

void SoundMute()
{
    StandInNote("SoundMute", 0);
    s_SoundMuted = 1;
}
void SoundUnmute()
{
    StandInNote("SoundUnmute", 0);
    s_SoundMuted = 0;
}
int32_t SoundMuted() { return s_SoundMuted; }
void SoundSetPositional(int32_t on)
{
    StandInNote("SoundSetPositional", on);
    s_SoundPositional = on != 0 ? 1 : 0;
}
int32_t SoundPositional() { return s_SoundPositional; }
void SpeechPlay(int32_t phraseId) { StandInNote("SpeechPlay", phraseId); }
void UpdateTauntPlayback() { StandInNote("UpdateTauntPlayback", 0); }
void UpdateSpeechStream() { StandInNote("UpdateSpeechStream", 0); }

void MusicPlay(int32_t id)
{
    StandInNote("MusicPlay", id);
    if (id == g_MusicTrack) {
        return;
    }
    g_MusicTrack = id;
    if (id == 0) {
        CdPlayGameMusic(-1);
    }
}

void MusicStop()
{
    StandInNote("MusicStop", 0);
    CdPlayGameMusic(-1);
}

int32_t MusicCurrent() { return g_MusicTrack; }

void CdPlayGameMusic(int32_t id)
{
    if (id == s_CdMusic) {
        return;
    }
    const uint64_t now = SoundClockMs();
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

int32_t CdIsGameMode() { return s_CdUserMode ? 0 : 1; }
void CdSetUserMode(int32_t on) { s_CdUserMode = on != 0; }

void SoundLoopListInit(int32_t count) { StandInNote("SoundLoopListInit", count); }
void SoundLoopsRelease() { StandInNote("SoundLoopsRelease", 0); }
void SoundClearVoiceLinks() { StandInNote("SoundClearVoiceLinks", 0); }
void SoundStopGroup(uint32_t mask) { StandInNote("SoundStopGroup", static_cast<int32_t>(mask)); }

SoundHandle SoundPlayAtScaled(int32_t effectId, const float* /*point*/, int32_t /*flags*/,
                              const void* /*owner*/, float /*pitch*/)
{
    StandInNote("SoundPlayAtScaled", effectId);
    return -1;
}

void SoundSetAmbient(int32_t effectId) { StandInNote("SoundSetAmbient", effectId); }
void SoundLoopsCheck() { StandInNote("SoundLoopsCheck", 0); }
