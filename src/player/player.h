// player.h -- players, views and cameras: what the rest of the game uses.
// Provisional: the player and view records carry only the fields that the engine core reads so
// far, and the manager only its array, until the player subsystem lands.
#pragma once

#include <cstdint>

#include "core/pads.h"
#include "menus/menus.h"

struct NetPlayer;

struct ViewRecord {
    MenuPageList pages;            // the view's menu page list
};

struct PlayerRecord {
    int32_t slot;                  // index of the player's pad and controller state
    PlayerControlRecord* control;  // the player's settings: free look (expert scheme), look speed
    ViewRecord* view;              // null for records without a view
    PlayerControlInput input;
    int32_t lookLocked;            // the look is held where it is
    float lookDamping;             // 0..1: slows the look (1 - damping x 0.99)
    int32_t lookHold;              // keeps the look from re-centring while moving
    NetPlayer* netPlayer;
};

struct PlayersManager {
    PlayerRecord* players;         // provisional: every record of the array counts as active
    int32_t count;
};

extern PlayersManager g_Players;

// Stops the rumble effects of every active player's pad and clears its rumble level.
void PlayersResetControllers(PlayersManager* manager);
// The active player whose input record is bound to the pad, else null.
PlayerRecord* PlayerByController(PlayersManager* manager, const PadRecord* pad);
