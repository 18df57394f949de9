// provisional_hud.h -- what the HUD and the players' drawing ask of the network session, standing
// in until those land. Each notes its call (base/standin.h) where a test may look for it.
#pragma once

#include <cstdint>

struct PlayerRecord;

// The seconds left of a timed network game, -1 when the game reports none.
int32_t TimeLimitSecondsLeft();
// The session's hide-weapon and hide-HUD flags, and its death camera (all 0).
int32_t NetHideWeaponFlag();
int32_t NetHideHudFlag();
int32_t NetDeathCameraOn();
// The network player flag of a player the session hides: drawn in the glow mode only.
inline constexpr uint32_t NET_PLAYER_HIDDEN = 0x800000;
