// actors.h -- the actor runtime: the AI and state record inside every actor, and what the world,
// the players and the fights ask of the actors when they create, start, tick and hurt them. The
// state tables are in actors/statetable.h, the class area in actors/classarea.h, the object
// classes in actors/objectclasses.h.
#pragma once

#include <cstdint>

#include "actors/classarea.h"
#include "actors/statetable.h"

struct ActorRecord;
struct ActorAI;
struct CollisionRegion;
struct LevelPathPoint;
struct MovementClass;
struct ObjectClassOps;
struct ObjectHeader;
struct PlayerRecord;
struct LevelEvent;
struct SoundLoopRecord;
struct StateTable;
struct TypeAttributes;

// ---- The AI and state record ---------------------------------------------------------------
// Inside every actor, in its fields' order. Health and damage are points x 256.
struct ActorAI {
    uint32_t Flags;                   // AI_* below
    int32_t Health;
    int32_t MaxHealth;
    uint32_t SkinMask;                // 1 << the skin of the part being drawn
    uint8_t HitsToFlinch;
    int8_t Team;
    int8_t FlinchCount;
    uint8_t FlinchParam;
    int8_t FlinchBones[4];
    float FlinchAxis[3];
    float LookYaw;                    // per-bone head-look turn, radians (HeadLookUpdate)
    float LookPitch;
    const StateTable* StateChain;
    const StateEntry* CurrentRow;     // null until the first successful ActorSetState
    int8_t State;                     // -1 none
    int8_t AnimState;                 // state of the last animation choice; -1 forces one
    int8_t PreviousState;
    int8_t Alerted;
    uint32_t RowFlagsCopy;
    uint32_t RowFlags;
    float TimeInState;                // ticks
    float Alert;
    float LastPosition[3];
    float MoveBase[3];
    float LastYaw;
    float StateTimer;
    void* Owner;                      // the PlayerRecord of a player's body and weapon; a partner
    float AimOffset[3];
    ObjectHeader* ForcedTarget;
    float ForcedTargetTime;           // ticks
    ObjectHeader* Target;
    CollisionRegion* PreviousRegion;
    ObjectHeader* PerceivedTarget;
    float AimYaw;
    float AimHeight;
    PathFollow Path;
    float SpawnYaw;
    float SpawnPosition[3];
    CollisionRegion* SpawnRegion;
    float SearchPoint[3];
    CollisionRegion* SearchRegion;
    float AnimSpeedScale;
    float RowSpeed;
    int16_t AnimKey;                  // -1 none
    int8_t AnimIndex;                 // -1 (255) none
    uint8_t LoopCount;                // animation passes completed in this state
    uint8_t Aggression;
    uint8_t SkipTicks;
    uint8_t ThinkSlot;
    uint8_t PainSoundTicks;
    float HazardTime;                 // seconds toward the next hazard hit
    float BurnTime;
    float AuxPoint[3];
    float EffectNormal[3];
    SoundLoopRecord* LoopSound;
    ActorRoutine Update;
    ActorDrawRoutine Draw;
    ActorDamageRoutine TakeDamage;    // null: immune
    ActorAfterMoveRoutine AfterMove;
    ActorHitRoutine PartHit;
    ActorRoutine Pose;
    ActorNodeHook NodeHook;
    ClassArea classArea;
    int8_t LookFirst;                 // the model's head-look bones, kept for the node hook;
    int8_t LookLast;                  // -1 none
};

// Creature state ids: the rows of the creatures' state tables (the player code tests a few).
enum CreatureState : int32_t {
    CS_DORMANT = 0,
    CS_DELAYED_WAKE = 1,
    CS_WAKE = 2,
    CS_WALK = 3,
    CS_RUN = 4,
    CS_RUN_2 = 5,
    CS_FLEE = 6,
    CS_IDLE = 10,
    CS_NOISE = 12,
    CS_ATTACK_FIRST = 14,
    CS_ATTACK_LAST = 18,
    CS_RANGED_A = 17,
    CS_RANGED_B = 18,
    CS_PICK_UP = 21,
    CS_VANISH = 23,
    CS_SHAPE = 25,
    CS_TAUNT = 28,
    CS_STUNNED = 29,
    CS_GET_UP = 30,
    CS_KNOCKED_BACK = 31,
    CS_BURNING = 32,
    CS_FROZEN = 33,
    CS_SHOCKED = 34,
    CS_FLINCH_1 = 36,
    CS_FLINCH_2 = 37,
    CS_GROUND_TO_AIR = 38,
    CS_GROUND_TO_WATER = 39,
    CS_AIR_TO_GROUND = 40,
    CS_AIR_TO_WATER = 41,
    CS_WATER_TO_GROUND = 42,
    CS_WATER_TO_AIR = 43,
    CS_CARRIED_MOVING = 44,
    CS_CARRIED_STILL = 45,
    CS_CARRIED_ATTACK = 46,
    CS_PUPPET_WAIT = 49,
    CS_PUPPET = 50,
    CS_KNOCKED_DOWN = 51,
    CS_DYING = 52,
    CS_DYING_GORY = 53,
    CS_DYING_GORY_2 = 54,
    CS_DYING_BLOWN_APART = 55,
    CS_DYING_PART_FIRST = 56,
    CS_DYING_LAST = 59,
    CS_FADING = 60,
    CS_CHARRING = 61,
};

