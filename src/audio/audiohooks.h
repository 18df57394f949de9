// audiohooks.h -- what the sound code reads of the game above it, handed down by the game at
// start-up: the settings' volume and stereo words, whether the legal screen or a cut-scene is on,
// and the views the sounds are heard from. The sound code never includes the game, the menus, the
// players or the world; it reads through this record. Until the game hands its own down, every
// word reads 0, nothing plays a cut-scene or the legal screen, and no view listens: sounds are
// heard from the origin.
#pragma once

#include <cstdint>

struct ViewRecord;

// Where a view hears from: pointers into the view record.
struct ListenerParts {
    const float* position;               // the camera position, 3 floats
    const float* cameraMatrix;           // camera to world, 16 floats
    float farPlane;
};

struct AudioHooks {
    // ---- Words of the game's settings, read live
    const uint8_t* musicVolume;          // 0..255
    const uint8_t* effectsVolume;        // 0..255
    const uint8_t* speechVolume;         // 0..255
    const uint8_t* stereo;               // non-zero: positional sounds are panned
    // ---- The game
    int32_t (*effectsVolumeStep)();      // the effects volume as the settings pages' step
    int32_t (*legalScreenMode)();        // the legal screen shows: its own music plays
    int32_t (*cinemaIsPlaying)();
    int32_t (*cinemaCameraActive)();
    // ---- The views the sounds are heard from
    int32_t (*viewsUnset)();             // no views are set up yet: the built-in view hears
    const ViewRecord* (*usedViewsHead)();  // the first view in use, or null
    const ViewRecord* (*nextView)(const ViewRecord* view);
    const ViewRecord* (*builtInView)();  // the full screen
    ListenerParts (*listenerParts)(const ViewRecord* view);
};

extern AudioHooks g_AudioHooks;

// The view's listening parts; no view hears from the origin, looking along +z.
ListenerParts ListenerPartsOf(const ViewRecord* view);
