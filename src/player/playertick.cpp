// playertick.cpp -- one player's frame: environment, cheats and protections, the state's update,
// the collision move with its region and touch events, warps and bottomless pits, the weapon
// actor and a carried flag on the body; and the support routines only the tick and the players
// manager use: regeneration, the speed factor, the lights, the world clamp, the weapon actor's
// tick and the camera.
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "audio/audio.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "data/streaming.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "player/netcalls.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "render/displaylist.h"
#include "render/lights.h"
#include "world/world.h"

FallCamera g_FallCamera = {};
OrbitCamera g_OrbitCamera = {0.0f, 300.0f};
float g_NetCeiling = 1.0e7f;
float g_StandardPlayerHeight = 92.16f;

namespace {

constexpr uint32_t PROTECT_HAZARD = 0x800;
constexpr uint32_t PROTECT_LAUNCH = 0x1000;
constexpr uint32_t PROTECT_CHOSEN = 0x2000;
constexpr uint32_t TOUCH_CHOSEN = 0x400000;
constexpr int32_t ITEM_HAZARD_GUARD = 4381;
constexpr int32_t ITEM_LAUNCH_GUARD = 4383;
constexpr int32_t ITEM_LIQUID_GUARD = 4380;
constexpr uint32_t GROUP_BOTTOMLESS = 0x4000;
constexpr uint32_t GROUP_WARP = 0x40000;
constexpr uint32_t GROUP_WARP_ON_ENTRY = 0x200000;
constexpr uint32_t GROUP_LEVEL_ID = 0x4000000;
constexpr uint32_t GROUP_LEVEL_ID_CURRENT = 0x8000000;
constexpr uint8_t BYTE84_WARP_KIND_1 = 0x1;
constexpr uint8_t BYTE84_RIDING_AREA = 0x8;
constexpr uint8_t BYTE82_DAMAGING_LIQUID = 0x2;
constexpr uint8_t BYTE83_SPEED_IN_AIR = 0x8;
constexpr int32_t BOTTOMLESS_DAMAGE = 0x3E700;        // 999 points
constexpr int32_t LIQUID_DAMAGE = 2560;               // 10 points a frame
constexpr float LANDING_SPEED = 51.2f;
constexpr float SINK_SPEED = -30.72f;
constexpr float ROOM_ECHO_HEIGHT = 1024.0f;
constexpr float MIN_EYE = 40.96f;
constexpr float NET_CEILING_GAP = 10.24f;
constexpr float ORBIT_TURN = 0.0698f;
constexpr float ORBIT_ZOOM = 4.096f;
constexpr float ORBIT_LIFT = 81.92f;
constexpr float WORLD_RADIUS_SQ = 4.0e8f;
constexpr float FLAG_AHEAD = 15.0f;
constexpr float FLAG_HEIGHT = 0.67f;
constexpr float NO_CHARACTER_HEIGHT = 92.16f;
constexpr float PARK_TICKS = 450.0f;
constexpr int32_t DAZE_SOUND = 551;
constexpr float NET_WALK_SPEED = 1.3333f;
constexpr int32_t MUZZLE_LIGHT_TYPE = 0;
constexpr int32_t BLACKOUT_LIGHT_TYPES[2] = {0, 1};
constexpr float MUZZLE_OFFSETS[2] = {204.8f, 614.4f};

bool Network() { return g_NetSessionOpen != 0; }
bool Cheat(uint32_t bit) { return (g_GameState.settings.activeCheats & bit) != 0; }
bool Holds(const PlayerRecord* p, int32_t item) { return PlayerItemCount(p, item) > 0; }
bool Dead(const PlayerRecord* p) { return p->health <= 0; }

bool IsChosenInFragTag(const PlayerRecord* p)
{
    return SplitScreen() && p->control != nullptr && p->control->chosen != 0;
}

void CountDown(float* value, float ticks)
{
    *value -= ticks;
    if (*value < 0.0f) *value = 0.0f;
}

float BodyHeight(const PlayerRecord* p)
{
    return p->body.header.attributes != nullptr ? ObjectHeight(&p->body.header) : NO_CHARACTER_HEIGHT;
}

const MovementClass* ClassForState(const PlayerRecord* p)
{
    const int32_t state = p->state >= 0 && p->state < PLAYER_STATE_COUNT ? p->state : PLAYER_STATE_STAND;
    int32_t row = g_PlayerStates[state].moveClass;
    if (p->state == PLAYER_STATE_SLIDE && p->forwardSpeed < 0.0f) row = MOVE_GROUND_BACKWARDS;
    return MovementClassRow(row);
}

void Daze(PlayerRecord* p)
{
    ActorRecord* body = &p->body;
    const float m = Network() ? 1.0f : 5.0f;
    const float l = Network() ? 0.25f : 1.0f;
    p->moveTarget[0] += (RandomFloat(m) - m / 2.0f) * 10.24f;
    p->moveTarget[2] += (RandomFloat(m) - m / 2.0f) * 10.24f;
    p->moveTarget[1] += RandomFloat(l) * 10.24f;
    body->yaw += (RandomFloat(20.0f) - 10.0f) * (MATH_PI / 180.0f);
    p->lookPitch += RandomFloat(0.5f) - 0.25f;
    if (g_FrameParity == 1) {
        DamageRecord damage;
        DamageRecordFill(&damage, p->dazedBy, 25, 25.6f, HIT_ORDINARY, nullptr);
        PlayerOnDamage(body, &body->ai, &damage);
    }
    SoundPlayAt(DAZE_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
}

// Liquid hazards: damaging liquid hurts each frame unless the player is protected.
void LiquidHazards(PlayerRecord* p, const RegionInfo* info, uint32_t environment)
{
    if (PlayerIsRemote(p) || Dead(p)) return;
    const bool underWater = (environment & AI_IN_LIQUID) != 0;
    if (!underWater) p->breath = 0.0f;
    if (info != nullptr && (info->kindByte82 & BYTE82_DAMAGING_LIQUID) && !(environment & AI_LIQUID_LOW)) {
        if (Cheat(CHEAT_ALL_SPECIAL_OBJECTS) || Holds(p, ITEM_LIQUID_GUARD)) {
            if (underWater) PlayerUpdateBreath(p, &p->body);
        } else {
            PlayerApplyDamage(p, &p->body, LIQUID_DAMAGE, HIT_LIQUID, PLAYER_STATE_DEATH_LIQUID);
        }
    } else if (underWater) {
        PlayerUpdateBreath(p, &p->body);
    }
}

void CollisionMove(PlayerRecord* p, CollisionResult* result)
{
    ActorRecord* body = &p->body;
    TypeAttributes* a = body->header.attributes;
    float keptHeight = 0.0f;
    const bool adjust = Network() && a != nullptr;
    if (adjust) {
        keptHeight = AttrFloat(a, ATTR_EYE_HEIGHT);
        g_NetCeiling = 1.0e7f;
        float h = 10000.0f;
        CollisionRegion* region = body->header.region;
        if (!PlayerStateIsObserver(p->state) && region != nullptr && (region->flags & REGION_HAS_CEILING)) {
            const float* at = body->header.position;
            const float ceiling = RegionCeilingHeight(region, at[0], at[2]);
            h = ceiling - RegionFloorHeight(region, at[0], at[2]);
            if (RegionIsSteep(region)) h -= ObjectHeightAboveRegionLow(&body->header);
            g_NetCeiling = ceiling;
        }
        // The standard height first, then at most 0.99 of the room: the body never exceeds it.
        float height = g_StandardPlayerHeight;
        if (height > 0.99f * h) height = 0.99f * h;
        AttrSetFloat(a, ATTR_EYE_HEIGHT, height);
    }
    body->flags |= ACTOR_COLLIDES;
    MoveWithCollision(&body->header, p->moveTarget[0], p->moveTarget[1], p->moveTarget[2], &p->moveClass, result);
    if (adjust) AttrSetFloat(a, ATTR_EYE_HEIGHT, keptHeight);
    body->flags &= ~ACTOR_COLLIDES;
}

void RegionRules(PlayerRecord* p, CollisionRegion* previous, bool mounting)
{
    ActorRecord* body = &p->body;
    CollisionRegion* region = body->header.region;
    const RegionInfo* info = region != nullptr ? RegionInfoOf(&g_WorldState, region) : nullptr;
    if (info == nullptr) return;
    const RegionInfo* before = previous != nullptr ? RegionInfoOf(&g_WorldState, previous) : nullptr;
    const bool riding = (p->stateFlags & PSTATE_RIDING) != 0;
    if (riding && !mounting && region != previous && (before == nullptr || !(before->kindByte84 & BYTE84_RIDING_AREA)) &&
        (info->kindByte84 & BYTE84_RIDING_AREA))
        PlayerReleaseClimb(p, body);
    const int32_t levelWord = RegionInfoInt(info, REGION_INFO_LEVEL_ID);
    if (info->groupFlags & GROUP_LEVEL_ID) p->levelId = levelWord;
    if (info->groupFlags & GROUP_LEVEL_ID_CURRENT) {
        p->levelId = levelWord;
        p->regionLevelId = levelWord;
        g_CurrentLevelId = levelWord;
    }
    if (!(info->groupFlags & GROUP_WARP) || riding || Dead(p)) return;
    bool warp;
    if (info->groupFlags & GROUP_WARP_ON_ENTRY) {
        warp = before == nullptr || !(before->groupFlags & GROUP_WARP);
    } else {
        warp = RegionFloorHeight(region, body->header.position[0], body->header.position[2]) >= body->header.position[1];
    }
    if (!warp) return;
    const int32_t kind = (info->kindByte84 & BYTE84_WARP_KIND_1) ? 1 : 2;
    PlayerWarpToLevel(p, RegionInfoInt(info, REGION_INFO_WARP_LEVEL), kind, 0);
}

void AnimateBody(PlayerRecord* p, bool motion)
{
    ActorRecord* body = &p->body;
    if (!motion) {
        ActorAlignToGround(body);
        return;
    }
    PlayerActorChangeType(body, PlayerBodyModel(p));
    if (p->animKey != p->lastAnimKey) {
        if (AnimPlayByKey(body, p->animKey, 0) == 0 && CinemaCameraActive()) AnimPlayByKey(body, 7000, 0);
    }
    const int32_t first = AnimFindByKey(body, p->animKey, -1);
    const int32_t second = first >= 0 ? AnimFindByKey(body, p->animKey, first) : -1;
    if (first < 0 || body->player.ended == 0) return;
    const int32_t lower = second >= 0 && second < first ? second : first;
    const int32_t higher = second >= 0 && second > first ? second : first;
    if (body->player.currentIndex == lower) {
        if (RandomFloat(100.0f) < 0.4f) {
            body->player.requestedIndex = static_cast<int16_t>(higher);
            body->player.ended = 0;
        }
    } else {
        body->player.requestedIndex = static_cast<int16_t>(lower);
        body->player.ended = 0;
    }
}

void PlaceCarriedFlag(PlayerRecord* p)
{
    ObjectHeader* flag = p->carriedFlag;
    if (flag == nullptr) return;
    const ActorRecord& body = p->body;
    flag->position[0] = body.header.position[0] - std::sin(body.yaw) * FLAG_AHEAD;
    flag->position[2] = body.header.position[2] - std::cos(body.yaw) * FLAG_AHEAD;
    flag->position[1] = body.header.position[1] + BodyHeight(p) * FLAG_HEIGHT;
    flag->region = body.header.region;
    if (flag->objectClass == OBJECT_ACTOR) {
        auto* actor = reinterpret_cast<ActorRecord*>(flag);
        actor->velocity[0] = actor->velocity[1] = actor->velocity[2] = 0.0f;
    }
}

void WeaponCheats(PlayerRecord* p)
{
    if (Cheat(CHEAT_UNLIMITED_AMMO)) {
        for (int32_t type = 0; type < AMMO_TYPE_COUNT; ++type) {
            if (type == WEAPON_BLADE_WHEEL) continue;
            int32_t most = -1;
            for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
                if (w == WEAPON_BLADE_WHEEL) continue;
                for (const AmmoSpec* spec : g_Weapons[w]->ammoSpecs) {
                    if (spec == nullptr) break;
                    if (spec->ammoType == type && spec->maximum > most) most = spec->maximum;
                }
            }
            if (most >= 0) p->ammo[type] = static_cast<int16_t>(most);
        }
    }
    if (Cheat(CHEAT_ALL_WEAPONS)) {
        if (!SplitScreen() && !Network()) {
            if (!p->owned[WEAPON_BLADE_WHEEL]) p->ammo[WEAPON_BLADE_WHEEL] = 1;
            for (int32_t w = 0; w < WEAPON_FIRST_SPLIT_SCREEN; ++w) p->owned[w] = 1;
        } else if (SplitScreen()) {
            for (int32_t w = WEAPON_FIRST_SPLIT_SCREEN; w < WEAPON_COUNT; ++w) p->owned[w] = 1;
        }
    }
}

// The actor's tick, then its motion by the ticks the tick chose for itself; the players after it
// see the frame's ticks again.
void TickAndMoveActor(ActorRecord* actor)
{
    FrameTicksScope actorTicks;
    ActorTickEntry(actor);
    ActorUpdateMotion(actor);
}

void ParkIfDue(PlayerRecord* p)
{
    if (!Network() || p->netParked == 0) return;
    if (p->stateTime < PARK_TICKS && p->animKey >= 7000 && p->animKey <= 7524) return;
    if (!ListContains(&g_Players.active, p)) return;
    ListRemove(&g_Players.active, p);
    ListPushTail(&g_Players.parked, p);
}

// ---- The tick's stages --------------------------------------------------------------------------

// The bits the frame's region and touch events carry: the hazard and launch protections of the
// special-objects cheat or the guard items, and the chosen player's mark in frag tag (its touches
// of objects carry it too).
struct EventBits {
    uint32_t protection;
    uint32_t touch;
};

// Split-screen games have the data cache answer at once for the next 8 frames. Both actors point
// back at the record, for the code that reaches the player from its body or its weapon. Under
// water, on a single screen, the music changes and the sound is muffled (while no global page is
// open).
void SetUpFrame(PlayerRecord* p)
{
    ActorRecord* body = &p->body;
    if (SplitScreen()) SetSyncLoadFrames(8);
    body->ai.Owner = p;
    p->weaponActor.ai.Owner = p;
    const bool underWater = (body->ai.Flags & AI_IN_LIQUID) != 0;
    SoundSetMuffle(underWater && !SplitScreen() && g_MenuPages.header.count == 0 ? 1 : 0);
    g_MusicUnderwater.store(underWater && !SplitScreen() ? 1 : 0);
}

// Single player, unless the map button holds the open automap: UP toggles the alternate ammunition
// and LEFT makes the pending weapon's alternate pending when the player owns it (not while the
// quick-select ring is open).
void AlternateAmmoAndWeapon(PlayerRecord* p)
{
    if (SplitScreen() || Network() || (AutomapIsOpen(&g_Automap) && (p->input.held & PAD_L))) return;
    if (p->input.pressed & PAD_UP) p->altAmmo = p->altAmmo != 0 ? 0 : 1;
    if ((p->input.pressed & PAD_LEFT) && !(p->wheel.quickMode != 0 && p->wheel.wheelState != 0) &&
        p->pendingWeapon >= 0 && p->pendingWeapon < WEAPON_COUNT) {
        const int32_t alternate = g_Weapons[p->pendingWeapon]->alternate;
        if (alternate >= 0 && alternate < WEAPON_COUNT && p->owned[alternate])
            p->pendingWeapon = static_cast<int16_t>(alternate);
    }
}

// The body's environment flags (the hazard timer runs here, once a frame), then, where the body is
// seen moving, its own velocity and animation move it; a platform under it carries it last.
void BodyMotion(PlayerRecord* p, bool motion)
{
    ActorRecord* body = &p->body;
    body->flags &= ~ACTOR_ROOT_MOTION;
    ActorUpdateEnvironment(body, &body->ai);
    if (motion) ActorUpdateMotion(body);
    ActorRidePlatform(body, &body->ai);
}

EventBits EventBitsOf(const PlayerRecord* p)
{
    EventBits bits{0, 0};
    if (Cheat(CHEAT_ALL_SPECIAL_OBJECTS) || Holds(p, ITEM_HAZARD_GUARD)) bits.protection |= PROTECT_HAZARD;
    if (Cheat(CHEAT_ALL_SPECIAL_OBJECTS) || Holds(p, ITEM_LAUNCH_GUARD)) bits.protection |= PROTECT_LAUNCH;
    if (IsChosenInFragTag(p)) {
        bits.protection |= PROTECT_CHOSEN;
        bits.touch |= TOUCH_CHOSEN;
    }
    return bits;
}

// The effect, invulnerability, unseen and fear timers run out with the frame's ticks; in a network
// game a drowned body sinks.
void TimersAndSinking(PlayerRecord* p, float ticks)
{
    CountDown(&p->effectTimer, ticks);
    CountDown(&p->invulnerable, ticks);
    CountDown(&p->unseenTimer, ticks);
    CountDown(&p->fearTimer, ticks);
    if (Network() && (p->state == PLAYER_STATE_DEATH_LIQUID || p->previousState == PLAYER_STATE_DEATH_LIQUID))
        p->body.velocity[1] = SINK_SPEED;
}

// What the move starts from; returns the environment flags the states are chosen by. The flags are
// sensed again, as the body's own motion has moved it, but the hazard timer does not run again:
// run twice it would hurt twice per interval and strike on the tick the body steps in.
uint32_t PrepareMove(PlayerRecord* p, float ticks)
{
    ActorRecord* body = &p->body;
    ActorSenseEnvironment(body, &body->ai);
    p->tickState = p->state;
    p->tickStateFlags = p->stateFlags;
    const uint32_t environment = body->ai.Flags;
    CollisionRegion* region = body->header.region;
    const RegionInfo* info = region != nullptr ? RegionInfoOf(&g_WorldState, region) : nullptr;
    // The depth of the eye below the surface, for the creatures and the view.
    p->submersion = 0.0f;
    if (region != nullptr && (region->flags & REGION_LIQUID) && p->eyeHeight > 0.0f)
        p->submersion = (ObjectLiquidSurface(&body->header) - body->header.position[1]) / p->eyeHeight;
    PlayerUpdateSpeedFactor(p, body, info);
    // A low ceiling echoes, the more the lower (not in split-screen games, whose screens share the
    // sound).
    if (!SplitScreen()) {
        float echo = 0.0f;
        if (region != nullptr && (region->flags & REGION_HAS_CEILING)) {
            const float* at = body->header.position;
            const float height = RegionCeilingHeight(region, at[0], at[2]) - RegionFloorHeight(region, at[0], at[2]);
            if (height < ROOM_ECHO_HEIGHT) echo = 1.0f - height / ROOM_ECHO_HEIGHT;
        }
        SoundSetEffectMix(echo);
    }
    // The states move the body by these ticks: the frame's at the region's speed.
    p->moveTicks = region != nullptr ? ticks * p->speedFactor : ticks;
    EaseToward(&p->regionEyeOffset, info != nullptr ? RegionInfoFloat(info, REGION_INFO_EYE_OFFSET) : 0.0f, 0.2f);
    // The view's bob follows the speed over the ground.
    p->speed = std::sqrt(p->forwardSpeed * p->forwardSpeed + p->strafeSpeed * p->strafeSpeed);
    p->bobRate += p->speed * 0.0105f;
    p->bobAmplitude += p->speed * 0.0001f;
    // The state routines add their motion to the body's place; the collision move goes there.
    std::memcpy(p->moveTarget, body->header.position, sizeof p->moveTarget);
    return environment;
}

// Before the state's update: the daze shakes the target and the aim, the state's time and the time
// in the air run, a hard landing sounds, and the surroundings change the state (a launch, water,
// wading, a steep slope to slide down) so that the update runs the state the body is in.
void StatesFromSurroundings(PlayerRecord* p, float ticks, uint32_t environment)
{
    ActorRecord* body = &p->body;
    if (p->daze > 0.0f && !Dead(p) && !PlayerStateIsEnd(p->state)) Daze(p);
    p->stateTime += ticks;
    const bool onGround = ObjectIsOnGround(&body->header) != 0;
    if (onGround && p->wasOnGround == 0 && p->lastFallSpeed < -LANDING_SPEED) ObjectPlayStepSound(&body->header);
    p->wasOnGround = onGround ? 1 : 0;
    p->lastFallSpeed = body->velocity[1];
    if (onGround || p->state == PLAYER_STATE_SLIDE || (environment & AI_LIQUID_SURFACE)) p->airTime = 0.0f;
    else p->airTime += ticks;
    if (!PlayerStateIsObserver(p->state) && !Dead(p)) {
        PlayerCheckLaunch(p, body);
        PlayerCheckWater(p, body);
    }
    const bool endStates = PlayerStateIsEnd(p->state);
    const bool wading = p->state == PLAYER_STATE_WADE_STILL || p->state == PLAYER_STATE_WADE_MOVING;
    if (!wading && !endStates && (body->ai.Flags & AI_WADING)) PlayerSetState(p, body, PLAYER_STATE_WADE_STILL);
    if (!endStates) {
        const TypeAttributes* a = body->header.attributes;
        const bool canSlide = a != nullptr && (a->params[0] & ATTR_CAN_SLIDE) != 0;
        if (canSlide && p->state != PLAYER_STATE_BORED && !(p->stateFlags & PSTATE_RIDING) && !PlayerIsRemote(p) &&
            !(body->ai.Flags & AI_IN_LIQUID) && p->state != PLAYER_STATE_SLIDE && (body->ai.Flags & AI_SLIDING))
            PlayerSetState(p, body, PLAYER_STATE_SLIDE);
    }
    PlayerUpdateScope(p);
}

// The state's update prepares the velocity and the move's target. A cut-scene's camera holds the
// player, except in the death states, which play on.
void RunStateUpdate(PlayerRecord* p)
{
    const bool deathState = p->state >= PLAYER_STATE_DEATH && p->state <= PLAYER_STATE_DEATH_SLIDING;
    if (CinemaCameraActive() && !deathState) return;
    const PlayerStateRow& row = g_PlayerStates[p->state];
    if (row.update != nullptr) row.update(p, &p->body);
}

// The region the state left the body in: its current carries the move's target, and a bottomless
// region whose floor is at or above the body kills, whatever the cheats and the invulnerability
// (the local network player watches its fall from where it was). Returns the region's information.
const RegionInfo* RegionCurrentAndPit(PlayerRecord* p)
{
    ActorRecord* body = &p->body;
    CollisionRegion* region = body->header.region;
    const RegionInfo* info = region != nullptr ? RegionInfoOf(&g_WorldState, region) : nullptr;
    if (!(Network() && PlayerStateIsObserver(p->state)) && info != nullptr) {
        // A remote player that stands goes where its sender's deltas put it (see netcalls.h).
        if (NetRemoteStandsAsSent(p) != 0) body->current[0] = body->current[1] = body->current[2] = 0.0f;
        else ObjectApplyRegionCurrent(&body->header, info, p->moveTarget, 1);
    }
    if (info != nullptr && (info->groupFlags & GROUP_BOTTOMLESS) &&
        RegionFloorHeight(region, body->header.position[0], body->header.position[2]) >= body->header.position[1]) {
        if (Network() && !PlayerIsRemote(p) && g_FallCamera.set == 0 && p->view != nullptr) {
            g_FallCamera.set = 1;
            g_FallCamera.yaw = p->view->yaw;
            g_FallCamera.eye[0] = p->view->inputEye[0];
            g_FallCamera.eye[1] = p->view->inputEye[1];
            g_FallCamera.eye[2] = p->view->inputEye[2];
            g_FallCamera.floor = body->header.position[1] - 10240.0f;
            body->header.position[1] += 204.8f;
        }
        PlayerApplyDamage(p, body, BOTTOMLESS_DAMAGE, 0, PLAYER_STATE_DEATH_BOTTOMLESS);
    }
    return info;
}

// The collision move (while the player has lives) and what it touched: the regions left and
// entered, the triggers passed, a touched actor, wall or pickup, a mount to climb, a ceiling that
// ends a jump; then, for the local player, the rules of the region it ends in.
void MoveAndTouch(PlayerRecord* p, EventBits bits)
{
    ActorRecord* body = &p->body;
    CollisionRegion* before = body->header.region;
    const float from[3] = {body->header.position[0], body->header.position[1], body->header.position[2]};
    const bool mountingBefore = (p->stateFlags & PSTATE_RIDING) != 0;
    CollisionResult result{};
    bool moved = false;
    if (p->lives > 0) {
        CollisionMove(p, &result);
        moved = true;
    }
    CollisionRegion* after = body->header.region;
    if (after != before) {
        if (before != nullptr) FireRegionEvents(before, bits.protection | 2, &body->header);
        if (after != nullptr) FireRegionEvents(after, bits.protection | 1, &body->header);
    }
    const bool observer = Network() && PlayerStateIsObserver(p->state);
    if (!observer) ActorProximityTriggers(&g_WorldState, body, from, body->header.position);
    bool mountedNow = false;
    if (moved) {
        if (result.object != nullptr && result.object->objectClass == OBJECT_ACTOR)
            FireInstanceEvents(reinterpret_cast<ActorRecord*>(result.object), bits.touch | 2, &body->header);
        if (result.wallRegion != nullptr) FireRegionEvents(result.wallRegion, bits.protection | 4, &body->header);
        PlayerRideCollide(p, body, result.object);
        mountedNow = PlayerTryClimb(p, body, result.object) != 0;
        // A ceiling met in a jump or a fall: the body stops rising, nearly stops and falls.
        if (result.floorKind == 2 && (p->state == PLAYER_STATE_JUMP || p->state == PLAYER_STATE_FALL)) {
            if (body->velocity[1] > 0.0f) body->velocity[1] = 0.0f;
            p->forwardSpeed *= 0.1f;
            p->strafeSpeed *= 0.1f;
            p->state = PLAYER_STATE_FALL;
            p->stateFlags = g_PlayerStates[PLAYER_STATE_FALL].flags;
        }
        if (result.object != nullptr && result.object->objectClass == OBJECT_SIMPLE) PickupTouch(p, result.object);
    }
    // A ride ends on entering a riding area unless the player mounted this frame.
    if (!observer && !PlayerIsRemote(p)) RegionRules(p, before, mountedNow || !mountingBefore);
}

// The movement of a frame that has ticks: the states, the collision move and its events. The
// one-shot input masks are cleared at its end, so a press acts on one movement only; a frame
// without ticks keeps them for the next.
void MovementTick(PlayerRecord* p, float ticks, EventBits bits)
{
    ActorRecord* body = &p->body;
    const uint32_t environment = PrepareMove(p, ticks);
    StatesFromSurroundings(p, ticks, environment);
    RunStateUpdate(p);
    const RegionInfo* info = RegionCurrentAndPit(p);
    // The movement class of the state the update left, for the crouch and the move.
    const MovementClass* movement = ClassForState(p);
    PlayerUpdateCrouch(p, body, body->ai.Flags, movement);
    LiquidHazards(p, info, body->ai.Flags);
    CountDown(&p->muzzleFlash, ticks);
    PlayerUpdateLights(p);
    MoveAndTouch(p, bits);
    p->input.pressed = p->input.tap = p->input.doublePress = p->input.repeat = 0;
}

// The input record as it came into the tick, with the one-shot masks as the movement left them:
// what the state routines changed in it lasts for this tick only.
void KeepInputButOneShots(PlayerRecord* p, const PlayerControlInput& saved)
{
    PlayerControlInput restored = saved;
    restored.pressed = p->input.pressed;
    restored.tap = p->input.tap;
    restored.doublePress = p->input.doublePress;
    restored.repeat = p->input.repeat;
    p->input = restored;
}

// The weapon actor, the weapon's place and a carried flag go with the body where the move and the
// clamp left it.
void PlaceOnBody(PlayerRecord* p)
{
    const ActorRecord* body = &p->body;
    ActorRecord* weapon = &p->weaponActor;
    std::memcpy(weapon->header.position, body->header.position, sizeof weapon->header.position);
    weapon->header.region = body->header.region;
    weapon->yaw = body->yaw;
    std::memcpy(weapon->groundQuat, body->groundQuat, sizeof weapon->groundQuat);
    std::memcpy(p->weaponPosition, body->header.position, sizeof p->weaponPosition);
    PlaceCarriedFlag(p);
}

// The daze runs out with the frame's ticks; the body's dazed flag follows it.
void CountDownDaze(PlayerRecord* p, float ticks)
{
    CountDown(&p->daze, ticks);
    if (p->daze > 0.0f) p->body.flags |= ACTOR_DAZED;
    else p->body.flags &= ~ACTOR_DAZED;
}

// The pad's position words follow the body (its rumble is positional); the weapon actor takes the
// current weapon's model; the animation key counts as played unless a blend holds the body, so the
// body requests it again next frame.
void EndFrame(PlayerRecord* p)
{
    ActorRecord* body = &p->body;
    if (p->input.pad != nullptr) {
        p->input.pad->rumbleWords[0] = static_cast<uint32_t>(static_cast<int32_t>(body->header.position[0]));
        p->input.pad->rumbleWords[1] = static_cast<uint32_t>(static_cast<int32_t>(body->header.position[2]));
    }
    if (p->currentWeapon >= 0 && p->currentWeapon < WEAPON_COUNT)
        PlayerActorChangeType(&p->weaponActor, g_Weapons[p->currentWeapon]->objectId);
    if (!(body->flags & ACTOR_BLENDING)) p->lastAnimKey = p->animKey;
}

} // namespace

