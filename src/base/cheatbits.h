// cheatbits.h -- the bits of the two cheat words of the game settings: the unlocked word (a code
// has made the cheat available) and the active word (the cheat is on). The cheat pages set them;
// the renderer, the world, the creatures and the players each read a few of them.
#pragma once

#include <cstdint>

inline constexpr uint32_t CHEAT_INVINCIBLE = 0x1;
inline constexpr uint32_t CHEAT_INFINITE_LIVES = 0x2;
inline constexpr uint32_t CHEAT_ALL_WEAPONS = 0x4;
inline constexpr uint32_t CHEAT_UNLIMITED_AMMO = 0x8;
// Every item counts as held (so every protective item guards the player) and none is used up.
inline constexpr uint32_t CHEAT_ALL_SPECIAL_OBJECTS = 0x10;
inline constexpr uint32_t CHEAT_BIG_HEAD = 0x20;          // also lowers the pitch of voices
inline constexpr uint32_t CHEAT_TINY = 0x40;              // also raises the pitch of voices
inline constexpr uint32_t CHEAT_STICK = 0x80;
inline constexpr uint32_t CHEAT_BIG_HANDS_FEET = 0x100;
inline constexpr uint32_t CHEAT_PEN_AND_INK = 0x200;      // a full-viewport fill in its render mode
inline constexpr uint32_t CHEAT_GOURAUD = 0x400;          // materials drawn without textures
inline constexpr uint32_t CHEAT_FIRST_DISGUISE = 0x800;   // the phased objects show skin 1
inline constexpr uint32_t CHEAT_SECOND_DISGUISE = 0x1000; // ... and skin 2
inline constexpr uint32_t CHEAT_ALL_MAP = 0x2000;         // the automap shows every region
inline constexpr uint32_t CHEAT_BLACKOUT = 0x4000;        // lights off, black fog, a light at the player
inline constexpr uint32_t CHEAT_SUGARY_STRIPES = 0x8000;  // hue-cycled light colours
// Warp targets of the cheats page (unlocked word only).
inline constexpr uint32_t CHEAT_WARP_CREDITS = 0x4000000; // always unlocked: both words start with it