// AI flag bits.
inline constexpr uint32_t AI_ANIM_DONE = 0x1;
inline constexpr uint32_t AI_ITEMS_DROPPED = 0x4;
inline constexpr uint32_t AI_CORPSE = 0x20;
inline constexpr uint32_t AI_AT_START = 0x40;
inline constexpr uint32_t AI_IN_LIQUID = 0x80;           // fully in liquid
inline constexpr uint32_t AI_LIQUID_LOW = 0x100;         // surface below the feet
inline constexpr uint32_t AI_LIQUID_SURFACE = 0x200;     // surface between feet and top
inline constexpr uint32_t AI_LIQUID_SHALLOW = 0x400;     // a liquid of the shallow group
inline constexpr uint32_t AI_WADING = 0x800;             // the region's group is a wading liquid
inline constexpr uint32_t AI_SLIDING = 0x1000;
inline constexpr uint32_t AI_LOW_HEADROOM_A = 0x2000;
inline constexpr uint32_t AI_LOW_HEADROOM_B = 0x4000;
inline constexpr uint32_t AI_OUT_OF_HAZARD = 0x8000;
inline constexpr uint32_t AI_ENVIRONMENT = 0x7F80;
inline constexpr uint32_t AI_ON_PLATFORM = 0x40000;
inline constexpr uint32_t AI_ON_OBJECT = 0x80000;
inline constexpr uint32_t AI_HIT_KINDS = 0x3F00000;
inline constexpr uint32_t AI_ATTACK_CONNECTED = 0x4000000;
inline constexpr uint32_t AI_CHASE_ATTACKER = 0x20000000;
inline constexpr uint32_t AI_TARGET_BY_ATTACK = 0x40000000;

// ---- Environment bits: the combinations the player code tests, and its network bit ---------
inline constexpr uint32_t AI_LOW_HEADROOM = AI_LOW_HEADROOM_A | AI_LOW_HEADROOM_B;   // crouch
inline constexpr uint32_t AI_STANDS_ON = AI_ON_PLATFORM | AI_ON_OBJECT;  // on a platform or an object
// Kept on a remote player's body while its owner reports crouching.
inline constexpr uint32_t AI_NET_CROUCH = 0x80000000;

// The effect-group bits that survive a state switch.
inline constexpr uint32_t STATE_KEPT_EFFECTS = 0x1F80007F;

// What a hit hands to the victim's damage routine.
struct DamageRecord {
    ObjectHeader* Source;             // actor, particle or none
    int32_t Amount;                   // points x 256
    float Push;                       // knock-back strength
    uint32_t HitFlags;                // HIT_* below
    const uint8_t* HitPart;           // the 112-byte record of the model part hit, or null
};

inline constexpr uint32_t HIT_ORDINARY = 0x100000;
inline constexpr uint32_t HIT_ORDINARY_GORY = 0x200000;
inline constexpr uint32_t HIT_BLAST = 0x400000;
inline constexpr uint32_t HIT_BLAST_GORY = 0x800000;
inline constexpr uint32_t HIT_FIRE = 0x1000000;
inline constexpr uint32_t HIT_LIQUID = 0x2000000;        // a damaging liquid (players)

// The motion since the last tick (ActorTickMotion).
struct TickMotion {
    float Displacement[3];
    float Unit[3];                    // equal to Displacement when its length is 0
    float Length;
    float Flat[3];                    // (x, 0, z)
    float FlatUnit[3];
    float FlatLength;
    float YawChange;                  // not wrapped
};

