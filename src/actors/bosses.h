// bosses.h -- the boss fights and the totem objective inside the actors folder: the fight
// records, the machinery the fights share (part-mask drawing, tint scripts, meters, rewards)
// and the routines the tests drive.
#pragma once

#include <cstdint>

#include "actors/actors.h"
#include "render/effects.h"
#include "world/world.h"

// ---- Shared machinery (bosses.cpp) ------------------------------------------------------------
// The boss class area of a fight's actor (tagged on first use).
BossArea* BossAreaOf(ActorAI* ai);
// The part mask: the parts drawn and the visible-part mask the animation events read.
void BossSetPartMask(ActorRecord* object, uint32_t mask);
uint32_t BossPartMask(const ActorRecord* object);
// Draws the parts 0..partCount-1 of the mask (each its skin) at once with the shadow and the
// part's tint (tints[part]); no tints while a cut-scene drives the camera.
void BossDrawParts(ActorRecord* object, ActorAI* ai, void* context, const TintState* tints, int32_t partCount);
// Draws one skin of the model at once with the actor's tint state (none under a cut-scene camera).
void BossDrawSkin(ActorRecord* object, ActorAI* ai, void* context, int32_t skin, const TintState* tint);
// The tint scripts of the fights.
extern const float g_BossHitFlash[];        // white 191.25 fading to 0 over 1.5 ticks
extern const float g_BossHitFlashStrong[];  // white 255 fading to 0 over 1.5 ticks
extern const float g_BossVulnerablePulse[]; // white pulses, 0 to 255 over 4.5 and back over 7.5, 5 times
extern const float g_BossDyingTint[];       // red 255 fading to 0 over 15 ticks, repeated
// The first player's body, or null.
ActorRecord* BossFirstPlayerBody();
// The minion attributes of a creature type id (class 1), or null.
TypeAttributes* BossMinionAttributes(int32_t typeId);
// Traces from the object toward a point with the simple mover and spawns a run-time actor there;
// null when the pool refuses or the type is unknown.
ActorRecord* BossSpawnMinion(ActorRecord* from, const float toward[3], int32_t typeId, TypeAttributes* attributes,
                             float yaw, const float scale[3], const float velocity[3], int32_t* ownerCounter);
// Makes the actor a target-keeper of the first player's body: target and second target.
void BossAimAtPlayer(ActorAI* ai, ObjectHeader* body);
// Plays an animation key on an actor from its start (nothing when its model lacks the key).
void BossPlayKey(ActorRecord* object, ActorAI* ai, int32_t key);

// The reward bits of a fight's level (0 for other levels) and its warp destination (-1 none).
uint32_t BossUnlockBits(int32_t level, const PlayerRecord* player);
int32_t BossWarpDestination(int32_t level);
// The first player's boss word of a fight's level (-1 none).
int32_t BossWordIndex(int32_t level);
// Arena-won words 0-4 are arenas 7100..7500.
inline constexpr int32_t ARENA_WORDS = 5;

// ---- Numbers the fights share -----------------------------------------------------------------
// The players are spared hits this long (ticks) when a fight starts or changes stage.
inline constexpr float ARENA_INVULNERABLE_TICKS = 900.0f;
// A creature that keeps after its attacker and takes its target by the attack.
inline constexpr uint32_t AI_HUNTS = AI_CHASE_ATTACKER | AI_TARGET_BY_ATTACK;
// The byte offset of the part mask in a hit's bone record (DamageRecord::HitPart).
inline constexpr int32_t HIT_PART_MASK = 108;
// A pickup dropped into an arena: the effect shown where it lands and the height it falls from.
inline constexpr int32_t DROP_EFFECT = 285;
inline constexpr float DROP_HEIGHT = 512.0f;

// ---- Arena 7401: the pale watcher and its eyes (arena7401.cpp) ------------------------------------
inline constexpr int32_t EYE_GROUPS = 3;
inline constexpr int32_t EYES_A = 4;
inline constexpr int32_t EYES_B = 4;
inline constexpr int32_t EYES_C = 3;
inline constexpr int32_t EYE_TINTS = 12;

