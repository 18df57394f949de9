// creatures.h -- the creature class inside the actors folder: the class area, the creature
// fields of the attribute record, the state tables and behaviour kinds, and the routines the
// creature files share (their public part is in actors.h).
#pragma once

#include <cstdint>

#include "actors/actors.h"
#include "world/world.h"

// Media of the class area's Medium byte.
inline constexpr int32_t MEDIUM_GROUND = 0;
inline constexpr int32_t MEDIUM_AIR = 1;
inline constexpr int32_t MEDIUM_WATER = 2;
inline constexpr int32_t MEDIUM_COUNT = 3;

// The push of a flying creature's bite.
inline constexpr float BITE_PUSH = 25.6f;

inline constexpr int32_t BEHAVIOUR_KIND_COUNT = 8;

// ---- The creature fields of the attribute record ------------------------------------------------
// Stored offsets; every read goes through the record's checked field reads.
inline constexpr int32_t CR_FLAGS = 20;
inline constexpr int32_t CR_WAKE_KEY = 28;
inline constexpr int32_t CR_DROP_MASK = 32;
inline constexpr int32_t CR_DROP_MASK_2 = 36;
inline constexpr int32_t CR_HITS_TO_FLINCH = 65;
inline constexpr int32_t CR_WAKE_SOUND = 66;
inline constexpr int32_t CR_PAIN_SOUND = 68;
inline constexpr int32_t CR_KINDS = 96;             // three s8: ground, air, water
inline constexpr int32_t CR_VARIANTS = 99;          // six s8: 53/54, 55, 56, 57, 58, 59; -1 none
inline constexpr int32_t CR_DEATH_KEYS = 106;       // six s16 in the same order
inline constexpr int32_t CR_ATTACK_16_DISTANCE = 84; // f32: the distance that starts attack state 16

// Animation masks (u16 each).
enum CreatureMask : int32_t {
    MASK_IDLE = 118,
    MASK_RUN = 120,
    MASK_WALK = 122,
    MASK_DODGE = 124,
    MASK_MELEE = 126,
    MASK_ATTACK_15 = 128,
    MASK_ATTACK_16 = 130,
    MASK_ATTACK_18 = 132,
    MASK_ATTACK_17 = 134,
    MASK_COMBO = 136,
    MASK_DEATH = 138,
    MASK_RUNNING_DEATH = 140,
    MASK_GORY_DEATH = 142,
    MASK_BLAST_DEATH = 144,
    MASK_NOISE = 146,
    MASK_BAIT = 148,
    MASK_FLINCH_1 = 150,
    MASK_FLINCH_2 = 152,
    MASK_FLEE = 154,
};

// The variant bits of each medium in an animation mask.
inline constexpr uint32_t MEDIUM_MASK_BITS[MEDIUM_COUNT] = {0x1F, 0x3E0, 0x7C00};

// Creature flags (word +20).
inline constexpr uint32_t CF_NO_PERSISTENT_BIT = 0x20;
inline constexpr uint32_t CF_VANISHES = 0x40;
inline constexpr uint32_t CF_KNOCK_BACK = 0x80;
inline constexpr uint32_t CF_BURNS = 0x100;
inline constexpr uint32_t CF_STUNS = 0x200;
inline constexpr uint32_t CF_FREEZES = 0x400;
inline constexpr uint32_t CF_STAYS_DORMANT = 0x800;
inline constexpr uint32_t CF_STARTS_INACTIVE = 0x1000;
inline constexpr uint32_t CF_SHOCKS = 0x2000;
inline constexpr uint32_t CF_STARTS_CALM = 0x8000;
inline constexpr uint32_t CF_CORPSE_REMOVED = 0x10000;
inline constexpr uint32_t CF_KNOCK_DOWN = 0x20000;
inline constexpr uint32_t CF_FIRE_HITS = 0x40000;
inline constexpr uint32_t CF_NO_LIVE_BODY = 0x80000;
inline constexpr uint32_t CF_CHANGES_SHAPE = 0x100000;

// Actor flags the creature class keeps.
inline constexpr uint32_t ACTOR_LIVE_BODY = 0x1000000;     // a living creature's body
inline constexpr uint32_t ACTOR_CLASS_FLAGS_AT_INIT = 0x6000000;

