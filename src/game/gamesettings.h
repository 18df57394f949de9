// gamesettings.h -- the game settings block: every setting the game side reads while it runs,
// with one control record per player (settings and statistics). The block lives in the game
// state and is stored byte for byte inside saves; the menus load and change it.
#pragma once

#include <cstddef>
#include <cstdint>

// The four tables of a control record's opponent counters.
inline constexpr int32_t OPPONENT_TAGGED_BY = 0;
inline constexpr int32_t OPPONENT_TAGS_OF = 1;
inline constexpr int32_t OPPONENT_KILLED_BY = 2;
inline constexpr int32_t OPPONENT_FRAGS_OF = 3;

// One player's settings and statistics, stored inside the settings block (288 bytes).
struct PlayerControlRecord {
    uint16_t roundCounters[4];          // suicides, deaths, frags, tags
    uint16_t opponentCounters[4][32];   // per opponent: tagged-by, tags-of, killed-by, frags-of
    uint8_t active;
    uint8_t horizontalSensitivity;      // 8..248, 128 normal
    uint8_t verticalSensitivity;
    uint8_t controlScheme;              // 0 expert, 1 arcade
    uint8_t reserved268;
    uint8_t reserved269;
    uint8_t autoAim;
    uint8_t controllerIndex;
    uint8_t character;
    uint8_t quickWeaponSelect;
    uint8_t handicap;
    char name[8];                       // blank-padded, no terminator
    uint8_t deathCounted;               // the player's death has been counted
    uint8_t finished;                   // 1 once the player confirmed the end of a match
    uint8_t chosen;                     // 1: the player who is it in frag tag
    uint8_t excluded;                   // left out of the frag-tag roulette
    uint8_t picked;                     // the chosen mark once the roulette's caller took it
};
static_assert(sizeof(PlayerControlRecord) == 288, "stored inside saves");
static_assert(offsetof(PlayerControlRecord, active) == 264);
static_assert(offsetof(PlayerControlRecord, name) == 275);

inline constexpr int32_t CONTROL_RECORDS = 33;   // record 0 the single player, 1-32 multiplayer

// All settings the game side reads while it runs (9,572 bytes, stored byte for byte in saves).
struct GameSettingsBlock {
    uint32_t activeCheats;
    uint32_t unlockedCheats;
    int32_t difficulty;                 // 8 easy, 16 medium, 32 hard
    int32_t lightingGamma;
    uint16_t opacityStep;
    uint8_t opacity;
    uint8_t stereo;
    uint8_t musicVolume;
    uint8_t effectsVolume;
    uint8_t speechVolume;
    uint8_t bloodColour;                // 0 off, 1 red, 2 green
    uint8_t reserved24;
    uint8_t splitScreen;
    uint8_t localPlayerCount;
    uint8_t viewOption;
    float playerSpeedFactor;
    uint8_t bloodLust[5];               // time limit, score limit, level, texture set, crosshairs
    uint8_t fragTag[5];
    uint8_t teamBlood[5];
    uint8_t pad47;
    uint8_t weaponSwitches[12];
    uint8_t reserved60[4];
    PlayerControlRecord controls[CONTROL_RECORDS];
    int32_t reserved9568;
};
static_assert(sizeof(GameSettingsBlock) == 9572, "stored inside saves");
static_assert(offsetof(GameSettingsBlock, splitScreen) == 25);
static_assert(offsetof(GameSettingsBlock, playerSpeedFactor) == 28);
static_assert(offsetof(GameSettingsBlock, bloodLust) == 32);
static_assert(offsetof(GameSettingsBlock, fragTag) == 37);
static_assert(offsetof(GameSettingsBlock, teamBlood) == 42);
static_assert(offsetof(GameSettingsBlock, weaponSwitches) == 48);
static_assert(offsetof(GameSettingsBlock, controls) == 64);
static_assert(offsetof(GameSettingsBlock, reserved9568) == 9568);