float RegionInfoFloat(const RegionInfo* info, int32_t offset)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(info) + offset, 4);
    return v;
}

int32_t RegionInfoInt(const RegionInfo* info, int32_t offset)
{
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(info) + offset, 4);
    return v;
}

// ---- The tick -----------------------------------------------------------------------------------
// Nothing in the tick ticks an actor, so the frame's ticks hold throughout; the stages take them
// as an argument.
void PlayerTick(PlayerRecord* player)
{
    PlayerRecord* p = player;
    const float ticks = g_FrameTicks;
    // A remote player whose connection is broken stays as its last delta left it.
    if (Network() && g_NetConnectionBroken != 0 && PlayerIsRemote(p)) return;
    // The body moves and animates by itself only where it is seen from outside: the orbit camera, a
    // cut-scene's camera, another screen or another program.
    const bool motion = p->cameraMode == 2 || CinemaCameraActive() || SplitScreen() || Network();
    SetUpFrame(p);
    AlternateAmmoAndWeapon(p);
    PlayerRegenerateHealth(p);
    BodyMotion(p, motion);
    const EventBits bits = EventBitsOf(p);
    TimersAndSinking(p, ticks);
    const PlayerControlInput savedInput = p->input;
    if (ticks > 0.0f) MovementTick(p, ticks, bits);
    KeepInputButOneShots(p, savedInput);
    // The clamp before anything takes the body's place.
    PlayerClampToWorld(p, &p->body);
    AnimateBody(p, motion);
    PlaceOnBody(p);
    WeaponCheats(p);
    // The medium the move left the player in (land, water, a mount) picks its weapon, then the
    // wheel may choose another.
    PlayerWeaponWaterSwap(p);
    PlayerUpdateWheel(p);
    CountDownDaze(p, ticks);
    PlayerUpdateAim(p);
    EndFrame(p);
    // Last: parking takes the record off the active list (the manager has taken the next first).
    ParkIfDue(p);
}

