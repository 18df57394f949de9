// playerstate.cpp -- the player's state table and state changes, the character side tables, and
// the saved part of the record with its restore block.
#include "player/player.h"

#include <cstring>

#include "base/bytes.h"
#include "game/gamestate.h"
#include "player/playerstateroutines.h"

namespace {
// A routine with nothing to do: the same as none, named where a row lists one.
void StateDoesNothing(PlayerRecord*, ActorRecord*) {}
} // namespace

// The movement states' routines live in playermove.cpp, the death, end and bore states' in
// playerdeath.cpp and playerdamage.cpp; a null routine enters or updates nothing.
PlayerStateRow g_PlayerStates[PLAYER_STATE_COUNT] = {
    {ObserveEnter, ObserveUpdate, MOVE_FREE_FLIGHT, 0, 1, 2},  // 0 observer, waiting for release
    {nullptr, ObserveUpdate, MOVE_FREE_FLIGHT, 0, 1, 2},  // 1 observer flying
    {StandEnter, StandUpdate, MOVE_GROUND, 0, 1, 2},  // 2 standing
    {StateDoesNothing, WalkUpdate, MOVE_GROUND, 0, 2010, 3},  // 3 walking, running
    {JumpEnter, JumpUpdate, MOVE_AIRBORNE, PSTATE_JUMPING, 2030, 2},  // 4 jump rising
    {nullptr, FallUpdate, MOVE_AIRBORNE, PSTATE_JUMPING, 2030, 2},  // 5 falling
    {HopEnter, HopUpdate, MOVE_GROUND, 0, 2030, 2},  // 6 hop
    {nullptr, HopFallUpdate, MOVE_GROUND, 0, 2030, 2},  // 7 hop landing
    {SurfaceEnter, SurfaceUpdate, MOVE_SURFACE, PSTATE_SURFACE, 2210, 2},  // 8 surface swimming, still
    {SurfaceEnter, SurfaceUpdate, MOVE_SURFACE, PSTATE_SURFACE, 2210, 3},  // 9 surface swimming, moving
    {DiveEnter, UnderwaterUpdate, MOVE_UNDER_WATER, PSTATE_UNDER_WATER, 2210, 2},  // 10 under water, still
    {DiveEnter, UnderwaterUpdate, MOVE_UNDER_WATER, PSTATE_UNDER_WATER, 2210, 3},  // 11 under water, moving
    {WadeEnter, WadeUpdate, MOVE_WADING, 0, 2010, 2},  // 12 wading, still
    {WadeEnter, WadeUpdate, MOVE_WADING, 0, 2010, 2},  // 13 wading, moving
    {SlideEnter, SlideUpdate, MOVE_GROUND, PSTATE_SLIDING, 2620, 1},  // 14 sliding down a slope
    {OutOfLivesEnter, OutOfLivesUpdate, MOVE_SCRIPTED, 0, 0, 1},  // 15 out of lives
    {StatsPageEnter, nullptr, MOVE_STOPPED, 0, 0, 1},  // 16 statistics page
    {FinalScoreEnter, StateDoesNothing, MOVE_STOPPED, 0, 0, 1},  // 17 final score
    {GameOverEnter, GameOverUpdate, MOVE_STOPPED, 0, 0, 1},  // 18 game over
    {DeathEnter<10>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7000, 1},  // 19 death, plain
    {DeathEnter<30>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7100, 1},  // 20 death a region asks for
    {DeathEnter<70>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7101, 1},  // 21 death
    {DeathEnter<11>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7200, 1},  // 22 death by a 0x400000 hit
    {DeathEnter<60>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7201, 1},  // 23 death
    {DeathEnter<40>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7400, 1},  // 24 death by a 0x1000000 hit
    {DeathEnter<12>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7005, 1},  // 25 death while crouched
    {DeathEnter<13>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7500, 1},  // 26 death
    {DeathEnter<14>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7505, 1},  // 27 death
    {DeathEnter<50>, DeathStateUpdate, MOVE_DEAD_SINKING, 0, 7020, 1},  // 28 death in liquid
    {DeathEnter<20>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7010, 1},  // 29 death by a bottomless fall
    {DeathEnter<15>, DeathStateUpdate, MOVE_SCRIPTED, 0, 7011, 1},  // 30 death while sliding
    {DeathCinemaEnter, nullptr, MOVE_SCRIPTED, 0, 0, 1},  // 31 death cut-scene 80
    {LaunchEnter, LaunchUpdate, MOVE_WADING, 0, 2030, 1},  // 32 launched by a region
    {RideEnter, RideIdleUpdate, MOVE_RIDING, PSTATE_RIDING, 2010, 2},  // 33 riding, still
    {RideEnter, RideMoveUpdate, MOVE_RIDING, PSTATE_RIDING, 2010, 3},  // 34 riding, moving
    {BoredEnter, BoredUpdate, MOVE_GROUND, 0, 9200, 2},  // 35 drilled by a skull drill
    {PlayDeadEnter, PlayDeadUpdate, MOVE_GROUND, 0, 7000, 1},  // 36 playing dead
};

