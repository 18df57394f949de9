// playermove.h -- the player's tick and movement: the frame tick with its support routines, the
// fall and orbit cameras, the region fields the player reads, the look, bobbing, crouching, water,
// launches and riding.
#pragma once

#include <cstdint>

struct ActorRecord;
struct LightRecord;
struct MovementClass;
struct PlayerRecord;
struct RegionInfo;

// ---- The tick and its support routines --------------------------------------------------------
// While set, a network player falling into a bottomless region keeps this camera, looking down,
// and its body stays above the floor.
struct FallCamera {
    int32_t set;
    float yaw;
    float eye[3];
    float floor;
};
extern FallCamera g_FallCamera;
struct OrbitCamera {
    float angle;                   // radians
    float distance;
};
extern OrbitCamera g_OrbitCamera;
// The ceiling above the local network player (1e7 none).
extern float g_NetCeiling;
// The height of a standard player body, kept while the network collision height is adjusted.
extern float g_StandardPlayerHeight;

// Fields of a region's RegionInfo record the player reads, by their stored offsets.
inline constexpr int32_t REGION_INFO_EYE_OFFSET = 44;
inline constexpr int32_t REGION_INFO_SPEED = 48;
inline constexpr int32_t REGION_INFO_LAUNCH_TARGET = 52;
inline constexpr int32_t REGION_INFO_ARC_HEIGHT = 64;
inline constexpr int32_t REGION_INFO_WARP_LEVEL = 72;
inline constexpr int32_t REGION_INFO_LEVEL_ID = 76;
float RegionInfoFloat(const RegionInfo* info, int32_t offset);
int32_t RegionInfoInt(const RegionInfo* info, int32_t offset);

void PlayerTick(PlayerRecord* player);
void PlayerTickWeaponActor(PlayerRecord* player);
void PlayerRegenerateHealth(PlayerRecord* player);
void PlayerUpdateSpeedFactor(PlayerRecord* player, ActorRecord* body, const RegionInfo* info);
void PlayerUpdateLights(PlayerRecord* player);
void PlayerPlaceLight(PlayerRecord* player, LightRecord** slot, int32_t type, float offset);
void PlayerClampToWorld(PlayerRecord* player, ActorRecord* body);

// ---- Movement ---------------------------------------------------------------------------------
void PlayerLookControl(PlayerRecord* player, float minPitch, float maxPitch);
void PlayerIdleBob(PlayerRecord* player, ActorRecord* body);
void PlayerWalkBob(PlayerRecord* player, ActorRecord* body);
// Crouching on the player's copy of the state's movement class (the shared row is untouched).
void PlayerUpdateCrouch(PlayerRecord* player, ActorRecord* body, uint32_t environment, const MovementClass* movement);
int32_t PlayerCheckWater(PlayerRecord* player, ActorRecord* body);
int32_t PlayerCheckLaunch(PlayerRecord* player, ActorRecord* body);
// Mounts the creature the body touched this frame (the object its move met, or null) when it is a
// type-310 creature faced within 45 degrees; 1 when mounted.
int32_t PlayerTryClimb(PlayerRecord* player, ActorRecord* body, ObjectHeader* touched);
void PlayerReleaseClimb(PlayerRecord* player, ActorRecord* body);
void PlayerRideMove(PlayerRecord* player, ActorRecord* body);
// The ridden creature's collision with the creature the body's move met (touched, or null).
int32_t PlayerRideCollide(PlayerRecord* player, ActorRecord* body, ObjectHeader* touched);