// Effect-group bits of the actor's effects mask.
inline constexpr uint32_t EFFECT_BURNING = 0x2;
inline constexpr uint32_t EFFECT_DEATH = 0x8;

uint32_t CreatureFlags(const ActorRecord* object);
// An animation mask of the attribute record.
uint32_t CreatureMaskOf(const ActorRecord* object, int32_t mask);
// 1 when the mask has a variant bit of the medium.
int32_t CreatureCanDo(const ActorRecord* object, int32_t mask, int32_t medium);
// The death variant byte of states 53..59 (53 and 54 share one); -1 none.
int32_t CreatureVariant(const ActorRecord* object, int32_t state);
// The death animation key of states 53..59 (54: the 53 key + 1).
int32_t CreatureVariantKey(const ActorRecord* object, int32_t state);
// The behaviour kind of a medium's byte: 0..7, a byte outside reads 0 (reported once per type).
int32_t CreatureKindByte(const ActorRecord* object, int32_t medium);

// ---- Class area ------------------------------------------------------------------------------
// The creature's class area, or null when the class area is another class's.
CreatureArea* CreatureAreaOf(ActorAI* ai);
const CreatureArea* CreatureAreaOf(const ActorAI* ai);
// The current medium (ground without a creature area); ActorMediumMode gives the kind there.
int32_t CreatureMedium(const ActorAI* ai);

// ---- Tables ---------------------------------------------------------------------------------
struct BehaviourKind {
    ActorRoutine OnSelect;
    ActorRoutine PerFrame;
    const StateTable* Chains[MEDIUM_COUNT];
};
extern const BehaviourKind* const g_BehaviourKinds[BEHAVIOUR_KIND_COUNT];
extern const StateTable g_CreatureBaseTable;
extern const StateTable g_CreatureGroundTable;
extern const StateTable g_CreatureAirTable;
extern const StateTable g_CreatureWaterTable;

// The movement class rows of the creature states.
inline constexpr int32_t MOVE_ROW_WALKING = 9;
inline constexpr int32_t MOVE_ROW_DYING = 12;
inline constexpr int32_t MOVE_ROW_FLYING = 13;
inline constexpr int32_t MOVE_ROW_SWIMMING = 14;
inline constexpr int32_t MOVE_ROW_STATIONARY = 20;
inline constexpr int32_t MOVE_ROW_CARRIED = 29;

// ---- Animation choice -----------------------------------------------------------------------
// Actions of the selector table: one list per medium (null where the medium has none).
enum CreatureAction : int32_t {
    ACT_IDLE,
    ACT_NOISE,
    ACT_BAIT,
    ACT_FLINCH_1,
    ACT_FLINCH_2,
    ACT_WALK,
    ACT_RUN,
    ACT_RUN_2,
    ACT_FLEE,
    ACT_MELEE,
    ACT_ATTACK_15,
    ACT_ATTACK_16,
    ACT_ATTACK_18,
    ACT_ATTACK_17,
    ACT_RECOVER,
    ACT_DODGE_LEFT,
    ACT_DODGE_RIGHT,
    ACT_DEATH,
    ACT_RUNNING_DEATH,
    ACT_GORY_DEATH,
    ACT_BLAST_DEATH,
    ACT_FIRE_DEATH,
    ACT_FLOATING,
    ACT_SUNK,
    ACT_COUNT,
};
// The {mask bit, key} list of an action in a medium, or null.
const ChooseAnimRow* CreatureAnimList(int32_t action, int32_t medium);
// ActorChooseAnim of the action's list with the creature's mask (the action's own mask word).
int32_t CreatureChoose(ActorRecord* object, ActorAI* ai, int32_t action, int32_t medium);
// The key the choice would take only when the creature has a variant of the medium and its model
// has the key; else -1.
int32_t CreatureChooseIfAny(ActorRecord* object, ActorAI* ai, int32_t action, int32_t medium);
int32_t IdleAnimFirstMedium(ActorRecord* object, ActorAI* ai);

