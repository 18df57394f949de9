// servicelinks.cpp -- hands the services below the game (sound, input, pads) what they read and
// ask of it: the settings' words, the modes, the menus, the players, the views, the sessions and
// the message log. Each hook calls what the service called before it was handed down.
#include "audio/audiohooks.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "player/views.h"
#include "world/world.h"

void HandDownServiceHooks()
{
    AudioHooks& a = g_AudioHooks;
    const GameSettingsBlock& s = g_GameState.settings;
    a.musicVolume = &s.musicVolume;
    a.effectsVolume = &s.effectsVolume;
    a.speechVolume = &s.speechVolume;
    a.stereo = &s.stereo;
    a.effectsVolumeStep = GetEffectsVolumeStep;
    a.legalScreenMode = IsLegalScreenMode;
    a.cinemaIsPlaying = CinemaIsPlaying;
    a.cinemaCameraActive = CinemaCameraActive;
    a.viewsUnset = [] { return g_Views.noViews; };
    a.usedViewsHead = [] { return static_cast<const ViewRecord*>(g_Views.usedViews.head); };
    a.nextView = [](const ViewRecord* v) { return static_cast<const ViewRecord*>(v->links.next); };
    a.builtInView = [] { return static_cast<const ViewRecord*>(&g_Views.builtIn); };
    a.listenerParts = [](const ViewRecord* v) {
        return ListenerParts{v->cameraPosition, v->cameraMatrix, v->farPlane};
    };
}