// ---- Support routines ---------------------------------------------------------------------------
void PlayerRegenerateHealth(PlayerRecord* player)
{
    PlayerRecord* p = player;
    if (!SplitScreen() && !Network()) return;
    if (p->character < 0 || p->character >= CHARACTER_COUNT) return;
    const float rate = g_CharacterRegeneration[p->character];
    if (rate == 0.0f || Dead(p) || IsChosenInFragTag(p)) return;
    const TypeAttributes* a = p->body.header.attributes;
    const int32_t start = a != nullptr ? static_cast<int32_t>(AttrWord(a, ATTR_START_HEALTH)) * 256 : HEALTH_FULL;
    if (Network() && p->health >= start) return;
    const float gained = static_cast<float>(static_cast<int32_t>(rate * 256.0f)) / 15.0f * g_FrameTicks;
    float health = static_cast<float>(p->health) + gained;
    if (health > static_cast<float>(start)) health = static_cast<float>(start);
    p->health = static_cast<int32_t>(health);
}

void PlayerUpdateSpeedFactor(PlayerRecord* player, ActorRecord* body, const RegionInfo* info)
{
    PlayerRecord* p = player;
    if (PlayerStateIsObserver(p->state)) {
        p->speedFactor = 1.0f;
        return;
    }
    const TypeAttributes* a = body->header.attributes;
    float factor = a != nullptr ? AttrFloat(a, ATTR_SPEED) : 1.0f;
    if (SplitScreen()) factor *= g_GameState.settings.playerSpeedFactor;
    if (Network() && p->state == PLAYER_STATE_WALK) factor *= NET_WALK_SPEED;
    if (info != nullptr && !(body->ai.Flags & AI_STANDS_ON) &&
        (ObjectIsOnGround(&body->header) || (info->currentFlags & BYTE83_SPEED_IN_AIR)))
        factor *= RegionInfoFloat(info, REGION_INFO_SPEED);
    p->speedFactor = factor;
}

