// provisional_positional.cpp -- positional effects as the world plays them, standing in until
// the sound-effects engine lands.
#include "audio/audio.h"
#include "base/standin.h"

SoundHandle SoundPlayAt(int32_t effectId, float /*x*/, float /*y*/, float /*z*/, const float* /*follow*/,
                        intptr_t /*key*/)
{
    StandInNote("SoundPlayAt", effectId);
    return -1;
}