// ---- Actor runtime ------------------------------------------------------------------------
// Builds the record (Owner survives), fills it from the attributes, then calls the class init.
void ActorAIInit(ActorRecord* object, ActorAI* ai, const ObjectClassOps* ops);
// Health, team, hits before a stun and aggression from an attribute record (null: defaults).
void ActorAIFromAttributes(ActorAI* ai, const TypeAttributes* attributes);
// One frame of the object: loop sound check, environment, platform ride, class update, animation.
void ActorTick(ActorRecord* object, ActorAI* ai);
// 1 when the object is in state id afterwards (also when nothing had to change, and while the
// world loads); 0 when no row has the id (nothing changes) or the enter routine switched elsewhere.
int32_t ActorSetState(ActorRecord* object, ActorAI* ai, int32_t id);
// The first row with the id along the chain, or null.
const StateEntry* StateTableFind(const StateTable* chain, int32_t id);
void ActorAnimAdvance(ActorRecord* object, ActorAI* ai);
// The motion step's end of the frame's animation: a pass of the state's animation that ended in
// this frame's advance is counted at once, so the next tick's class update sees it.
void ActorAnimEnded(ActorRecord* object, ActorAI* ai);
// A weighted choice from rows {mask, key} ended by mask -1 (see ChooseAnimRow).
struct ChooseAnimRow {
    int32_t Mask;
    int32_t Key;
};
int32_t ActorChooseAnim(ActorRecord* object, ActorAI* ai, const ChooseAnimRow* list, uint32_t mask);
// Turns the yaw toward a wanted change by at most rate radians per tick.
void ActorTurnToward(ActorRecord* object, ActorAI* ai, float rate, float delta);
void ActorTickMotion(const ActorRecord* object, const ActorAI* ai, TickMotion* out);
void ActorRidePlatform(ActorRecord* object, ActorAI* ai);
// The environment flags (liquid, slope, headroom) and the hazard damage of the object's region:
// the hazard timer runs by the frame's ticks, so call it once per tick per object.
void ActorUpdateEnvironment(ActorRecord* object, ActorAI* ai);
// The environment flags only, as ActorUpdateEnvironment sets them, without touching the hazard
// timer or its out-of-hazard bit: for a second look in the same tick after the object has moved.
void ActorSenseEnvironment(ActorRecord* object, ActorAI* ai);
// The class update of throwables, turrets and the world-object classes: the row's RowUpdate.
void RunRowUpdate(ActorRecord* object, ActorAI* ai);
// The fading corpse's draw: tint mode 1 at 255 - 8.5 x TimeInState (not below 0), then the part.
void FadeDraw(ActorRecord* object, ActorAI* ai, void* context);

// Path following over the level paths.
void PathFollowStart(PathFollow* path, int32_t pathIndex, const float point[3]);
// The current path point, or null (no path, no points, node out of range).
const LevelPathPoint* PathFollowPoint(const PathFollow* path);
void PathFollowAdvance(PathFollow* path);

// The minimal record of objects made at run time: class 0, flags 1, team 255.
void TypeAttributesInitDefault(TypeAttributes* attributes);

// ---- Perception, damage and drops -----------------------------------------------------------
DamageRecord* DamageRecordFill(DamageRecord* record, ObjectHeader* source, int32_t amount, float push,
                               uint32_t hitFlags, const uint8_t* hitPart);
// The victim's damage routine's result; 0 when it has none (immune).
int32_t ActorDeliverDamage(ActorRecord* victim, ActorAI* ai, DamageRecord* record);
// Non-zero when the straight path from the looker's eye to the viewer's eye is blocked. The
// looker is left exactly as it was.
int32_t ActorSightBlocked(ObjectHeader* viewer, ObjectHeader* ignored, ObjectHeader* looker);
// -1 or 1 (the side to step to) when the actor stands in the shooter's cone of fire, else 0.
int32_t ActorInLineOfFire(ActorRecord* actor, ActorAI* ai, ObjectHeader* shooter, float cone);
// Signed angle in -pi..pi from the actor's facing to the point (0 at its own position).
float ActorYawToPoint(const ActorRecord* actor, float x, float y, float z);
float ActorEyeDistanceSq(const ActorRecord* actor, float x, float y, float z);
float ActorFlatDistanceSq(const ActorRecord* actor, float x, float y, float z);
void Vec3Add(float out[3], const float a[3], const float b[3]);
void Vec3Scale(float out[3], const float v[3], float factor);

