// actors.h -- the actor runtime: the AI and state record inside every actor, the state-table
// rows, and what the world asks of the actor classes when it creates, starts and ticks actors.
#pragma once

#include <cstdint>

struct ActorRecord;
struct ActorAI;
struct CollisionRegion;
struct MovementClass;
struct ObjectClassOps;
struct ObjectHeader;
struct SoundLoopRecord;
struct StateTable;
struct TypeAttributes;

using ActorRoutine = void (*)(ActorRecord* object, ActorAI* ai);
using ActorDrawRoutine = void (*)(ActorRecord* object, ActorAI* ai, void* view);
using ActorDamageRoutine = void (*)(ActorRecord* object, ActorAI* ai, void* damage);
using ActorHitRoutine = void (*)(ActorRecord* object, ActorAI* ai, void* hitter);
using ActorNodeHook = void (*)(float* boneMatrix, ActorAI* ai);

// One 32-byte row of a state table (native widths).
struct StateEntry {
    int32_t Id;                       // -1 ends a node
    ActorRoutine Enter;
    ActorRoutine RowUpdate;
    MovementClass* Movement;
    intptr_t Anim;                    // selector routine, {mask, key} list, or a plain key
    float AnimSpeed;
    int32_t BlendFrames;
    uint32_t Flags;
};

// A node of a state-table chain: the next node, seven zero words, then rows ended by id -1.
struct StateTable {
    StateTable* next;
    uint32_t zero[7];
    const StateEntry* rows;
};

// Path-follow record: mode, path index (255 none), node index (-1 none).
struct PathFollow {
    uint8_t mode;
    uint8_t path;
    int16_t node;
};

// Class area of creatures (the other classes own the same 48 bytes their own way).
struct CreatureArea {
    ActorRecord* Partner;             // the creature it pairs with at level load, or null
    uint8_t rest[40];
};

// The AI and state record inside every actor, in its fields' order.
struct ActorAI {
    uint32_t Flags;
    int32_t Health;                   // points x 256
    int32_t MaxHealth;
    uint32_t SkinMask;
    uint8_t HitsToFlinch;
    int8_t Team;
    int8_t FlinchCount;
    uint8_t FlinchParam;
    int8_t FlinchBones[4];
    float FlinchAxis[3];
    uint8_t reserved[8];
    StateTable* StateChain;
    const StateEntry* CurrentRow;
    int8_t State;
    int8_t AnimState;
    int8_t PreviousState;
    int8_t Alerted;
    uint32_t RowFlagsCopy;
    uint32_t RowFlags;
    float TimeInState;
    float Alert;
    float LastPosition[3];
    float MoveBase[3];
    float LastYaw;
    float StateTimer;
    void* Owner;                      // the PlayerRecord of a player's body and weapon
    float AimOffset[3];
    ObjectHeader* ForcedTarget;
    float ForcedTargetTime;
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
    int16_t AnimKey;
    int8_t AnimIndex;
    uint8_t LoopCount;
    uint8_t Aggression;
    uint8_t SkipTicks;
    uint8_t ThinkSlot;
    uint8_t PainSoundTicks;
    float HazardTime;
    float BurnTime;
    float AuxPoint[3];
    float EffectNormal[3];
    SoundLoopRecord* LoopSound;
    ActorRoutine Update;
    ActorDrawRoutine Draw;
    ActorDamageRoutine TakeDamage;
    ActorRoutine AfterMove;
    ActorHitRoutine PartHit;
    ActorRoutine Pose;
    ActorNodeHook NodeHook;
    CreatureArea classArea;
};

// AI flag bits read by the world.
inline constexpr uint32_t AI_AT_START = 0x40;
inline constexpr uint32_t AI_ON_PLATFORM = 0x40000;
inline constexpr uint32_t AI_ON_OBJECT = 0x80000;

// ---- Actor runtime (provisional) ------------------------------------------------------------
// Stand-ins for the actor runtime, the creature classes and the particle system until they
// land; each does the least its callers rely on.