// Row routines and selectors of the wake, puppet, death, fading and charring states.
void DormantUpdate(ActorRecord* object, ActorAI* ai);
int32_t DormantAnim(ActorRecord* object, ActorAI* ai);
void DelayUpdate(ActorRecord* object, ActorAI* ai);
int32_t WakeAnim(ActorRecord* object, ActorAI* ai);
void WakeEnter(ActorRecord* object, ActorAI* ai);
void WakeUpdate(ActorRecord* object, ActorAI* ai);
void PuppetWait(ActorRecord* object, ActorAI* ai);
void PuppetUpdate(ActorRecord* object, ActorAI* ai);
int32_t PuppetAnim(ActorRecord* object, ActorAI* ai);
int32_t DeathAnim(ActorRecord* object, ActorAI* ai);
int32_t DeathVariantAnim(ActorRecord* object, ActorAI* ai);
void DyingEnter(ActorRecord* object, ActorAI* ai);
void DyingUpdate(ActorRecord* object, ActorAI* ai);
void FadeEnter(ActorRecord* object, ActorAI* ai);
void FadeUpdate(ActorRecord* object, ActorAI* ai);
void CharEnter(ActorRecord* object, ActorAI* ai);
void CharUpdate(ActorRecord* object, ActorAI* ai);
// The combo row's choice among melee, attack 15 and attack 17 (the medium's own).
template <int32_t Medium>
int32_t ComboAnim(ActorRecord* object, ActorAI* ai);
// The row selector of an action in a medium.
template <int32_t Action, int32_t Medium>
int32_t SelectAnim(ActorRecord* object, ActorAI* ai)
{
    return CreatureChoose(object, ai, Action, Medium);
}

// ---- Class routines -------------------------------------------------------------------------
void CreatureUpdate(ActorRecord* object, ActorAI* ai);
void CreatureAlertTick(ActorRecord* object, ActorAI* ai);
void CreaturePartHit(ActorRecord* object, ActorAI* ai, void* hitter);
void CreatureAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact);
// The voluntary medium change of the moving states: a goal far above or below takes to the air,
// and every 30 to 75 ticks of running a creature that can live in both lands or takes off.
void CreatureMediumChange(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit);
// The mask word (attribute offset) an action's choice reads.
int32_t CreatureActionMask(int32_t action);

// ---- Shared steps ---------------------------------------------------------------------------
// Sets the persistent instance bit (unless the creature keeps none) and fires the death events
// of a creature placed by the level.
void CreatureMarkDead(ActorRecord* object, ActorAI* ai);
// Deactivates the object (flags 0x100 and 0x2000), stops its loop sound and gives a run-time
// object back to the pool; an object already deactivated is left alone, so the pool slot is
// given back once.
void CreatureRemove(ActorRecord* object, ActorAI* ai);
// A charring creature bursts: effect 23, the kill counted, marked dead and removed.
void CreatureBurst(ActorRecord* object, ActorAI* ai);
// 1 for the boss types whose fight code installs their routines.
int32_t CreatureIsBossType(int32_t typeId);