// Item-drop rows {bit, item id}, ended by bit 0.
struct ItemDropRow {
    uint32_t Bit;
    int32_t Item;
};
inline constexpr int32_t ITEM_DROP_ROWS = 32;
extern const ItemDropRow g_ItemDropTable[ITEM_DROP_ROWS + 1];
extern const ItemDropRow g_ItemDropTable2[2];
// Drops once: nothing when the done bit is already set.
void ActorDropItems(ActorRecord* object, ActorAI* ai, uint32_t doneBit, uint32_t mask, uint32_t mask2);
void DropItemsByMask(ActorRecord* object, ActorAI* ai, uint32_t mask, const ItemDropRow* table);
// Keeps a running loop of the same sound; stops a different one first. A full pool leaves
// LoopSound null.
void ActorStartLoopSound(ActorRecord* object, ActorAI* ai, int32_t soundId);
void ActorStopLoopSound(ActorRecord* object, ActorAI* ai);
// The owner key of an object's sounds: its serial for a static object, -1 for classes 3 and
// above, else the object itself.
intptr_t ObjectSoundOwner(const ObjectHeader* object);
// Spawns a particle effect at a point traced from the object; the particles made.
int32_t SpawnEffectAtObject(ObjectHeader* object, int32_t effectId, float x, float y, float z, int32_t spare);
// The impact material 0..9 of an object by its type id.
int32_t ObjectImpactMaterial(const ObjectHeader* object);

// ---- Target choice and pursuit --------------------------------------------------------------
// Where an object aims (relative to Target) or goes (relative to PerceivedTarget).
struct TargetVector {
    int32_t Kind;                     // 0-7, see the target kinds
    ObjectHeader* Target;
    float YawDelta;                   // radians, the turn needed
    float Goal[3];
    float Delta[3];                   // goal - viewer
    float Distance;
    float FlatGoal[3];                // goal with y = 0
    float FlatDelta[3];
    float FlatDistance;
};

struct Pursuit {
    TargetVector Aim;
    TargetVector Move;
};

void SetForcedTarget(ActorRecord* object, ActorAI* ai, ObjectHeader* target, float ticks);
// Counts the forced target down, then fills the two vectors (kind 3 at the object when not
// asked for); on the object's think frame it chooses its targets again (pursuit.h).
void PursuitUpdate(ActorRecord* object, ActorAI* ai, Pursuit* pursuit, int32_t withMove, int32_t withAim);

// ---- Particles (actors/particles.h) -----------------------------------------------------------
struct ParticleSystem;
extern ParticleSystem* g_ParticleSystem;
// The factors of one player's shot: its particles' speed (the bow's draw) and the strength of
// their hits (the player's charge). Every other spawn leaves them at 1.
struct ShotScales {
    float speed = 1.0f;
    float hit = 1.0f;
};

// What a spawn asks for. The defaults are those of a plain effect at a point: no spawner, no
// velocity, the identity orientation, no region to trace the particles through.
struct ParticleSpawnRequest {
    ObjectHeader* source = nullptr;         // the spawning object: an actor, a particle or null
    ObjectHeader* owner = nullptr;          // the object credited with the particles (the shooter)
    int32_t* ownerCounter = nullptr;        // the owner's count of its particles, raised per particle
    ObjectHeader* target = nullptr;
    int32_t effectId = 0;
    float velocity[3] = {0.0f, 0.0f, 0.0f};              // the spawner's
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};     // a quaternion
    float position[3] = {0.0f, 0.0f, 0.0f};
    CollisionRegion* region = nullptr;
    int32_t orientationArgument = -1;       // for the orientation kinds 2-4; -1 when not needed
    uint32_t spawnFlags = 0;                // particle flags ORed into every particle made
    ShotScales scales = {};
};

// Makes the particles of an effect's layers; the number made (0 on any refusal).
int32_t ParticleSpawnEffect(ParticleSystem* system, const ParticleSpawnRequest& request);

// ---- Actor log ------------------------------------------------------------------------------
// When ULMAR2_ACTOR_LOG names a file, the game thread appends a line per AI built at level
// start, state switch, damage, drop and release. Re-reads the variable (tests).
void ActorLogReset();
// The placed actors of a level that has just been built.
void ActorLogLevelActors(ActorRecord* actors, int32_t count);
void ActorLogRelease(const ActorRecord* actor);