void PlayerPlaceLight(PlayerRecord* player, LightRecord** slot, int32_t type, float offset)
{
    if (*slot == nullptr) *slot = AllocLightByType(&g_LightPool, type);
    LightRecord* light = *slot;
    if (light == nullptr) return;
    const ActorRecord& body = player->body;
    const float half = BodyHeight(player) * 0.5f;
    light->position[0] = static_cast<int16_t>(body.header.position[0] - std::sin(body.yaw) * offset);
    light->position[1] = static_cast<int16_t>(body.header.position[1] + half);
    light->position[2] = static_cast<int16_t>(body.header.position[2] - std::cos(body.yaw) * offset);
    light->intensity = 1.0f;
    light->active = 1;
}

void PlayerUpdateLights(PlayerRecord* player)
{
    PlayerRecord* p = player;
    const bool blackout = Cheat(CHEAT_BLACKOUT);
    if (blackout) {
        p->muzzleFlash = 0.0f;
    } else if (p->extraLight != nullptr) {
        FreeLight(&g_LightPool, p->extraLight);
        p->extraLight = nullptr;
    }
    if (p->muzzleFlash != 0.0f) {
        for (int32_t i = 0; i < 2; ++i) PlayerPlaceLight(p, &p->flashLights[i], MUZZLE_LIGHT_TYPE, MUZZLE_OFFSETS[i]);
        if (p->muzzleFlash < 70.0f) {
            const int32_t threshold = p->muzzleFlash < 20.0f ? 50 : 15;
            const int16_t on = RandomInt() % 100 >= threshold ? 1 : 0;
            for (LightRecord* light : p->flashLights)
                if (light != nullptr) light->active = on;
        }
    } else {
        for (LightRecord*& light : p->flashLights) {
            if (light == nullptr) continue;
            FreeLight(&g_LightPool, light);
            light = nullptr;
        }
    }
    if (blackout) {
        const int32_t which = (p->input.tap & PAD_L) && p->extraLight != nullptr && p->extraLight->definition != nullptr
                                  ? 1
                                  : 0;
        if (which != 0 && p->extraLight != nullptr) {
            FreeLight(&g_LightPool, p->extraLight);
            p->extraLight = nullptr;
        }
        PlayerPlaceLight(p, &p->extraLight, BLACKOUT_LIGHT_TYPES[which], 0.0f);
    }
}

