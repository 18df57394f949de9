// playerstates.h -- the ids of the player's 37 movement, end and death states (rows of
// g_PlayerStates; a state is entered only through PlayerSetState).
#pragma once

#include <cstdint>

inline constexpr int32_t PLAYER_STATE_OBSERVE_WAIT = 0;          // observer, waits for fire and weapon buttons to be released
inline constexpr int32_t PLAYER_STATE_OBSERVE = 1;               // observer flying
inline constexpr int32_t PLAYER_STATE_STAND = 2;
inline constexpr int32_t PLAYER_STATE_WALK = 3;                  // walking or running
inline constexpr int32_t PLAYER_STATE_JUMP = 4;                  // jump, rising
inline constexpr int32_t PLAYER_STATE_FALL = 5;
inline constexpr int32_t PLAYER_STATE_HOP = 6;
inline constexpr int32_t PLAYER_STATE_HOP_FALL = 7;              // hop, landing
inline constexpr int32_t PLAYER_STATE_SURFACE_STILL = 8;         // swimming at the surface
inline constexpr int32_t PLAYER_STATE_SURFACE_MOVING = 9;
inline constexpr int32_t PLAYER_STATE_UNDER_WATER_STILL = 10;
inline constexpr int32_t PLAYER_STATE_UNDER_WATER_MOVING = 11;
inline constexpr int32_t PLAYER_STATE_WADE_STILL = 12;
inline constexpr int32_t PLAYER_STATE_WADE_MOVING = 13;
inline constexpr int32_t PLAYER_STATE_SLIDE = 14;                // sliding down a steep slope
inline constexpr int32_t PLAYER_STATE_OUT_OF_LIVES = 15;         // also: dead in a network game
inline constexpr int32_t PLAYER_STATE_STATS_PAGE = 16;           // 16..18: the end states
inline constexpr int32_t PLAYER_STATE_FINAL_SCORE = 17;
inline constexpr int32_t PLAYER_STATE_GAME_OVER = 18;
inline constexpr int32_t PLAYER_STATE_DEATH = 19;                // 19..30: the death states, plain death first
inline constexpr int32_t PLAYER_STATE_DEATH_REGION = 20;         // a region asks for it
inline constexpr int32_t PLAYER_STATE_DEATH_CINEMA_70 = 21;
inline constexpr int32_t PLAYER_STATE_DEATH_BLAST = 22;          // a hit of kind 0x400000
inline constexpr int32_t PLAYER_STATE_DEATH_CINEMA_60 = 23;
inline constexpr int32_t PLAYER_STATE_DEATH_FIRE = 24;           // a hit of kind 0x1000000
inline constexpr int32_t PLAYER_STATE_DEATH_CROUCHED = 25;
inline constexpr int32_t PLAYER_STATE_DEATH_CINEMA_13 = 26;
inline constexpr int32_t PLAYER_STATE_DEATH_CINEMA_14 = 27;
inline constexpr int32_t PLAYER_STATE_DEATH_LIQUID = 28;         // drowned, burned, or while swimming
inline constexpr int32_t PLAYER_STATE_DEATH_BOTTOMLESS = 29;     // fell into a bottomless region
inline constexpr int32_t PLAYER_STATE_DEATH_SLIDING = 30;
inline constexpr int32_t PLAYER_STATE_DEATH_CINEMA_80 = 31;      // the last death cut-scene
inline constexpr int32_t PLAYER_STATE_LAUNCH = 32;               // launched by a region
inline constexpr int32_t PLAYER_STATE_RIDE_STILL = 33;
inline constexpr int32_t PLAYER_STATE_RIDE_MOVING = 34;
inline constexpr int32_t PLAYER_STATE_BORED = 35;                // drilled by a skull drill
inline constexpr int32_t PLAYER_STATE_PLAY_DEAD = 36;            // network games
inline constexpr int32_t PLAYER_STATE_COUNT = 37;

// The three end states hold a split-screen player until the round is over.
inline constexpr bool PlayerStateIsEnd(int32_t state)
{
    return state >= PLAYER_STATE_STATS_PAGE && state <= PLAYER_STATE_GAME_OVER;
}

// The two observer states: no body in play, no damage taken.
inline constexpr bool PlayerStateIsObserver(int32_t state)
{
    return state == PLAYER_STATE_OBSERVE_WAIT || state == PLAYER_STATE_OBSERVE;
}