// ---- Movement and attack states -----------------------------------------------------------------
// The chase shared by the moving states (3-6, 10, and 13 through BaitUpdate).
void CreatureChase(ActorRecord* object, ActorAI* ai);
void BaitUpdate(ActorRecord* object, ActorAI* ai);
// How near the chase counts as arrived for a move kind: path points 61.44 alerted and 30.72
// calm, bait 30.72, other goals 102.4; twice that in the turn-in-place states.
float CreatureArrivalDistance(const ActorAI* ai, int32_t moveKind);
// An attack state 14-18 for the pursuit, or 0; each possible attack weighs the same.
int32_t ChooseAttack(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit);
// May start a dodge (8 or 9) when the creature stands in its target's line of fire.
void CreatureDodgeCheck(ActorRecord* object, ActorAI* ai);
// The per-tick dodge chance in 10000 (100 at aggression 0, 700 at 255).
int32_t CreatureDodgeChance(const ActorAI* ai);
void DodgeUpdate(ActorRecord* object, ActorAI* ai);
int32_t PathPointAnim(ActorRecord* object, ActorAI* ai);
void PathPointUpdate(ActorRecord* object, ActorAI* ai);
void InvestigateUpdate(ActorRecord* object, ActorAI* ai);
void AttackEnter(ActorRecord* object, ActorAI* ai);
void AttackUpdate(ActorRecord* object, ActorAI* ai);
void ComboEnter(ActorRecord* object, ActorAI* ai);
void ComboUpdate(ActorRecord* object, ActorAI* ai);
void PickUpEnter(ActorRecord* object, ActorAI* ai);
void PickUpUpdate(ActorRecord* object, ActorAI* ai);
void VanishUpdate(ActorRecord* object, ActorAI* ai);
void ReappearEnter(ActorRecord* object, ActorAI* ai);
void ShapeEnter(ActorRecord* object, ActorAI* ai);
void ShapeUpdate(ActorRecord* object, ActorAI* ai);
void BecomeFlyer(ActorRecord* object, ActorAI* ai);
void BecomeSwimmer(ActorRecord* object, ActorAI* ai);
void BecomeWalker(ActorRecord* object, ActorAI* ai);
void TauntEnter(ActorRecord* object, ActorAI* ai);
void TauntUpdate(ActorRecord* object, ActorAI* ai);
void StunEnter(ActorRecord* object, ActorAI* ai);
void StunUpdate(ActorRecord* object, ActorAI* ai);
void KnockBackEnter(ActorRecord* object, ActorAI* ai);
void KnockBackUpdate(ActorRecord* object, ActorAI* ai);
void BurnEnter(ActorRecord* object, ActorAI* ai);
void BurnUpdate(ActorRecord* object, ActorAI* ai);
void FreezeEnter(ActorRecord* object, ActorAI* ai);
void FreezeUpdate(ActorRecord* object, ActorAI* ai);
void ExitWhenAnimDone(ActorRecord* object, ActorAI* ai);
void ChaseWhenAnimDone(ActorRecord* object, ActorAI* ai);
void KnockDownUpdate(ActorRecord* object, ActorAI* ai);

// Accelerates a vertical speed toward a wanted height difference at rate per tick, never past
// the difference itself nor +-limit.
float ClimbToward(float speed, float difference, float rate, float limit);

// ---- Behaviour kinds 2 to 7 ---------------------------------------------------------------------
// 2: the stander.
void StanderSelect(ActorRecord* object, ActorAI* ai);
void StanderUpdate(ActorRecord* object, ActorAI* ai);
// 3, 4, 5: the cruising flyers and swimmers (variant: the water kind byte).
void CruiseSelect(ActorRecord* object, ActorAI* ai);
void CruiseFrame(ActorRecord* object, ActorAI* ai);
void CruiseAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact);
void CruiseUpdate(ActorRecord* object, ActorAI* ai);
void DashEnter(ActorRecord* object, ActorAI* ai);
void DashUpdate(ActorRecord* object, ActorAI* ai);
void HoverEnter(ActorRecord* object, ActorAI* ai);
void HoverUpdate(ActorRecord* object, ActorAI* ai);
void PassEnter(ActorRecord* object, ActorAI* ai);
void PassUpdate(ActorRecord* object, ActorAI* ai);
void BiteRunUpdate(ActorRecord* object, ActorAI* ai);
// The height a cruiser heads for: the phase's swing about its cruise height, kept between the
// floor and the liquid surface (the floor alone where there is no liquid above it).
float CruiseGoalHeight(float cruise, float phaseTicks, float floor, float surface);
// 6: the wanderer.
void WanderSelect(ActorRecord* object, ActorAI* ai);
void WanderFrame(ActorRecord* object, ActorAI* ai);
void WanderSteer(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit, const TickMotion* motion);
void WanderUpdate(ActorRecord* object, ActorAI* ai);
void WanderFaceUpdate(ActorRecord* object, ActorAI* ai);
// 7: the diving flyer.
void FlyerSelect(ActorRecord* object, ActorAI* ai);
void FlyerFrame(ActorRecord* object, ActorAI* ai);
void FlyerSteer(ActorRecord* object, ActorAI* ai, const TargetVector* perception, const TickMotion* homeOffset,
                float speedFactor, float turnFactor);
void FlyerEnterCruise(ActorRecord* object, ActorAI* ai);
void FlyerUpdateCruise(ActorRecord* object, ActorAI* ai);
void FlyerUpdateDive(ActorRecord* object, ActorAI* ai);
void FlyerBiteCheck(ActorRecord* object, ActorAI* ai, const CollisionResult* contact);