void PlayerClampToWorld(PlayerRecord* player, ActorRecord* body)
{
    CollisionRegion* region = body->header.region;
    const RegionInfo* info = region != nullptr ? RegionInfoOf(&g_WorldState, region) : nullptr;
    if (info == nullptr || !(info->groupFlags & GROUP_BOTTOMLESS)) return;
    float* at = body->header.position;
    if (at[0] * at[0] + at[1] * at[1] + at[2] * at[2] <= WORLD_RADIUS_SQ) return;
    // Outside the sphere the body goes 1 below its region's floor, then x and z are scaled onto
    // the sphere at that height (onto the axis when the height alone reaches it).
    at[1] = RegionFloorHeight(region, at[0], at[2]) - 1.0f;
    const float rest = WORLD_RADIUS_SQ - at[1] * at[1];
    const float flat = at[0] * at[0] + at[2] * at[2];
    if (rest <= 0.0f) {
        at[0] = at[2] = 0.0f;
    } else if (flat > rest) {
        const float scale = std::sqrt(rest / flat);
        at[0] *= scale;
        at[2] *= scale;
    }
    (void)player;
}

void PlayerTickWeaponActor(PlayerRecord* player)
{
    PlayerRecord* p = player;
    if (Network() && PlayerIsRemote(p) && Dead(p)) return;
    const bool melee = Network() && (p->currentWeapon == WEAPON_LONG_KNIFE || p->currentWeapon == WEAPON_CLAW);
    if (melee) NetHitLogSetMelee(p->netPlayer, p->currentWeapon == WEAPON_LONG_KNIFE ? -1 : -2);
    const int32_t key = p->animKey;
    ActorRecord* weapon = &p->weaponActor;
    weapon->flags &= ~ACTOR_ROOT_MOTION;
    TickAndMoveActor(weapon);
    if (p->animKey != key) p->body.player.running = 0;
    if (melee) NetHitLogSetMelee(nullptr, 0);
    std::memcpy(weapon->header.position, p->body.header.position, sizeof weapon->header.position);
    weapon->header.region = p->body.header.region;
    weapon->yaw = p->body.yaw;
    std::memcpy(weapon->groundQuat, p->body.groundQuat, sizeof weapon->groundQuat);
}