int32_t PlayerSetState(PlayerRecord* player, ActorRecord* body, int32_t id)
{
    if (id < 0 || id >= PLAYER_STATE_COUNT) return 0;
    // A split-screen player who has reached the statistics, the final score or game over stays
    // among those three.
    if (g_GameState.settings.splitScreen != 0 && PlayerStateIsEnd(player->state) && !PlayerStateIsEnd(id)) return 0;
    body->flags &= ~ACTOR_DAZED;
    player->previousState = player->state;
    player->previousStateFlags = player->stateFlags;
    player->state = static_cast<int16_t>(id);
    if (g_PlayerStates[id].enter != nullptr) g_PlayerStates[id].enter(player, body);
    // The enter routine may have moved on: the flags and key are those of the state now held.
    const int32_t now = player->state >= 0 && player->state < PLAYER_STATE_COUNT ? player->state : id;
    const PlayerStateRow& row = g_PlayerStates[now];
    player->stateFlags = row.flags;
    if (row.animKey != 0) player->animKey = row.animKey;
    if (player->state != id) return 0;
    player->stateTime = 0.0f;
    return 1;
}

// ---- Character side tables ------------------------------------------------------------------
const int32_t g_CharacterPainSounds[CHARACTER_COUNT] = {15040, 16114, 15040, 15040, 15040, 15040,
                                                        15040, 15040, 15040, 15040, -1,    -1};
const float g_CharacterEyeFactors[CHARACTER_COUNT] = {0.9f, 0.9f, 0.85f, 0.9f, 0.75f, 0.8f,
                                                      0.8f, 0.9f, 0.9f,  0.9f, 1.2f,  0.9f};
float g_CharacterRegeneration[CHARACTER_COUNT] = {0.0f, 0.5f, 0.3f};
const int32_t g_CharacterSlideSounds[CHARACTER_COUNT] = {15031, 16113, 15031, 15031, 15031, 15031,
                                                         15031, 15031, 15031, 15031, -1,    10203};
const int16_t g_CharacterModelTypes[CHARACTER_COUNT] = {1120, 1120, 1120, 1120, 1120, 1120,
                                                        1120, 1120, 1120, 1120, 1121, 1122};