// ---- Creatures ----------------------------------------------------------------------------------
// A creature hears a noise at the point (loudness 1-3): kinds 0, 1 and 2 raise their Alert by the
// noise's level (45, 105 or 150 at the point, nothing from 3072 away) and remember the point.
void CreatureHearNoise(ActorRecord* object, ActorAI* ai, const float point[3], int32_t loudness);
// Tests may watch every noise handed to a creature (null: none).
using CreatureNoiseWatcher = void (*)(ActorRecord* object, const float point[3], int32_t loudness);
void CreatureHearNoiseWatch(CreatureNoiseWatcher watcher);
// The point of the last noise that raised a creature's Alert, and the point creatures in state
// 12 turn to.
extern float g_HeardPoint[3];
extern float g_InvestigatePoint[3];
// The creature routines the other classes, the players and the fights call.
void CreaturePose(ActorRecord* object, ActorAI* ai);
void CreatureDraw(ActorRecord* object, ActorAI* ai, void* context);
int32_t CreatureTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* record);
void CreatureSetHeld(ActorRecord* object, ActorAI* ai, ObjectHeader* held);
// low + Aggression / 255 x (high - low).
float AggressionLerp(const ActorRecord* object, const ActorAI* ai, float low, float high);
// 60 degrees after the wake states, else 15; the facing tolerance (90 degrees for type 601).
float CreatureTurnRate(const ActorRecord* object, const ActorAI* ai);
float CreatureFacingTolerance(const ActorRecord* object, const ActorAI* ai);
// The state a killing hit leads to (52-59).
int32_t ChooseDeathState(ActorRecord* object, ActorAI* ai, const DamageRecord* record);
// The holder link: word 0 of the class area (a throwable's holder, the creature a player's body
// climbs).
void SetHolder(ActorRecord* object, ActorAI* ai, ObjectHeader* holder);
ObjectHeader* HolderOf(const ActorAI* ai);
// A holder that dies, is deactivated or is released lets go of the throwable it carries: the
// throwable's Holder and the holder's Held are cleared (nothing for anything else it holds).
void HolderLetGo(ActorRecord* holder);
// Climbable creatures (type 310), attached by the player code and released again.
void ClimbableAttach(ActorRecord* creature, ActorAI* ai, ActorRecord* playerBody);
void ClimbableRelease(ActorRecord* creature, ActorAI* ai, PlayerRecord* player);
void CarriedUpdate(ActorRecord* creature, ActorAI* ai);
void CarriedPose(ActorRecord* creature, ActorAI* ai);
// The head look: eases the per-bone look yaw and pitch toward the target (extraPitch added to
// the pitch), and turns the look bones while the pose is built.
void HeadLookUpdate(ActorRecord* object, ActorAI* ai, float extraPitch);
void HeadLookBoneHook(float* boneMatrix, ActorAI* ai, int32_t bone);
// The draw of a creature burning to death (state 61).
void FlyerDrawCharring(ActorRecord* object, ActorAI* ai, void* context);
// The current medium (0 ground, 1 air, 2 water) and the behaviour kind there.
int32_t ActorCurrentMedium(const ActorRecord* object, const ActorAI* ai);
int32_t ActorMediumMode(const ActorRecord* object, const ActorAI* ai);
// The class-1 level-event reactions, variants 1 (wake) and 2 (show).
void CreatureReactWake(ActorRecord* object, ActorAI* ai, LevelEvent* event);
void CreatureReactShow(ActorRecord* object, ActorAI* ai, LevelEvent* event);

// ---- Totem objective ----------------------------------------------------------------------------
// The arena's defence mission: kill the quota before the time runs out (totem.cpp).
struct TotemObjective {
    ActorRecord* totem;
    const uint8_t* settings;
    int32_t outcome;
    float timeLeft;
    int32_t kills;
    int32_t warning;
};
extern TotemObjective g_TotemObjective;
// One more creature killed since the level started.
void CountCreatureKill();

// ---- Boss fights ---------------------------------------------------------------------------------
// The set-up routines of the boss types, called by the creature post-load; each writes its
// level id.
void GiantStart(ActorRecord* object, ActorAI* ai);
void EyeBossStart(ActorRecord* object, ActorAI* ai);
void QueenStart(ActorRecord* object, ActorAI* ai);
void FinalBossStart(ActorRecord* object, ActorAI* ai);
void EyeStart(ActorRecord* object, ActorAI* ai);
// The end of a fight: the first player's boss word, the unlocked cheats (7401 0x120, 7601 0x4,
// 7501 0x6000, 7602 0x7FF0019 with all five arena words else 0x2); then the warp, mode 2
// (4999, 6999, 5999, 8000). Other levels: nothing.
void BossGrantReward(int32_t level);
void BossWarpOut(int32_t level);
// ---- World-tick services ---------------------------------------------------------------------
// What the world tick, the event table and the level events ask of the actor runtime, the object
// classes and the particle system.
struct LevelEvent;

// Draws the particles of the world's pool into a view (a ViewRecord).
void ParticlesDraw(void* view);
// The boss animation event: the routine of the current level's fight (7501, 7601, 7602), nothing
// on other levels.
void BossAnimationEvent(int32_t levelId, ObjectHeader* receiver, ObjectHeader* source, const float point[3],
                        int32_t a1, int32_t a2);