void PlayerPlaceCamera(PlayerRecord* player)
{
    PlayerRecord* p = player;
    ViewRecord* view = p->view;
    if (view == nullptr) return;
    ActorRecord* body = &p->body;
    // A network game shows no sway and no recoil's pitch.
    if (Network()) {
        p->viewSway[0] = p->viewSway[1] = p->viewSway[2] = 0.0f;
        p->recoil[0] = 0.0f;
    }
    const float* at = body->header.position;
    float q[4] = {body->groundQuat[0], body->groundQuat[1], body->groundQuat[2], body->groundQuat[3]};
    if (q[0] == 0.0f && q[1] == 0.0f && q[2] == 0.0f && q[3] == 0.0f) q[3] = 1.0f;
    if (p->cameraMode == 2) {
        // The orbit camera: the pad turns it and moves it in and out.
        const uint32_t held = p->input.pad != nullptr ? p->input.pad->latchedHeld : 0;
        if (held & PAD_LEFT) g_OrbitCamera.angle += ORBIT_TURN;
        if (held & PAD_RIGHT) g_OrbitCamera.angle -= ORBIT_TURN;
        if (held & PAD_UP) g_OrbitCamera.distance -= ORBIT_ZOOM;
        if (held & PAD_DOWN) g_OrbitCamera.distance += ORBIT_ZOOM;
        const float a = g_OrbitCamera.angle + body->yaw;
        const float d = g_OrbitCamera.distance;
        ViewSetCamera(view, {.showsBody = 1,
                             .yaw = a,
                             .eye = {at[0] + std::sin(a) * d, at[1] + ORBIT_LIFT, at[2] + std::cos(a) * d},
                             .region = body->header.region,
                             .zoom = p->viewZoom,
                             .zoomedFieldOfView = 3.0f});
    } else {
        // First person: the eye stays some way above the feet and, in a network game, below the
        // ceiling.
        float eye = p->regionEyeOffset + p->eyeHeight - p->crouch;
        if (eye < MIN_EYE) eye = MIN_EYE;
        if (Network() && at[1] + eye > g_NetCeiling - NET_CEILING_GAP) eye = g_NetCeiling - NET_CEILING_GAP - at[1];
        const float pitch = p->viewSway[0] + p->lookPitch - p->recoil[0];
        const float yawOffset = p->viewSway[1] + p->yawOffset;
        const float roll = p->viewSway[2] + p->rollOffset;
        ViewSetCamera(view, {.yaw = body->yaw,
                             .pitch = pitch,
                             .yawOffset = yawOffset,
                             .roll = roll,
                             .eye = {at[0] + p->eyeOffsetX, at[1] + eye, at[2] + p->eyeOffsetZ},
                             .extraRotation = {q[0], q[1], q[2], q[3]},
                             .region = body->header.region,
                             .zoom = p->viewZoom,
                             .zoomedFieldOfView = 3.0f});
    }
    // A fall into a bottomless region keeps the camera it started with, looking down, and holds
    // the body above its floor.
    if (g_FallCamera.set != 0) {
        view->yaw = g_FallCamera.yaw;
        view->inputEye[0] = g_FallCamera.eye[0];
        view->inputEye[1] = g_FallCamera.eye[1];
        view->inputEye[2] = g_FallCamera.eye[2];
        view->pitch = -1.5707964f;
        view->roll = 0.0f;
        if (body->header.position[1] < g_FallCamera.floor) body->header.position[1] = g_FallCamera.floor;
    }
}
