// renderhooks.h -- what drawing needs of the game above it, handed down by the game: the words of
// the game state that lighting, materials, effects and 2-D drawing read, the game's queries, and
// the world's look-ups into the data image's tables. Until the game hands its own down, every
// word reads 0 and every look-up finds nothing.
#pragma once

#include <cstdint>

#include "data/tables.h"

// A 2-D picture set: tile numbers relative to the first picture texture.
struct PictureSet {
    int32_t firstTexture;
    int32_t endTexture;
};

struct RenderHooks {
    // ---- Words of the game state
    const uint32_t* activeCheats;        // the settings' cheat bits (CHEAT_BLACKOUT, ...)
    const int32_t* lightingGamma;        // 0..255: lit vertices blend toward white by gamma / 255
    const int32_t* paused;               // trails stand still while the game is paused
    const int32_t* overlayAltCharMap;    // the network overlay draws the medium font with map C
    // ---- Queries of the game
    int32_t (*anyMenuOpen)();            // accent marks then share the menu's drawing mode
    int32_t (*cinemaCameraActive)();     // the meters hide during cut-scenes
    int32_t (*demoLapCount)();           // the benchmark's figures come after the first lap
    // The menu engine's text metrics, which text centring and accent marks share.
    float (*charAdvance)(char ch, char next, float unit, float special);
    float (*measureTextWidth)(const char* text, float unit, float special);
    // ---- Look-ups of the world (every index checked: out of range finds nothing)
    int32_t (*textureSetAddress)(int32_t n, uint32_t* address, uint32_t* size);
    ByteView (*dynamicLightTable)();
    const uint8_t* (*dynamicLightRecord)(int32_t type);
    ByteView (*particleSwooshRecord)(int32_t type);
    const PictureSet* (*graphicSetByType)(int32_t key);
};

extern RenderHooks g_RenderHooks;
