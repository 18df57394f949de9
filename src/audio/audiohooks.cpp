// audiohooks.cpp -- the hooks' defaults: zero words, no legal screen or cut-scene, and no view.
#include "audio/audiohooks.h"

namespace {

const uint8_t s_ZeroByte = 0;
const float s_Origin[3] = {0.0f, 0.0f, 0.0f};
const float s_Identity[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

int32_t Never() { return 0; }
const ViewRecord* NoView() { return nullptr; }
const ViewRecord* NoNextView(const ViewRecord* /*view*/) { return nullptr; }
ListenerParts NoListener(const ViewRecord* /*view*/) { return ListenerParts{s_Origin, s_Identity, 0.0f}; }

} // namespace

constinit AudioHooks g_AudioHooks = {
    .musicVolume = &s_ZeroByte,
    .effectsVolume = &s_ZeroByte,
    .speechVolume = &s_ZeroByte,
    .stereo = &s_ZeroByte,
    .effectsVolumeStep = Never,
    .legalScreenMode = Never,
    .cinemaIsPlaying = Never,
    .cinemaCameraActive = Never,
    .viewsUnset = Never,
    .usedViewsHead = NoView,
    .nextView = NoNextView,
    .builtInView = NoView,
    .listenerParts = NoListener,
};

ListenerParts ListenerPartsOf(const ViewRecord* view)
{
    return view != nullptr ? g_AudioHooks.listenerParts(view) : NoListener(view);
}