// ---- Saved part -------------------------------------------------------------------------------
namespace {

// Offsets of the saved part.
constexpr size_t SAVED_CHARACTER = 0;
constexpr size_t SAVED_HEALTH = 4;
constexpr size_t SAVED_LIFE_FORCE = 8;
constexpr size_t SAVED_LIVES = 10;
constexpr size_t SAVED_ITEMS = 12;
constexpr size_t SAVED_LEVEL_ID = 1036;
constexpr size_t SAVED_REGION_LEVEL_ID = 1040;
constexpr size_t SAVED_AMMO = 1044;
constexpr size_t SAVED_OWNED = 1106;
constexpr size_t SAVED_CURRENT_WEAPON = 1142;
constexpr size_t SAVED_MEDIUM_WEAPON = 1144;
constexpr size_t SAVED_AMMO_REFILL = 1152;
constexpr size_t SAVED_HEALTH_REFILL = 1176;
constexpr size_t SAVED_WORLD_FLAGS = 1200;
constexpr size_t SAVED_VISITED_HUBS = 1240;
constexpr size_t SAVED_BRIEFED_HUBS = 1244;
constexpr size_t SAVED_NUKE_PARTS = 1248;
constexpr size_t SAVED_LEVEL_KEYS = 1254;
constexpr size_t SAVED_POSITION = 1260;
constexpr size_t SAVED_YAW = 1272;
constexpr size_t SAVED_REGION = 1276;
constexpr size_t SAVED_LEVEL_SLOT = 1280;
constexpr size_t SAVED_STATE_FLAGS = 1284;
constexpr size_t SAVED_WEAPON = 1288;
constexpr size_t SAVED_MEDIUM = 1292;
constexpr size_t SAVED_POSITION_VALID = 1296;
static_assert(SAVED_POSITION_VALID + 4 == PLAYER_SAVED_SIZE);
static_assert(SAVED_ITEMS + ITEM_COUNT == SAVED_LEVEL_ID);
static_assert(SAVED_AMMO + 2 * AMMO_TYPE_COUNT == SAVED_OWNED);
static_assert(SAVED_OWNED + WEAPON_COUNT + 1 == SAVED_CURRENT_WEAPON);

} // namespace

void PlayerSavedWrite(const PlayerRecord* player, uint8_t* out, size_t size)
{
    if (size < static_cast<size_t>(PLAYER_SAVED_SIZE)) return;
    std::memset(out, 0, PLAYER_SAVED_SIZE);
    PutI32(out + SAVED_CHARACTER, player->character);
    PutI32(out + SAVED_HEALTH, player->health);
    PutI16(out + SAVED_LIFE_FORCE, player->lifeForce);
    PutI16(out + SAVED_LIVES, player->lives);
    std::memcpy(out + SAVED_ITEMS, player->items, ITEM_COUNT);
    PutI32(out + SAVED_LEVEL_ID, player->levelId);
    PutI32(out + SAVED_REGION_LEVEL_ID, player->regionLevelId);
    for (int32_t i = 0; i < AMMO_TYPE_COUNT; ++i) PutI16(out + SAVED_AMMO + 2 * i, player->ammo[i]);
    std::memcpy(out + SAVED_OWNED, player->owned, WEAPON_COUNT);
    PutI16(out + SAVED_CURRENT_WEAPON, player->currentWeapon);
    for (int32_t i = 0; i < 3; ++i) PutI16(out + SAVED_MEDIUM_WEAPON + 2 * i, player->mediumWeapon[i]);
    for (int32_t i = 0; i < WORLD_COUNT; ++i) {
        PutI32(out + SAVED_AMMO_REFILL + 4 * i, player->ammoRefillTaken[i]);
        PutI32(out + SAVED_HEALTH_REFILL + 4 * i, player->healthRefillTaken[i]);
    }
    for (int32_t i = 0; i < WORLD_FLAG_COUNT; ++i) PutI32(out + SAVED_WORLD_FLAGS + 4 * i, player->worldFlags[i]);
    PutU32(out + SAVED_VISITED_HUBS, player->visitedHubs);
    PutU32(out + SAVED_BRIEFED_HUBS, player->briefedHubs);
    std::memcpy(out + SAVED_NUKE_PARTS, player->nukeParts, WORLD_COUNT);
    std::memcpy(out + SAVED_LEVEL_KEYS, player->levelKeys, WORLD_COUNT);
    for (int32_t i = 0; i < 3; ++i) PutF32(out + SAVED_POSITION + 4 * i, player->savedPosition[i]);
    PutF32(out + SAVED_YAW, player->savedYaw);
    PutI16(out + SAVED_REGION, static_cast<int16_t>(player->savedRegion));
    PutI32(out + SAVED_LEVEL_SLOT, player->savedLevelSlot);
    PutU32(out + SAVED_STATE_FLAGS, player->savedStateFlags);
    PutI16(out + SAVED_WEAPON, player->savedWeapon);
    PutI32(out + SAVED_MEDIUM, player->savedMedium);
    PutI32(out + SAVED_POSITION_VALID, player->savedPositionValid);
}

