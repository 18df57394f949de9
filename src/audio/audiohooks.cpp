// audiohooks.cpp -- the hooks' defaults: zero words, no legal screen or cut-scene, and no view.
#include "audio/audiohooks.h"

namespace {

int32_t Never() { return 0; }
void NoGame(SoundGameCopy* copy) { *copy = SoundGameCopy{}; }
// A view the game has not described hears from the origin, looking along +z.
SoundListener AtOrigin(const ViewRecord* /*view*/)
{
    SoundListener listener;
    for (int32_t i = 0; i < 4; ++i)
        listener.cameraMatrix[i * 5] = 1.0f;
    return listener;
}

} // namespace

constinit AudioHooks g_AudioHooks = {
    .effectsVolumeStep = Never,
    .copyGame = NoGame,
    .listenerOf = AtOrigin,
};
