// provisional_music.cpp -- the music volume a region asks for, standing in until the game's
// music requests land: it notes each change.
#include "audio/audio.h"

#include "base/standin.h"

void MusicSetVolume(int32_t volume)
{
    static int32_t s_Volume = -1;
    if (volume == s_Volume) return;
    s_Volume = volume;
    StandInNote("MusicSetVolume", volume);
}