struct EyeSequencer {
    const int32_t* pattern;           // null: stopped
    int32_t position;
    float period;                     // ticks
    float timer;                      // ticks
    int32_t rotationStep;
    int32_t rotation;
};

struct EyePhaseStep {
    int32_t phase;                    // -1 ends the script
    float parameter1;
    float parameter2;
};

struct EyeBossController {
    ActorRecord* body;
    int32_t count[EYE_GROUPS];
    ActorRecord* eyes[EYE_GROUPS][4];
    TintState tints[EYE_TINTS];
    int32_t tintCount;
    TypeAttributes* minion1;
    TypeAttributes* minion2;
    int32_t spawnLeft;
    int32_t spawnAlive;
    int32_t spawnLimit;
    int32_t open[EYE_GROUPS];
    int32_t phase;
    const EyePhaseStep* script;
    EyeSequencer sequencers[EYE_GROUPS];
    int32_t finished;                 // the reward and the warp have been given
};
extern EyeBossController g_EyeBoss;
extern const EyePhaseStep g_EyePhaseScript[];
extern const int32_t g_EyePatterns[EYE_GROUPS][13];
// Tests may watch the phases entered (null: none).
using EyePhaseWatcher = void (*)(int32_t phase);
void EyePhaseWatch(EyePhaseWatcher watcher);
void EyeBossTick(ActorRecord* object, ActorAI* ai);
void EyeTick(ActorRecord* object, ActorAI* ai);
int32_t EyeBossTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
int32_t EyeTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
// One step of a sequencer of a group (0 A, 1 B, 2 C).
void EyeSequencerStep(int32_t group);
void EyeSpawnMinion();
// The "Pale" meter's percentage: the eyes' health over their maxima, 0 without eyes.
int32_t EyeMeterPercent();

// ---- Arena 7501: the Queen (arena7501.cpp) --------------------------------------------------------
inline constexpr int32_t QUEEN_PARTS = 5;
inline constexpr int32_t QUEEN_PODS = 8;
inline constexpr int32_t QUEEN_ROWS = 8;

struct QueenWeighted {
    int16_t id;
    int16_t weight;
};
struct QueenWaveRow {
    QueenWeighted minions[2];         // weight 0 ends
    int32_t eggs;
    int32_t mostActive;
    int32_t leap;
    QueenWeighted attacks[4];
    int32_t vulnerablePart;           // -1 none
    float waitA;
    float waitB;
};
extern const QueenWaveRow g_QueenWaves[QUEEN_ROWS];

struct QueenFight {
    ActorRecord* queen;
    int32_t health[QUEEN_PARTS];      // points x 256
    TintState tints[QUEEN_PARTS];
    int32_t rowsPassed;
    int32_t row;                      // index of the current wave row
    int32_t eggsLeft;
    ActorRecord* nest;
    ActorRecord* pods[QUEEN_PODS];
    int32_t podCount;
    TypeAttributes* minions[2];
    int32_t spawnAlive;               // living spawned minions (their owner counter)
    int32_t hatching;
    int32_t toggle;
    float toggleTimer;
    int32_t leaped;
    int32_t drawn;                    // her draw routine draws her
    int32_t active;                   // pods hatching + living minions, this frame
};
extern QueenFight g_Queen;
void QueenTick(ActorRecord* object, ActorAI* ai);
int32_t QueenTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
void QueenSetup(ActorRecord* queen);
void QueenNextRow();
void QueenHatch();
void Boss7501AnimEvent(ActorRecord* object, const float point[3], int32_t value);
// The "Queen" meter's percentage: the parts' health over 460 points, at most 100.
int32_t QueenMeterPercent();

// ---- Arena 7601: the armoured giant (arena7601.cpp) -----------------------------------------------
inline constexpr int32_t GIANT_PARTS = 15;
inline constexpr int32_t GIANT_ARENA_OBJECTS = 6;
inline constexpr int32_t GIANT_PROPS = 4;
inline constexpr int32_t GIANT_DROP_SPOTS = 4;

