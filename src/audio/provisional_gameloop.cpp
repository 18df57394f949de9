// provisional_gameloop.cpp -- the sound, music and device calls of the game loop and start-up,
// standing in until the sound engine, CD audio and the device set-up land.
#include "audio/audio.h"

#include <cstdlib>

#include "base/standin.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"
#include "platform/ui/messagebox.h"

int32_t g_MusicTrack = 0;

namespace {

int32_t s_CdMusic = -1;
uint64_t s_CdChangedAt = 0;
bool s_CdChanged = false;

const char* BankPath(int32_t rate, int32_t coded)
{
    if (rate == 22050) {
        return "data\\q5snd.22c";
    }
    return coded != 0 ? "data\\q5snd.11c" : "data\\q5snd.11k";
}

bool BankExists(const char* storedPath)
{
    plat::File* file = plat::FileOpen(plat::ResolvePath(storedPath), plat::FileMode::Read);
    if (file == nullptr) {
        return false;
    }
    plat::FileClose(file);
    return true;
}

} // namespace

void SoundEngineInit() { StandInNote("SoundEngineInit", 0); }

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
    const uint64_t now = plat::TickMs();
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
}

int32_t CreateSoundDevice(plat::Window* /*window*/)
{
    StandInNote("CreateSoundDevice", 0);
    return 1;
}

int32_t SoundAvailable() { return 1; }

uint32_t SoundBankPresence(plat::Window* window)
{
    uint32_t mask = 0;
    if (BankExists("data\\q5snd.11c")) mask |= SOUND_BANK_11C;
    if (BankExists("data\\q5snd.11k")) mask |= SOUND_BANK_11K;
    if (BankExists("data\\q5snd.22c")) mask |= SOUND_BANK_22C;
    if (mask == 0) {
        plat::MessageBox(window,
                         "No sound effect files found!\nVital Ulmar2 files may have been deleted.",
                         "Error", plat::MbButtons::Ok, plat::MbIcon::Error);
        std::exit(1);
    }
    return mask;
}

int32_t SoundLoadBanks(plat::Window* /*window*/, int32_t rate, int32_t coded)
{
    StandInNote("SoundLoadBanks", rate);
    return BankExists(BankPath(rate, coded)) ? 1 : 0;
}

void SoundLoopListInit(int32_t count) { StandInNote("SoundLoopListInit", count); }
void SoundLoopsRelease() { StandInNote("SoundLoopsRelease", 0); }
void SoundClearVoiceLinks() { StandInNote("SoundClearVoiceLinks", 0); }
void SoundStopGroup(uint32_t mask) { StandInNote("SoundStopGroup", static_cast<int32_t>(mask)); }