// The class routines of every object class: empty until the classes land.
extern const ObjectClassOps g_CreatureClass;
extern const ObjectClassOps g_PlatformClass;
extern const ObjectClassOps g_GeneratorClass;
extern const ObjectClassOps g_TurretClass;
extern const ObjectClassOps g_ThrowableClass;
extern const ObjectClassOps g_DeviceClass;
extern const ObjectClassOps g_DestructibleClass;
extern const ObjectClassOps g_PropClass;
extern const ObjectClassOps g_SwitchClass;

// Zeroes the record keeping Owner; Flags 0x40; Pose ActorBuildMatrix; State and AnimState 255,
// AnimIndex 255, AnimKey -1; spawn and search points at the actor; Path {0, 255, -1}; then the
// class init routine when there is one; LoopCount 1 for start-at-end actors.
void ActorAIInit(ActorRecord* object, ActorAI* ai, const ObjectClassOps* ops);
// One frame of the object: noted ("ActorTick"), nothing else until the runtime lands.
void ActorTick(ActorRecord* object, ActorAI* ai);
// While the world loads (stage 2): 1, nothing changed. In stage 4 sets the actor's flag 0x100.
// Otherwise 0 (no state tables until the runtime lands).
int32_t ActorSetState(ActorRecord* object, ActorAI* ai, int32_t id);
// Starts a path-follow record on a level path from a point: mode 0, the path, the nearest node.
void PathFollowStart(PathFollow* path, int32_t pathIndex, const float point[3]);
// Resets the particle system over the "particle effects" table (noted "ParticlesInit").
void ParticlesInit();
// The impact material 0..9 of an object by its type id (1-2 -> 0, 3-4 -> 1, ... 19-20 -> 9, the
// metal ids -> 4, anything else 3): contacts and impacts pick their effects by it.
int32_t ObjectImpactMaterial(const ObjectHeader* object);

// ---- Creature AI services (provisional) -----------------------------------------------------
// A creature hears a noise at the point (loudness 1-3): noted ("CreatureHearNoise", loudness)
// and handed to the watcher tests set, nothing else until the creature AI lands.
void CreatureHearNoise(ActorRecord* object, ActorAI* ai, const float point[3], int32_t loudness);
using CreatureNoiseWatcher = void (*)(ActorRecord* object, const float point[3], int32_t loudness);
void CreatureHearNoiseStandInWatch(CreatureNoiseWatcher watcher);
// ---- World-tick services (provisional) ------------------------------------------------------
// Stand-ins for what the world tick, the event table and the level events ask of the actor
// runtime, the object classes and the particle system; each notes its call.
struct LevelEvent;

// What a hit hands to the victim's damage routine (ActorAI::TakeDamage's third argument).
struct DamageRecord {
    ObjectHeader* source;
    int32_t amount;                   // points x 256
    float parameter;                  // the radius of an area hit
    uint32_t kind;                    // hit-kind flags: 0x100000 ordinary .. 0x1000000 fire
    int32_t part;                     // the hit model part, -1 none
};

// Moves the particles one frame (noted "ParticlesUpdate") and draws them into a view.
void ParticlesUpdate();
void ParticlesDraw(void* view);
// Starts particle effect n at a point relative to an object (noted with the effect).
void SpawnEffectAtObject(ObjectHeader* object, int32_t effect, const float point[3], int32_t variant);
// Whether the source may operate the target (its required item): the answer the stand-in was
// given (1 at start).
int32_t ObjectCheckRequiredItem(ActorRecord* target, ObjectHeader* source);
void ObjectCheckRequiredItemStandInSet(int32_t answer);
// The device code's touch-activation flag, raised before a touch sets a device's state.
void DeviceRaiseTouchActivation(ActorRecord* device);
void DeviceSetRearmTimer(ActorRecord* device, float ticks);
// The animation a prop plays (0 none).
int32_t PropCurrentAnim(const ActorRecord* actor);
void ActorStartLoopSound(ActorRecord* actor, int32_t effect);
void ActorStopLoopSound(ActorRecord* actor);
// A boss's animation-event routine (noted with the level id).
void BossAnimationEvent(int32_t levelId, ObjectHeader* receiver, ObjectHeader* source, const float point[3],
                        int32_t a1, int32_t a2);
// The numbered level-event routines of the object classes (creatures, platforms, generators,
// turrets, destructibles, props): noted ("ClassReaction", kind x 100 + variant).
void ClassReaction(ActorRecord* target, ActorAI* ai, LevelEvent* event);
