// material.h -- the 32-byte material of expanded geometry: built from its stored record, and set
// up in the display list (texture, colours, mode word, render-mode preset, geometry mode).
#pragma once

#include <cstdint>

#include "base/cheatbits.h"
#include "render/texref.h"

// Material flags.
inline constexpr uint32_t MATERIAL_TRANSLUCENT = 0x2;      // also unlit
inline constexpr uint32_t MATERIAL_NO_CULL = 0x4;
inline constexpr uint32_t MATERIAL_SIZE_FROM_SET = 0x10;   // and texture-coordinate generation
inline constexpr uint32_t MATERIAL_CLAMP = 0x20;
inline constexpr uint32_t MATERIAL_UNLIT = 0x40;
inline constexpr uint32_t MATERIAL_ALT_OPAQUE = 0x80;
inline constexpr uint32_t MATERIAL_HIDE_AT_ZERO_ALPHA = 0x100;
inline constexpr uint32_t MATERIAL_PRESET_CHOICE = 0x200;
inline constexpr uint32_t MATERIAL_ENVIRONMENT = 0x400;
inline constexpr uint32_t MATERIAL_MIRROR = 0x800;
inline constexpr uint32_t MATERIAL_NO_FOG = 0x1000;
inline constexpr uint32_t MATERIAL_LOD = 0x2000;
inline constexpr uint32_t MATERIAL_SECOND_PASS = 0x4000;
// Any of these sorts a material among the translucent batches.
inline constexpr uint32_t MATERIAL_TRANSLUCENT_SORT = 0x700;

struct Material {
    uint32_t flags;
    uint32_t sortKey;          // stored sort word x 2, plus 1 with the unlit flag
    TextureRef texture;        // address 0: untextured
    uint8_t prim[4];           // primitive colour R, G, B, A
    uint8_t env[3];            // environment colour R, G, B
    uint8_t secondPassAlpha;
    uint16_t width;            // texture scales of the batched draw when flag 0x10 is clear
    uint16_t height;
};
static_assert(sizeof(Material) == 32, "expanded geometry holds 32-byte materials");

// The stored record inside a geometry sub-list: texture-set id (-1 none), sort word, flags, the
// eight colour bytes, width, height.
inline constexpr uint32_t STORED_MATERIAL_BYTES = 24;

// Fills a material from its stored bytes (at least STORED_MATERIAL_BYTES).
void MaterialFromStored(Material* material, const uint8_t* stored);

// ---- Tint of the object being drawn (set by the render effects' tint scripts) ---------------
// Colour and strengths 0..255; the mode: 0 none, 1 and 2 alpha, 3 colour, 4 and 5 glow, 6 colour
// and alpha, 7 silhouette.
inline constexpr int32_t TINT_MODE_NONE = 0;
inline constexpr int32_t TINT_MODE_ALPHA = 1;
inline constexpr int32_t TINT_MODE_COLOUR = 3;
inline constexpr int32_t TINT_MODE_COLOUR_ALPHA = 6;
extern float g_TintColour[3];
extern float g_TintIntensity;
extern float g_TintAlpha;
extern int32_t g_TintMode;

// True when the material draws with its texture: it has one and the cheat does not turn it off.
bool MaterialTextured(const Material* material);

// Commands SetupMaterial may write; callers that must not cut an item check for this much room.
inline constexpr int32_t MATERIAL_SETUP_COMMANDS = 10;

// Sets the material up for the sub-lists that follow. frame < 0 animates the texture from the
// second frame counter. 1 when set; 0 when it cannot be drawn now (hidden, texture header not
// cached yet, unknown texture set), with nothing emitted.
int32_t SetupMaterial(const Material* material, int32_t frame);