int32_t PlayerSavedRead(PlayerRecord* player, const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < static_cast<size_t>(PLAYER_SAVED_SIZE)) return 0;
    player->character = ReadI32(bytes + SAVED_CHARACTER);
    player->health = ReadI32(bytes + SAVED_HEALTH);
    player->lifeForce = ReadI16(bytes + SAVED_LIFE_FORCE);
    player->lives = ReadI16(bytes + SAVED_LIVES);
    std::memcpy(player->items, bytes + SAVED_ITEMS, ITEM_COUNT);
    player->levelId = ReadI32(bytes + SAVED_LEVEL_ID);
    player->regionLevelId = ReadI32(bytes + SAVED_REGION_LEVEL_ID);
    for (int32_t i = 0; i < AMMO_TYPE_COUNT; ++i) player->ammo[i] = ReadI16(bytes + SAVED_AMMO + 2 * i);
    std::memcpy(player->owned, bytes + SAVED_OWNED, WEAPON_COUNT);
    player->currentWeapon = ReadI16(bytes + SAVED_CURRENT_WEAPON);
    for (int32_t i = 0; i < 3; ++i) player->mediumWeapon[i] = ReadI16(bytes + SAVED_MEDIUM_WEAPON + 2 * i);
    for (int32_t i = 0; i < WORLD_COUNT; ++i) {
        player->ammoRefillTaken[i] = ReadI32(bytes + SAVED_AMMO_REFILL + 4 * i);
        player->healthRefillTaken[i] = ReadI32(bytes + SAVED_HEALTH_REFILL + 4 * i);
    }
    for (int32_t i = 0; i < WORLD_FLAG_COUNT; ++i) player->worldFlags[i] = ReadI32(bytes + SAVED_WORLD_FLAGS + 4 * i);
    player->visitedHubs = static_cast<uint32_t>(ReadI32(bytes + SAVED_VISITED_HUBS));
    player->briefedHubs = static_cast<uint32_t>(ReadI32(bytes + SAVED_BRIEFED_HUBS));
    std::memcpy(player->nukeParts, bytes + SAVED_NUKE_PARTS, WORLD_COUNT);
    std::memcpy(player->levelKeys, bytes + SAVED_LEVEL_KEYS, WORLD_COUNT);
    for (int32_t i = 0; i < 3; ++i) player->savedPosition[i] = ReadF32(bytes + SAVED_POSITION + 4 * i);
    player->savedYaw = ReadF32(bytes + SAVED_YAW);
    player->savedRegion = ReadU16(bytes + SAVED_REGION);
    player->savedLevelSlot = ReadI32(bytes + SAVED_LEVEL_SLOT);
    player->savedStateFlags = static_cast<uint32_t>(ReadI32(bytes + SAVED_STATE_FLAGS));
    player->savedWeapon = ReadI16(bytes + SAVED_WEAPON);
    player->savedMedium = ReadI32(bytes + SAVED_MEDIUM);
    player->savedPositionValid = ReadI32(bytes + SAVED_POSITION_VALID);
    return 1;
}

// Region 0 is a region like any other, so the block's valid word, not its region, says whether a
// restored position waits.
int32_t PlayerRestorePending(const PlayerRecord* player)
{
    return player->savedPositionValid != 0 ? 1 : 0;
}

int32_t PlayerApplyRestoreBlock(PlayerRecord* player)
{
    if (PlayerRestorePending(player) == 0) return 0;
    player->pendingWeapon = player->savedWeapon;
    player->medium = player->savedMedium;
    player->previousMedium = player->savedMedium;
    player->stateFlags = player->savedStateFlags;
    player->currentWeapon = 0;
    if (player->savedStateFlags & PSTATE_RIDING) player->previousStateFlags = 0;
    player->body.ai.Health = player->health;
    player->savedRegion = 0;
    player->savedPositionValid = 0;
    return 1;
}
