// audiohooks.h -- what the sound code reads of the game above it, handed down by the game at
// start-up: the settings' volume and stereo words, whether the legal screen or a cut-scene is on,
// and the views the sounds are heard from. The sound code never includes the game, the menus, the
// players or the world; it reads through this record. Until the game hands its own down, every
// word reads 0, nothing plays a cut-scene or the legal screen, and no view listens.
#pragma once

#include <cstdint>

struct ViewRecord;

// Where a view hears from, copied out of it.
struct SoundListener {
    float position[3] = {};              // the camera position
    float cameraMatrix[16] = {};         // camera to world
    float farPlane = 0.0f;
};

inline constexpr int32_t SOUND_LISTENER_VIEWS = 4;   // the views a game lays out at most

// What the sound engine reads of the game: the game thread copies it into the engine (under the
// engine lock), so that a sound update on another thread (-soundThread) reads values the game
// handed over and never the game's own words, which the game thread writes as it likes.
struct SoundGameCopy {
    uint8_t musicVolume = 0;             // 0..255
    uint8_t effectsVolume = 0;           // 0..255
    uint8_t speechVolume = 0;            // 0..255
    uint8_t stereo = 0;                  // non-zero: positional sounds are panned
    int32_t legalScreen = 0;             // the legal screen shows: its own music plays
    int32_t cinemaPlaying = 0;
    int32_t cinemaCamera = 0;            // a cut-scene's camera is active
    int32_t viewCount = 0;               // the views in use, in the game's order (none until set up)
    SoundListener views[SOUND_LISTENER_VIEWS];
    int32_t builtInListens = 0;          // 0: no view at all, not even the built-in one
    SoundListener builtIn;               // the full screen: hears while no view is in use
};

struct AudioHooks {
    // The effects volume as the settings pages' step (the launcher's clicks read it).
    int32_t (*effectsVolumeStep)();
    // Fills every field of the copy from the game's words, views and modes.
    void (*copyGame)(SoundGameCopy* copy);
    // Where a view hears from (a taunt heard from a player's view).
    SoundListener (*listenerOf)(const ViewRecord* view);
};

extern AudioHooks g_AudioHooks;