struct GiantBoss {
    ActorRecord* boss;
    int32_t health[GIANT_PARTS];      // the armour pools, points x 256
    TintState tints[GIANT_PARTS];
    ActorRecord* arenaObjects[GIANT_ARENA_OBJECTS];
    int32_t arenaObjectCount;
    ActorRecord* gate;
    TypeAttributes* minion;
    int32_t stage;                    // 0, 1 or 2
    uint32_t hurtParts;
    uint32_t livePools;
    int32_t spawnCounter;             // minions called up since the stage-0 chooser reset it
    int32_t lastChoice;
    int32_t poolsLeft;
    int32_t totalMaximum;
    int32_t totalHealth;
    int32_t counter;                  // frames in the current attack
    int32_t dropRadiusMin;
    int32_t dropRadiusMax;
    float swellTimer;
    int32_t swellDirection;
    int32_t dropFrames[2];            // frames since the last single drop and the last spot drop
    ActorRecord* props[GIANT_PROPS];
    int32_t propCount;
};
extern GiantBoss g_Giant;
struct GiantSpot {
    float x, y, z;
    float angleFrom, angleTo;
};
extern const GiantSpot g_GiantDropSpots[GIANT_DROP_SPOTS];
void GiantTick(ActorRecord* object, ActorAI* ai);
int32_t GiantTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
void GiantTouch(ActorRecord* object, ActorAI* ai, const CollisionResult* contact);
void GiantDraw(ActorRecord* object, ActorAI* ai, void* context);
void GiantPropBoneHook(float* boneMatrix, ActorAI* ai, int32_t bone);
void GiantStageSetup(int32_t stage);
// The weighted {state, weight} rows the chooser of the current stage would pick from, ended by
// -1; the number of rows (0: the target is no player, nothing is chosen).
int32_t GiantChoiceRows(ActorRecord* object, int16_t* pairs, int32_t capacity);
// Where a rain drop falls (x, z) for the target player; false without a player target.
bool GiantRainPoint(ActorRecord* object, bool first, float out[3]);
void GiantRainDrop(ActorRecord* object, bool first);
void GiantSingleDrop();
void GiantSpotDrops(const int16_t* table, float life);
// Spawned minions still alive.
int32_t GiantLivingMinions();

// ---- Arena 7602: the final boss (arena7602.cpp) ---------------------------------------------------
inline constexpr int32_t FINAL_PARTS = 8;
inline constexpr int32_t FINAL_DEVICES = 5;
inline constexpr int32_t FINAL_PROPS = 10;
inline constexpr int32_t FINAL_DROP_POINTS = 6;
// The fight's timers, each lowered by the frame ticks while above 0.
enum FinalTimer { FT_ATTACK, FT_WAVE, FT_SOUND, FT_STATE, FT_SPAWN, FT_DEVICE, FT_BURST, FT_DROP, FT_COUNT };

struct FinalAttackRow {
    int32_t kind;                     // 2 dash, 3 attack, 5 wrap, 6 take off, 7 land
    int32_t value;
    float speed;
    int32_t chance;
    float wait;                       // ticks
};
struct FinalWaveRow {
    int32_t kind;                     // 1 minions, 2 bursts, 3 either, 4 end
    int32_t count;
    int32_t waitKind;
    float wait;                       // ticks
    int32_t chance;
    int32_t hold;                     // the row holds until its minions are dead
    float pause;                      // ticks
};
struct FinalSoundRow {
    int32_t kind;                     // 1 sound, 2 table, 3 go to script, 4 end, 5 wait, 6 repeat
    int32_t value;
    int32_t chance;
    float wait;                       // ticks
    float random;
};

struct FinalBoss {
    ActorRecord* boss;
    TintState tints[FINAL_PARTS];
    int32_t health[FINAL_PARTS];      // points x 256
    int32_t maximum[FINAL_PARTS];
    int32_t lastBroken;
    uint32_t counted;
    int32_t stage;                    // 1, 2 or 3
    uint8_t broken;
    uint8_t airborne;
    uint8_t vulnerable;
    uint8_t scriptsOn;
    int32_t behaviour;
    int32_t movement;
    int32_t coreDamage;
    float regrow;                     // ticks
    float knockAngle;
    float knockSpeed;
    float home[3];
    float targetPoint[3];
    int32_t path;
    int32_t pathPosition;             // -1 not on a path
    const FinalWaveRow* waves;
    int32_t waveRow;
    int32_t wavesOn;
    int32_t toSpawn;
    int32_t bursts;
    int32_t waveStarted;              // the current row has been started
    CollisionRegion* spawnRegion;
    const FinalSoundRow* sounds;
    int32_t soundRow;                 // -1 none current
    int32_t soundPassed;
    const FinalAttackRow* attacks;
    int32_t attackRow;                // the row running, -1 none
    int32_t attackNext;               // the row tried next
    int32_t secondList;
    TypeAttributes* minion;
    int32_t minionsAlive;             // the spawned minions' owner counter
    ActorRecord* devices[FINAL_DEVICES];
    float timers[FT_COUNT];
    int32_t coreLevel;
    uint8_t stageTinted[4];
    float speeds[3];
    ActorRecord* props[FINAL_PROPS];
    int32_t propCount;
    int32_t ended;                    // the ending's reward has been given
};
extern FinalBoss g_FinalBoss;
extern const float g_FinalDropPoints[FINAL_DROP_POINTS][3];
void FinalBossTick(ActorRecord* object, ActorAI* ai);
int32_t FinalBossTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
void FinalBossDraw(ActorRecord* object, ActorAI* ai, void* context);
void FinalBossPartHook(float* boneMatrix, ActorAI* ai, int32_t bone);
void FinalBossStageSetup(int32_t stage);
void FinalBossStageCheck();
// The meter's percentage: the counted parts' health over their maxima, never below 0.
int32_t FinalBossMeterPercent();
void FinalBossDrops();
// One step of the attack script: 1 when a row was taken or is running.
int32_t FinalBossAttackStep();
void FinalBossWaveStep();
void FinalBossSoundStep();
// The wait after a burst or a minion of a wave row.
float FinalBossWaveWait(const FinalWaveRow& row);
// The next point of the flight path (wrapping to path 0 after the last point); null none.
const float* FinalBossNextPathPoint();
void FinalBossSetWaves(const FinalWaveRow* rows);

// The animation-event routines of the giant's and the final boss's fights.
void Boss7601AnimEvent(ActorRecord* object, const float point[3], int32_t value);
void Boss7602AnimEvent(ActorRecord* object, const float point[3], int32_t value);

// ---- Totem objective (totem.cpp) ----------------------------------------------------------------
inline constexpr int32_t TOTEM_TIME_LIMIT = 84;     // 32-bit seconds
inline constexpr int32_t TOTEM_SENT_AT_PLAYER = 88; // signed 16-bit
inline constexpr int32_t TOTEM_QUOTA = 90;          // signed 16-bit
void TotemStart(TotemObjective* record, ActorRecord* totem);
void TotemTick(ActorRecord* object, ActorAI* ai);
void TotemUpdate(TotemObjective* record);
void TotemWin(TotemObjective* record);
void TotemRally(TotemObjective* record, int32_t all);
void TotemDraw(ActorRecord* object, ActorAI* ai, void* context);
// The totem's settings read from its record.
int32_t TotemTimeLimit(const TotemObjective* record);
int32_t TotemSentAtPlayer(const TotemObjective* record);
int32_t TotemQuota(const TotemObjective* record);
// Where the mission sends the player from a level (-1 none) and its reward bit.
int32_t TotemWarpTarget(int32_t level, const PlayerRecord* player);
uint32_t TotemRewardBit(int32_t level);
