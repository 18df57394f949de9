// creature_ai.cpp -- the creature class (object class 1): its init and start, the per-frame
// update with behaviour kinds and media, hearing and alert, damage and the death state it leads
// to, part hits, the after-move pick-up, the pose and the draw.
#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>

#include "actors/objectclasses.h"
#include "actors/particles.h"
#include "actors/creatures.h"
#include "audio/audio.h"
#include "audio/soundengine.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "player/player.h"
#include "render/effects.h"
#include "render/geometry.h"
#include "render/material.h"

namespace {

// TYPE_CLIMBABLE gets no part-hit, after-move or damage handler in CreatureClassInit, so hits and
// contacts pass it by.
constexpr int32_t TYPE_CLIMBABLE = 310;
constexpr int32_t TYPE_PUPPET = 1127;
constexpr int32_t TYPE_WIDE_FACING = 601;
constexpr float HEARING_RANGE = 3072.0f;
constexpr float CALM_ALERT = 30.0f;
constexpr uint8_t PAIN_SOUND_TICKS_MAX = 100;
constexpr uint8_t PAIN_SOUND_GAP = 10;
// 12800 is 50 x 256, matching health kept in 1/256 points; HearHitAndFindAttacker adds it to the
// hit amount and saturates at INT32_MAX.
constexpr int32_t FIRE_HIT_POINTS = 12800;          // 50 points
constexpr float FIRE_HIT_BURN = 60.0f;
constexpr float FORCED_TARGET_TICKS = 60.0f;
constexpr int32_t FORCED_TARGET_LEVEL_FIRST = 7100;
constexpr int32_t FORCED_TARGET_LEVEL_LAST = 7500;
// Both blast bits, because SettleHitKind may already have turned a blast into HIT_BLAST_GORY by
// the time CorpseHit and ReactToHit test the flags.
constexpr uint32_t HIT_BLASTS = HIT_BLAST | HIT_BLAST_GORY;
// ReactToHit and ChooseDeathState read the struck part through this byte: kind 2 is the limb case,
// and bit 4 picks the side.
constexpr int32_t BONE_FLAGS_BYTE = 101;              // the part record's kind (bits 0-1) and side (4)
constexpr int32_t SOUND_BURN_TICK = 977;
constexpr int32_t SOUND_BURN_LOOP = 978;
constexpr int32_t SOUND_FREEZE = 427;
constexpr int32_t SOUND_SHOCK = 531;
constexpr float BURN_TIME_MAX = 120.0f;
constexpr float DEAD_TILT_DECAY = 0.0872665f;
constexpr float MEDIUM_CLIMB = 102.4f;              // a goal this far up or down calls for flight
constexpr uint32_t ACTOR_IN_PLAY_AND_ACTIVE = ACTOR_IN_PLAY | ACTOR_ACTIVE;

// Set by CreatureHearNoiseWatch; CreatureHearNoise reports every noise to it before any
// medium-mode or range check.
CreatureNoiseWatcher s_NoiseWatcher = nullptr;
// The creature types whose behaviour-kind byte has been reported.
std::bitset<65536> s_KindReported;

// Null when the object has no attribute record; every caller tests for null before indexing.
const uint8_t* AttrBytes(const ActorRecord* object)
{
    return object->header.attributes ? reinterpret_cast<const uint8_t*>(object->header.attributes) : nullptr;
}

bool Alive(const ActorAI* ai)
{
    return ai->Health > 0;
}

bool IsCreature(const ObjectHeader* o)
{
    return o && o->objectClass == OBJECT_ACTOR && o->attributes && o->attributes->objectClass == CLASS_CREATURE;
}

bool InRange(int32_t v, int32_t low, int32_t high)
{
    return v >= low && v <= high;
}

// Widened to 64 bits, so a huge damage amount cannot overflow before the clamp to 0..255. For
// example, 250 + 10 gives 255, and a 12800-point hit also gives 255.
void RaiseAggression(ActorAI* ai, int32_t amount)
{
    ai->Aggression = static_cast<uint8_t>(std::clamp<int64_t>(static_cast<int64_t>(ai->Aggression) + amount, 0, 255));
}

// 0 at no aggression and 1 at 255. The stun, knock-back and freeze extensions in CreaturePartHit
// shrink as this grows.
float AggressionShare(const ActorAI* ai)
{
    return static_cast<float>(ai->Aggression) / 255.0f;
}

// Never goes below zero, so a timer read as "<= 0" stays at exactly 0 once spent.
void CountDown(float* timer)
{
    *timer = std::max(0.0f, *timer - g_FrameTicks);
}

// The rules a hit from an actor (or a particle's owner) follows: on the levels 7100..7500 a
// player's hit makes the player the forced target; the creature hears the hit at the point.
void HitFromActor(ActorRecord* object, ActorAI* ai, ObjectHeader* attacker, const float point[3])
{
    // Only a player body's hit forces the target, and only when it is not already the target.
    // Clearing AI_TARGET_BY_ATTACK afterward keeps Retaliate's bookkeeping from treating the
    // player as a creature taken by attack.
    if (InRange(g_CurrentLevelId, FORCED_TARGET_LEVEL_FIRST, FORCED_TARGET_LEVEL_LAST) &&
        attacker->objectClass == OBJECT_ACTOR && (reinterpret_cast<ActorRecord*>(attacker)->flags & ACTOR_PLAYER_BODY) &&
        ai->Target != attacker) {
        SetForcedTarget(object, ai, attacker, FORCED_TARGET_TICKS);
        ai->Flags &= ~AI_TARGET_BY_ATTACK;
    }
    // Loudness 3 weighs 150, the most CreatureHearNoise accepts.
    CreatureHearNoise(object, ai, point, 3);
}

bool BloodOn()
{
    return g_GameState.settings.bloodColour != 0;
}

void StopLoop(ActorRecord* object, ActorAI* ai)
{
    ActorStopLoopSound(object, ai);
}

} // namespace

// Shared by all creatures: the last point whose noise raised some creature's Alert.
// CreatureAlertTick copies it into g_InvestigatePoint when that creature turns alerted.
float g_HeardPoint[3] = {0.0f, 0.0f, 0.0f};
// A damage record with no source makes the creature hear this point, so the last investigated spot
// stands in for the unknown attacker.
float g_InvestigatePoint[3] = {0.0f, 0.0f, 0.0f};

// ---- The attribute record -------------------------------------------------------------------------
uint32_t CreatureFlags(const ActorRecord* object)
{
    return AttrWord(object->header.attributes, CR_FLAGS);
}

uint32_t CreatureMaskOf(const ActorRecord* object, int32_t mask)
{
    // The cast to uint16_t drops sign extension, so bit 15 of the mask stays a plain bit.
    return static_cast<uint16_t>(AttrShort(object->header.attributes, mask));
}

int32_t CreatureCanDo(const ActorRecord* object, int32_t mask, int32_t medium)
{
    // A medium outside 0..MEDIUM_COUNT-1 yields 0 rather than indexing MEDIUM_MASK_BITS out of
    // range.
    if (medium < 0 || medium >= MEDIUM_COUNT) return 0;
    return (CreatureMaskOf(object, mask) & MEDIUM_MASK_BITS[medium]) != 0 ? 1 : 0;
}

namespace {

int32_t VariantSlot(int32_t state)
{
    // Both gory death states share slot 0. Blown-apart and the states after it take slots 1
    // upward: CS_DYING_BLOWN_APART gives 1, the next state 2. Any other state gives -1.
    if (state == CS_DYING_GORY || state == CS_DYING_GORY_2) return 0;
    if (state >= CS_DYING_BLOWN_APART && state <= CS_DYING_LAST) return state - CS_DYING_BLOWN_APART + 1;
    return -1;
}

} // namespace

int32_t CreatureVariant(const ActorRecord* object, int32_t state)
{
    const int32_t slot = VariantSlot(state);
    const uint8_t* a = AttrBytes(object);
    if (slot < 0 || !a) return -1;
    // Read as a signed byte, so a stored 0xFF comes back as -1. ChooseDeathState takes -1 to mean
    // the type has no such death.
    return static_cast<int8_t>(a[CR_VARIANTS + slot]);
}

int32_t CreatureVariantKey(const ActorRecord* object, int32_t state)
{
    const int32_t slot = VariantSlot(state);
    if (slot < 0) return 0;
    // Keys are 16-bit, two bytes apart per slot. CS_DYING_GORY_2 reuses slot 0's key plus one.
    const int32_t key = AttrShort(object->header.attributes, CR_DEATH_KEYS + 2 * slot);
    return state == CS_DYING_GORY_2 ? key + 1 : key;
}

int32_t CreatureKindByte(const ActorRecord* object, int32_t medium)
{
    const uint8_t* a = AttrBytes(object);
    if (!a || medium < 0 || medium >= MEDIUM_COUNT) return 0;
    const int32_t kind = static_cast<int8_t>(a[CR_KINDS + medium]);
    // Kinds index g_BehaviourKinds, so only 0..BEHAVIOUR_KIND_COUNT-1 pass through unchanged.
    if (kind >= 0 && kind < BEHAVIOUR_KIND_COUNT) return kind;
    // A kind past the table would index past it: the creature cannot live in that medium.
    const uint16_t type = static_cast<uint16_t>(object->typeId);
    // The bitset is indexed by the low 16 bits of the type id, so each type is reported once per
    // run even though every init asks again.
    if (!s_KindReported.test(type)) {
        s_KindReported.set(type);
        WorldReport("Creature type %d: behaviour kind %d in medium %d read as 0", object->typeId, kind, medium);
    }
    return 0;
}

// ---- Class area ---------------------------------------------------------------------------------
CreatureArea* CreatureAreaOf(ActorAI* ai)
{
    // Null unless a creature init tagged the area. For boss types CreatureClassInit returns before
    // setting the tag, so the update, pose and draw skip the class-area work for them.
    return ai->classArea.tag == ClassAreaTag::Creature ? &ai->classArea.creature : nullptr;
}

const CreatureArea* CreatureAreaOf(const ActorAI* ai)
{
    return ai->classArea.tag == ClassAreaTag::Creature ? &ai->classArea.creature : nullptr;
}

int32_t CreatureMedium(const ActorAI* ai)
{
    const CreatureArea* c = CreatureAreaOf(ai);
    // No creature area, or a Medium byte outside the table, counts as ground.
    return c && c->Medium >= 0 && c->Medium < MEDIUM_COUNT ? c->Medium : MEDIUM_GROUND;
}

int32_t ActorCurrentMedium(const ActorRecord* /*object*/, const ActorAI* ai)
{
    return CreatureMedium(ai);
}

int32_t ActorMediumMode(const ActorRecord* /*object*/, const ActorAI* ai)
{
    const CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return 0;
    // The behaviour kind for the current medium, range-checked again because the area bytes can be
    // rewritten after init.
    const int32_t kind = c->KindPerMedium[CreatureMedium(ai)];
    return kind >= 0 && kind < BEHAVIOUR_KIND_COUNT ? kind : 0;
}

int32_t CreatureIsBossType(int32_t typeId)
{
    // Exactly the ids CreaturePostLoad routes to a fight's start function.
    return typeId == 1102 || typeId == 1104 || typeId == 1105 || (typeId >= 1107 && typeId <= 1110);
}

// ---- Small services -------------------------------------------------------------------------------
float AggressionLerp(const ActorRecord* /*object*/, const ActorAI* ai, float low, float high)
{
    return low + AggressionShare(ai) * (high - low);
}

float CreatureTurnRate(const ActorRecord* /*object*/, const ActorAI* ai)
{
    // Pi/3 (60 degrees) while waking, otherwise pi/12 (15 degrees).
    return ai->PreviousState == CS_DELAYED_WAKE || ai->PreviousState == CS_WAKE ? 1.0471976f : 0.2617994f;
}

float CreatureFacingTolerance(const ActorRecord* object, const ActorAI* /*ai*/)
{
    // Pi/2 for TYPE_WIDE_FACING, otherwise the same pi/12 as the ordinary turn rate.
    return object->typeId == TYPE_WIDE_FACING ? 1.5707964f : 0.2617994f;
}

void SetHolder(ActorRecord* /*object*/, ActorAI* ai, ObjectHeader* holder)
{
    // Writes the pointer into the first bytes of the raw area whatever the tag, which is where
    // ThrowableArea::Holder lies. HolderOf reads the same bytes back.
    std::memcpy(ai->classArea.raw, &holder, sizeof holder);
}

ObjectHeader* HolderOf(const ActorAI* ai)
{
    ObjectHeader* holder = nullptr;
    std::memcpy(&holder, ai->classArea.raw, sizeof holder);
    return holder;
}

void CreatureSetHeld(ActorRecord* object, ActorAI* ai, ObjectHeader* held)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    c->Held = held;
    if (held && held->objectClass == OBJECT_ACTOR) {
        ActorRecord* h = reinterpret_cast<ActorRecord*>(held);
        // Only an actor learns its holder, and the holder is this creature.
        SetHolder(h, &h->ai, &object->header);
    }
}

void CreatureHearNoiseWatch(CreatureNoiseWatcher watcher)
{
    s_NoiseWatcher = watcher;
}

// ---- Init and start -------------------------------------------------------------------------------
namespace {

void CreatureClassInit(ActorRecord* object, ActorAI* ai)
{
    // The projected shadow is added only outside split screen.
    object->flags |= ACTOR_CLASS_FLAGS_AT_INIT;
    if (!g_GameState.settings.splitScreen) object->flags |= ACTOR_PROJECTED_SHADOW;
    ai->LookFirst = ai->LookLast = -1;
    // Boss types keep the class flags and look bones set above but get no handlers, state chain or
    // tag here.
    if (CreatureIsBossType(object->typeId)) return;   // the fight's own start installs everything

    ai->StateChain = &g_CreatureGroundTable;
    ai->Update = CreatureUpdate;
    ai->Pose = CreaturePose;
    ai->Draw = CreatureDraw;
    ai->NodeHook = HeadLookBoneHook;
    // SetInstanceBit is called with 0 for the climbable type alone; CreaturePostLoad later reads
    // the same world-state bit through TestInstanceBit.
    if (object->typeId == TYPE_CLIMBABLE) {
        ai->PartHit = nullptr;
        ai->AfterMove = nullptr;
        ai->TakeDamage = nullptr;
        SetInstanceBit(&g_WorldState, object, 0);
    } else {
        ai->PartHit = CreaturePartHit;
        ai->AfterMove = CreatureAfterMove;
        ai->TakeDamage = CreatureTakeDamage;
    }

    // The tag is set before the struct is cleared and filled, so CreatureAreaOf succeeds from here
    // on.
    ai->classArea.tag = ClassAreaTag::Creature;
    CreatureArea* c = &ai->classArea.creature;
    *c = CreatureArea{};
    c->BaseScale = 1.0f;
    // Staggered per creature, so medium changes do not all fall due on one tick.
    c->MediumTime = RandomFloatRange(60.0f, 120.0f);
    c->ShapeCooldown = 150.0f;
    c->Medium = MEDIUM_GROUND;
    bool found = false;
    // Every medium's kind is cached. The starting medium is the first with a non-zero kind
    // (ground, then air, then water); a creature with all kinds 0 stays on ground.
    for (int32_t m = 0; m < MEDIUM_COUNT; ++m) {
        c->KindPerMedium[m] = static_cast<int8_t>(CreatureKindByte(object, m));
        if (!found && c->KindPerMedium[m] != 0) {
            c->Medium = static_cast<int8_t>(m);
            found = true;
        }
    }

    const uint32_t flags = CreatureFlags(object);
    // Only creatures placed in the level can start inactive. Spawned ones ignore
    // CF_STARTS_INACTIVE.
    if (!(object->flags & ACTOR_SPAWNED) && (flags & CF_STARTS_INACTIVE)) object->flags &= ~ACTOR_IN_PLAY_AND_ACTIVE;
    if (!(flags & CF_NO_LIVE_BODY)) object->flags |= ACTOR_LIVE_BODY;
}

void CreaturePostLoad(ActorRecord* object, ActorAI* ai)
{
    switch (object->typeId) {
    case 1102: GiantStart(object, ai); break;
    case 1104: EyeBossStart(object, ai); break;
    case 1105: QueenStart(object, ai); break;
    case 1107: FinalBossStart(object, ai); break;
    case 1108:
    case 1109:
    case 1110: EyeStart(object, ai); break;
    case TYPE_PUPPET:
        ActorSetState(object, ai, CS_PUPPET_WAIT);
        ai->Alerted = 0;
        break;
    default:
        // A spawned creature wakes at once; a placed one lies dormant until something rouses it.
        ActorSetState(object, ai, (object->flags & ACTOR_SPAWNED) ? CS_WAKE : CS_DORMANT);
        ai->Alerted = 0;
        break;
    }
    // Runs for boss types too. Hearing a noise at its own position at loudness 3 gives distance 0,
    // so the level is 150, well over CALM_ALERT, and the next alert tick alerts it.
    if (!(CreatureFlags(object) & CF_STARTS_CALM)) {
        ai->Alerted = 1;
        CreatureHearNoise(object, ai, object->header.position, 3);
    }
    // Runs after the start state is chosen, so a creature whose instance bit is set keeps its
    // state but leaves play.
    if (TestInstanceBit(&g_WorldState, object)) object->flags &= ~ACTOR_IN_PLAY;
}

} // namespace

// Init runs when the object is created and post-load after loading, which picks the start state or
// the fight's start.
const ObjectClassOps g_CreatureClass = {CreatureClassInit, CreaturePostLoad};

// ---- The update -----------------------------------------------------------------------------------
namespace {

// Vanishes now and then (attribute flag 0x40) from the states where it hunts.
bool HuntingState(const ActorAI* ai)
{
    // Run, idle and the attack states. CreatureTeleportTick and CreatureShapeTick act only from
    // these.
    return ai->State == CS_RUN || ai->State == CS_IDLE || InRange(ai->State, CS_ATTACK_FIRST, CS_ATTACK_LAST);
}

void CreatureTeleportTick(ActorRecord* object, ActorAI* ai, CreatureArea* c)
{
    if (!(CreatureFlags(object) & CF_VANISHES)) return;
    CountDown(&c->TeleportTime);
    if (c->TeleportTime <= 0.0f && Alive(ai) && HuntingState(ai)) {
        // Refilled before the state change, so the next vanish is 75 to 150 ticks away.
        c->TeleportTime = RandomFloatRange(75.0f, 150.0f);
        ActorSetState(object, ai, CS_VANISH);
    }
}

void CreatureShapeTick(ActorRecord* object, ActorAI* ai, CreatureArea* c)
{
    if (!(CreatureFlags(object) & CF_CHANGES_SHAPE)) return;
    CountDown(&c->ShapeTime);
    // The cooldown runs only while the alternate look is off, so the look's own time never counts
    // toward the next change.
    if (c->ShapeTime <= 0.0f) CountDown(&c->ShapeCooldown);
    if (c->ShapeTime <= 0.0f && c->ShapeCooldown <= 0.0f && Alive(ai) && HuntingState(ai))
        ActorSetState(object, ai, CS_SHAPE);
}

// Into water when fully in liquid and able to swim; out of it when no longer and able to walk.
void CreatureMediumByLiquid(ActorRecord* object, ActorAI* ai, CreatureArea* c)
{
    if (!Alive(ai)) return;
    const bool inLiquid = (ai->Flags & AI_IN_LIQUID) != 0;
    if (c->Medium != MEDIUM_WATER) {
        // The transition states are excluded so a creature already moving into water is not
        // restarted each tick.
        if (inLiquid && ai->State != CS_GROUND_TO_WATER && ai->State != CS_AIR_TO_WATER &&
            c->KindPerMedium[MEDIUM_WATER] != 0)
            ActorSetState(object, ai, c->Medium == MEDIUM_AIR ? CS_AIR_TO_WATER : CS_GROUND_TO_WATER);
    } else if (!inLiquid && ai->State != CS_WATER_TO_GROUND && ai->State != CS_WATER_TO_AIR &&
               c->KindPerMedium[MEDIUM_GROUND] != 0) {
        ActorSetState(object, ai, CS_WATER_TO_GROUND);
    }
}

void CreatureBurnTick(ActorRecord* object, ActorAI* ai)
{
    // BurnTime can run slightly below zero; this branch clears the effect on the first tick it is
    // no longer positive.
    if (ai->BurnTime <= 0.0f) {
        object->effectsMask &= ~EFFECT_BURNING;
        return;
    }
    ai->BurnTime -= g_FrameTicks;
    object->effectsMask |= EFFECT_BURNING;
    const float* p = object->header.position;
    // The burn tick sound plays every frame the creature burns, alive or dead.
    SoundPlayAt(SOUND_BURN_TICK, p[0], p[1], p[2], nullptr, -1);
    if (Alive(ai)) {
        ActorStartLoopSound(object, ai, SOUND_BURN_LOOP);
    } else if (ai->LoopSound && ai->LoopSound->effectId != SOUND_BURN_LOOP) {
        ActorStopLoopSound(object, ai);
    }
}

} // namespace

void CreatureUpdate(ActorRecord* object, ActorAI* ai)
{
    // An inactive creature leaves play and is dropped by whatever holds it before any other work.
    if (!(object->flags & ACTOR_ACTIVE)) {
        object->flags &= ~ACTOR_IN_PLAY;
        HolderLetGo(object);
        return;
    }
    if (IsCreature(ai->Target)) {
        const ActorRecord* t = reinterpret_cast<const ActorRecord*>(ai->Target);
        // A creature target that is fading or out of play ends the chase flags set by Retaliate.
        if (t->ai.State == CS_FADING || !(t->flags & ACTOR_IN_PLAY)) ai->Flags &= ~(AI_CHASE_ATTACKER | AI_TARGET_BY_ATTACK);
    }
    // Caps at 100. PlayPainSound needs more than 10, so this counts ticks since the last pain
    // sound.
    if (ai->PainSoundTicks < PAIN_SOUND_TICKS_MAX) ++ai->PainSoundTicks;
    // The rest of the creature's tick, its animation and its motion run on the creatures' time scale.
    ScaleFrameTicks(g_ParticleTimeScale);

    // For actors without a creature area, the behaviour-kind, timer and medium steps are skipped
    // and only the row update onward runs.
    CreatureArea* c = CreatureAreaOf(ai);
    if (c) {
        const int32_t medium = CreatureMedium(ai);
        // The kind descriptor supplies one state chain per medium. OnSelect runs only when the
        // chain actually changes, not every frame.
        if (const BehaviourKind* d = g_BehaviourKinds[ActorMediumMode(object, ai)]) {
            const StateTable* chain = d->Chains[medium];
            if (chain && chain != ai->StateChain) {
                ai->StateChain = chain;
                if (d->OnSelect) d->OnSelect(object, ai);
            }
            if (d->PerFrame) d->PerFrame(object, ai);
        }
        // The cooldown is frozen while a ranged attack plays and runs down at all other times.
        if (ai->State != CS_RANGED_A && ai->State != CS_RANGED_B) CountDown(&c->RangedCooldown);
        CreatureTeleportTick(object, ai, c);
        CreatureShapeTick(object, ai, c);
        CreatureMediumByLiquid(object, ai, c);
    }
    RunRowUpdate(object, ai);
    // Mode 2 is read after RunRowUpdate, so the spawn point overrides whatever the row moved this
    // tick.
    if (c && Alive(ai) && ActorMediumMode(object, ai) == 2) {
        // A stander stays on its spot whatever its animations move.
        ai->MoveBase[0] = ai->SpawnPosition[0];
        ai->MoveBase[2] = ai->SpawnPosition[2];
        object->flags &= ~ACTOR_ROOT_MOTION;
    }
    HeadLookUpdate(object, ai, 0.0f);
    CreatureBurnTick(object, ai);
    // Set in flee and cleared in every other state, each frame.
    if (ai->State == CS_FLEE) object->flags |= ACTOR_SWAYS;
    else object->flags &= ~ACTOR_SWAYS;
}

void CreatureMediumChange(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c || !pursuit) return;
    // During a cross-fade only a carried creature changes its medium.
    if ((object->flags & ACTOR_BLENDING) && !(ai->RowFlags & ROW_CARRIED)) return;
    const int32_t medium = CreatureMedium(ai);
    const bool canFly = c->KindPerMedium[MEDIUM_AIR] != 0;
    // A goal more than 102.4 units up or down holds MediumTime at 30. A walker that can fly takes
    // off; other media just wait.
    if (std::fabs(pursuit->Move.Delta[1]) > MEDIUM_CLIMB) {
        c->MediumTime = 30.0f;
        if (medium == MEDIUM_GROUND && canFly) ActorSetState(object, ai, CS_GROUND_TO_AIR);
        return;
    }
    CountDown(&c->MediumTime);
    // Voluntary changes happen only from CS_RUN while alive, once the 30-to-75-tick timer runs
    // out.
    if (c->MediumTime > 0.0f || ai->State != CS_RUN || !Alive(ai)) return;
    c->MediumTime = RandomFloatRange(30.0f, 75.0f);
    // Air goes to ground when it can walk, and ground goes to air when it can fly, so a creature
    // able to do both alternates.
    if (medium == MEDIUM_AIR && c->KindPerMedium[MEDIUM_GROUND] != 0) ActorSetState(object, ai, CS_AIR_TO_GROUND);
    else if (medium == MEDIUM_GROUND && canFly) ActorSetState(object, ai, CS_GROUND_TO_AIR);
}

// ---- Hearing and alert ----------------------------------------------------------------------------
void CreatureHearNoise(ActorRecord* object, ActorAI* ai, const float point[3], int32_t loudness)
{
    if (s_NoiseWatcher) s_NoiseWatcher(object, point, loudness);
    // Modes above 2 hear nothing, though the watcher has already been told.
    if (ActorMediumMode(object, ai) > 2) return;
    float weight = 0.0f;
    switch (loudness) {
    case 1: weight = 45.0f; break;
    case 2: weight = 105.0f; break;
    case 3: weight = 150.0f; break;
    default: return;
    }
    const float* p = object->header.position;
    const float d[3] = {point[0] - p[0], point[1] - p[1], point[2] - p[2]};
    const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written negated so a NaN distance is rejected as well as one at or past the range.
    if (!(distance < HEARING_RANGE)) return;
    // The level falls off linearly with distance. For loudness 3 at 1024 units: (3072 - 1024) x
    // 150 / 3072 = 100.
    const float level = (HEARING_RANGE - distance) * weight / HEARING_RANGE;
    if (level > ai->Alert) {
        // With a non-negative Alert the min picks level, so a louder noise replaces Alert rather
        // than adding to it. Quieter noises change nothing, and g_HeardPoint keeps the louder one.
        ai->Alert = std::min(ai->Alert + level, level);
        std::memcpy(g_HeardPoint, point, sizeof g_HeardPoint);
    }
}

void CreatureAlertTick(ActorRecord* object, ActorAI* ai)
{
    // Dead and dormant creatures keep whatever Alert they have.
    if (!Alive(ai) || ai->State == CS_DORMANT) return;
    CreatureArea* c = CreatureAreaOf(ai);
    if (!ai->Alerted) {
        // Crossing 30 raises the alert once. The noise reaction is skipped while burning or
        // charring, or when the medium's mask forbids it, but the creature still becomes alerted.
        if (ai->Alert > CALM_ALERT) {
            if (ai->State != CS_BURNING && ai->State != CS_CHARRING &&
                CreatureCanDo(object, MASK_NOISE, CreatureMedium(ai)))
                ActorSetState(object, ai, CS_NOISE);
            std::memcpy(g_InvestigatePoint, g_HeardPoint, sizeof g_InvestigatePoint);
            ai->Alerted = 1;
        } else {
            CountDown(&ai->Alert);
        }
        // Every unalerted tick, including the one that raises the alert, clears the ranged
        // cooldown, so a newly alerted creature may fire at once.
        if (c) c->RangedCooldown = 0.0f;
        return;
    }
    // Once alerted, Alert drains one unit per tick and the creature calms at zero. For example, a
    // level of 100 keeps it alerted for about 100 ticks unless a louder noise arrives.
    ai->Alert -= g_FrameTicks;
    if (ai->Alert <= 0.0f) {
        ai->Alert = 0.0f;
        ai->Alerted = 0;
        // On calming, a creature on a level path resumes from the path point nearest its position.
        // This is skipped when Path.path is 255.
        if (ai->Path.path != 255)
            ai->Path.node = static_cast<int16_t>(NearestLevelPathPoint(&g_WorldState, ai->Path.path, object->header.position));
    }
}

// ---- Damage ---------------------------------------------------------------------------------------
namespace {

// The creature hears the hit where it came from (its source, a particle's owner, or the point it
// was investigating when nothing is named), and a fire particle burns or knocks it back. The
// attacker it may turn on is the actor behind the hit, when there is one.
ObjectHeader* HearHitAndFindAttacker(ActorRecord* object, ActorAI* ai, DamageRecord* record)
{
    ObjectHeader* source = record->Source;
    ObjectHeader* attacker = nullptr;
    if (!source) {
        CreatureHearNoise(object, ai, g_InvestigatePoint, 3);
    } else if (source->objectClass == OBJECT_ACTOR) {
        attacker = source;
        HitFromActor(object, ai, source, source->position);
    } else if (source->objectClass == OBJECT_PARTICLE) {
        ParticleSlot* particle = reinterpret_cast<ParticleSlot*>(source);
        // Only a living creature takes the knock-back and the extra fire damage. Both can apply to
        // one hit.
        if (particle->header.typeIndex == 10 && Alive(ai)) {
            const uint32_t flags = CreatureFlags(object);
            if (flags & CF_KNOCK_BACK) ActorSetState(object, ai, CS_KNOCKED_BACK);
            if (flags & CF_FIRE_HITS) {
                // Saturates at INT32_MAX instead of wrapping.
                record->Amount = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(record->Amount) + FIRE_HIT_POINTS, INT32_MAX));
                ai->BurnTime += FIRE_HIT_BURN;
            }
        }
        // The owner is heard at the particle's position, not its own. Only an owner that is an
        // actor becomes the attacker.
        if (ObjectHeader* owner = particle->owner) {
            HitFromActor(object, ai, owner, particle->header.position);
            if (owner->objectClass == OBJECT_ACTOR) attacker = owner;
        }
    } else {
        // Any other kind of source is heard where it stands but is never an attacker.
        CreatureHearNoise(object, ai, source->position, 3);
    }
    return attacker;
}

// Outside the arenas a creature hit by a creature of another type turns on it; a hit from
// anything else drops a target taken by attack.
void Retaliate(ActorRecord* object, ActorAI* ai, ObjectHeader* attacker)
{
    // A creature of its own type leaves the target and flags as they were. Any non-creature
    // attacker, including the player, clears them.
    if (IsCreature(attacker)) {
        if (reinterpret_cast<ActorRecord*>(attacker)->typeId != object->typeId) {
            ai->Target = attacker;
            ai->PerceivedTarget = attacker;
            ai->Flags |= AI_CHASE_ATTACKER | AI_TARGET_BY_ATTACK;
        }
    } else {
        ai->Flags &= ~(AI_CHASE_ATTACKER | AI_TARGET_BY_ATTACK);
    }
}

// The type's pain sound, pitched by the size cheats, at most once every few ticks.
void PlayPainSound(ActorRecord* object, ActorAI* ai)
{
    const int32_t pain = AttrShort(object->header.attributes, CR_PAIN_SOUND);
    // Types with a zero pain sound stay silent. Otherwise at least 11 ticks must separate two
    // cries.
    if (pain != 0 && ai->PainSoundTicks > PAIN_SOUND_GAP) {
        const uint32_t cheats = g_GameState.settings.activeCheats;
        // CHEAT_TINY wins when both size cheats are on.
        const float scale = (cheats & CHEAT_TINY) ? 2.5f : (cheats & CHEAT_BIG_HEAD) ? 0.35f : 1.0f;
        const float* p = object->header.position;
        SoundPlayAtScaled(pain, p[0], p[1], p[2], nullptr, ObjectSoundOwner(&object->header), scale);
        ai->PainSoundTicks = 0;
    }
}

// Half the blasts and half the ordinary hits turn gory, unless the blood is off; the AI flags
// keep the hit's kind for the reaction and death states to read.
void SettleHitKind(ActorAI* ai, DamageRecord* record)
{
    if (record->HitFlags & HIT_BLAST) {
        // This assigns the whole flag word, so a blast that turns gory keeps only HIT_BLAST_GORY.
        if (RandomInt() % 100 < 50) record->HitFlags = HIT_BLAST_GORY;
    } else if (record->HitFlags & HIT_ORDINARY) {
        if (RandomInt() % 100 < 50) record->HitFlags = HIT_ORDINARY_GORY;
    }
    // With blood off, every gory bit becomes its plain counterpart, whether the coin flip or the
    // caller set it.
    if (!BloodOn()) {
        if (record->HitFlags & HIT_BLAST_GORY) record->HitFlags = (record->HitFlags & ~HIT_BLAST_GORY) | HIT_BLAST;
        if (record->HitFlags & HIT_ORDINARY_GORY)
            record->HitFlags = (record->HitFlags & ~HIT_ORDINARY_GORY) | HIT_ORDINARY;
    }
    // Only the AI_HIT_KINDS bits are copied; the AI's other flags are untouched.
    ai->Flags = (ai->Flags & ~AI_HIT_KINDS) | (record->HitFlags & AI_HIT_KINDS);
}

// The hit that took the last of its health: the death state the hit calls for; the kill is counted.
void Die(ActorRecord* object, ActorAI* ai, const DamageRecord* record)
{
    // Called only on the hit that takes health from positive to zero, so each death is counted
    // once.
    StopLoop(object, ai);
    object->effectsMask |= EFFECT_DEATH;
    ActorSetState(object, ai, ChooseDeathState(object, ai, record));
    CountCreatureKill();
}

// A corpse: a blast after its death pass starts a new death animation.
void CorpseHit(ActorRecord* object, ActorAI* ai, const DamageRecord* record)
{
    StopLoop(object, ai);
    // Early returns cover a gory death, a fading corpse, a corpse still in its first death pass
    // (LoopCount 0) and a non-blast hit. The loop sound is stopped in all of these cases.
    if (ai->State == CS_DYING_GORY || ai->State == CS_FADING || ai->LoopCount == 0 || !(record->HitFlags & HIT_BLASTS))
        return;
    ai->Flags = (ai->Flags & ~0x3B00000u) | HIT_BLAST;
    const int32_t key = DeathAnim(object, ai);
    const int32_t index = AnimFindByKey(object, key, -1);
    // The new animation is taken only when the key was found. The pass count and done flag are
    // reset, so the corpse plays it from the start.
    if (index >= 0 && index < 255) {
        ai->AnimKey = static_cast<int16_t>(key);
        ai->AnimIndex = static_cast<int8_t>(index);
        ai->LoopCount = 0;
        ai->Flags &= ~AI_ANIM_DONE;
        ai->TimeInState = 0.0f;
    }
}

// A creature that lives through the hit: a limb hit flinches it to the side struck, a hit ends
// a ranged attack that has played a pass, and a blast knocks down a type that can fall.
void ReactToHit(ActorRecord* object, ActorAI* ai, const DamageRecord* record)
{
    const int32_t medium = CreatureMedium(ai);
    // Flinches apply only to limb parts and never in the states from CS_TAUNT through CS_SHOCKED.
    // If the struck side's flinch is not allowed, no other flinch is tried.
    if (record->HitPart && (record->HitPart[BONE_FLAGS_BYTE] & 3) == 2 && !InRange(ai->State, CS_TAUNT, CS_SHOCKED)) {
        const bool side = (record->HitPart[BONE_FLAGS_BYTE] & 4) != 0;
        if (side && CreatureCanDo(object, MASK_FLINCH_2, medium)) {
            ActorSetState(object, ai, CS_FLINCH_2);
            return;
        }
        if (!side && CreatureCanDo(object, MASK_FLINCH_1, medium)) {
            ActorSetState(object, ai, CS_FLINCH_1);
            return;
        }
    }
    // A ranged attack ends only after one full pass has played. Otherwise a blast knocks the
    // creature down when its type allows, unless it is already down.
    if ((ai->State == CS_RANGED_A || ai->State == CS_RANGED_B) && ai->LoopCount > 0) {
        ActorSetState(object, ai, CS_RUN);
    } else if ((record->HitFlags & HIT_BLASTS) && (CreatureFlags(object) & CF_KNOCK_DOWN) && ai->State != CS_KNOCKED_DOWN) {
        ActorSetState(object, ai, CS_KNOCKED_DOWN);
    }
}

} // namespace

int32_t CreatureTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* record)
{
    // Any hit ends a charring creature.
    if (ai->State == CS_CHARRING) {
        // Charring ignores the amount and source altogether.
        CreatureBurst(object, ai);
        return 1;
    }
    // The source comes first: a fire hit adds to the amount the health then loses.
    ObjectHeader* attacker = HearHitAndFindAttacker(object, ai, record);
    // g_ArenaLevel non-zero means no retaliation; the noise has still been heard.
    if (g_ArenaLevel == 0 && attacker) Retaliate(object, ai, attacker);
    const bool had = ai->Health > 0;
    // Computed in 64 bits and floored at 0. Health 1000 hit for 12800 becomes 0, not negative.
    ai->Health = static_cast<int32_t>(std::max<int64_t>(0, static_cast<int64_t>(ai->Health) - record->Amount));
    // Only the positive-to-zero step counts as a kill. Later hits on a corpse take the CorpseHit
    // path.
    const bool killed = had && ai->Health == 0;
    if (killed) HolderLetGo(object);
    // A corpse still playing its first death pass cries out too.
    if (had || (ai->State != CS_FADING && ai->LoopCount == 0)) PlayPainSound(object, ai);
    // The raw amount raises aggression, so any hit over 255 points maxes it.
    RaiseAggression(ai, record->Amount);
    // The hit's kind is settled before the death state or the corpse's animation is chosen from it.
    SettleHitKind(ai, record);
    if (killed) Die(object, ai, record);
    else if (!had) CorpseHit(object, ai, record);
    else ReactToHit(object, ai, record);
    return 1;
}

int32_t ChooseDeathState(ActorRecord* object, ActorAI* /*ai*/, const DamageRecord* record)
{
    bool gory = false;
    const ObjectHeader* source = record->Source;
    if (BloodOn() && source) {
        if (source->objectClass == OBJECT_ACTOR && (reinterpret_cast<const ActorRecord*>(source)->flags & ACTOR_PLAYER_BODY)) {
            const PlayerRecord* player = PlayerOfBody(source);
            // A player hit is gory only with weapon 1.
            gory = player && PlayerCurrentWeapon(player) == 1;
        } else if (source->objectClass == OBJECT_PARTICLE) {
            const int32_t type = source->typeIndex;
            gory = type == 2 || InRange(type, 6, 9) || type == 26 || type == 79 || type == 104;
            const bool blowsApart = type == 12 || InRange(type, 34, 36) || type == 87 || type == 88;
            // A blow-apart particle returns at once when the type has that death, skipping the
            // part and gory choices.
            if (blowsApart && CreatureVariant(object, CS_DYING_BLOWN_APART) != -1) return CS_DYING_BLOWN_APART;
        }
    }
    // A gory hit on a known part has a 50% chance of a part-specific death. The state numbers
    // depend on the part's kind bits, and side bit 4 separates the two kind-2 cases. A state is
    // used only when the type has a variant for it.
    if (record->HitPart && gory && RandomInt() % 1000 >= 500) {
        const uint8_t part = record->HitPart[BONE_FLAGS_BYTE];
        int32_t state = -1;
        switch (part & 3) {
        case 0: state = 59; break;
        case 1: state = 56; break;
        case 2: state = (part & 4) ? 58 : 57; break;
        default: break;
        }
        if (state != -1 && CreatureVariant(object, state) != -1) return state;
    }
    // With the blood on and a gory blast, the choice is CS_DYING_GORY when the type has an
    // animation under the slot-0 key plus one, else CS_DYING_GORY_2. Everything else falls back to
    // CS_DYING.
    if (BloodOn() && (record->HitFlags & HIT_BLAST_GORY) && CreatureVariant(object, CS_DYING_GORY) != -1)
        return AnimFindByKey(object, CreatureVariantKey(object, CS_DYING_GORY) + 1, -1) >= 0 ? CS_DYING_GORY
                                                                                              : CS_DYING_GORY_2;
    return CS_DYING;
}

// ---- Part hits and the after-move -----------------------------------------------------------------
void CreaturePartHit(ActorRecord* object, ActorAI* ai, void* hitter)
{
    // The hitter is treated as a particle slot. Dead creatures and null hitters take no part hits.
    if (!Alive(ai) || !hitter) return;
    ParticleSlot* p = static_cast<ParticleSlot*>(hitter);
    CreatureHearNoise(object, ai, p->header.position, 3);
    const uint32_t flags = CreatureFlags(object);
    const int32_t type = p->header.typeIndex;
    const float* at = object->header.position;
    if (type == 3) {
        if (!(flags & CF_STUNS) || ai->State == CS_CHARRING) return;
        // The counter refills from the attribute byte whenever it reaches zero. With a byte of 3,
        // the first hit stuns and refills to 3, the next two only count down, and the third stuns
        // again.
        if (ai->HitsToFlinch > 0) --ai->HitsToFlinch;
        if (ai->HitsToFlinch != 0) return;
        ai->HitsToFlinch = AttrBytes(object) ? AttrBytes(object)[CR_HITS_TO_FLINCH] : 0;
        if (ai->State == CS_STUNNED) {
            RaiseAggression(ai, 10);
            // A repeat stun lengthens the current one by 240 ticks at no aggression, down to 120
            // at full aggression.
            ai->StateTimer += 240.0f - 120.0f * AggressionShare(ai);
        } else {
            ActorSetState(object, ai, CS_STUNNED);
        }
    } else if (type == 10) {
        if (!(flags & CF_KNOCK_BACK)) return;
        if (ai->State == CS_KNOCKED_BACK) {
            RaiseAggression(ai, 10);
            // Repeat knock-backs add 105 ticks, falling to 60 at full aggression.
            ai->StateTimer += 105.0f - 45.0f * AggressionShare(ai);
        } else {
            ActorSetState(object, ai, CS_KNOCKED_BACK);
        }
    } else if (type == 11 || type == 297) {
        const CollisionResult* r = g_ParticleContact;
        if (!r || !r->object) return;
        // Unless the contact part is kind 1, the particle is moved to the creature's AuxPoint.
        if ((r->objectNode[BONE_FLAGS_BYTE] & 3) != 1) std::memcpy(p->header.position, ai->AuxPoint, sizeof ai->AuxPoint);
        // Freezing takes precedence. A type that both freezes and shocks only freezes.
        if (flags & CF_FREEZES) {
            SoundPlayAt(SOUND_FREEZE, at[0], at[1], at[2], nullptr, ObjectSoundOwner(&object->header));
            if (ai->State == CS_FROZEN) {
                RaiseAggression(ai, 20);
                // Repeat freezes add 75 ticks, or 60 at full aggression. Only a fresh freeze
                // records the contact normal.
                ai->StateTimer += 75.0f - 15.0f * AggressionShare(ai);
            } else {
                std::memcpy(ai->EffectNormal, r->normal, sizeof ai->EffectNormal);
                ActorSetState(object, ai, CS_FROZEN);
            }
        } else if (flags & CF_SHOCKS) {
            SoundPlayAt(SOUND_SHOCK, at[0], at[1], at[2], nullptr, ObjectSoundOwner(&object->header));
            ActorSetState(object, ai, CS_SHOCKED);
        }
    } else if (type == 20) {
        // Each hit adds 30 ticks of burning, capped at 120, whatever the burn flags say.
        ai->BurnTime = std::min(ai->BurnTime + 30.0f, BURN_TIME_MAX);
    } else if (type == 4 || type == 296 || InRange(type, 460, 466)) {
        if (!(flags & CF_BURNS) || ai->State == CS_CHARRING) return;
        // Zeroing a type-296 particle's strength means a fresh burn it starts lasts only the base
        // 15 ticks.
        if (type == 296) p->strength = 0.0f;
        if (ai->State == CS_BURNING) {
            RaiseAggression(ai, 10);
            ai->StateTimer = std::min(ai->StateTimer + 30.0f, 300.0f);
        } else {
            ActorSetState(object, ai, CS_BURNING);
            // The burn timer scales with the particle's strength. For example, strength 0.5 gives
            // 0.5 x 300 + 15 = 165 ticks, and repeat hits add 30 up to 300.
            ai->StateTimer = p->strength * 300.0f + 15.0f;
        }
    }
}

void CreatureAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact)
{
    if (!Alive(ai) || !contact) return;
    ObjectHeader* met = contact->object;
    // Only the perceived target can be picked up, and never while the row forbids pickups.
    if (!met || met != ai->PerceivedTarget || (ai->RowFlags & ROW_NO_PICKUP)) return;
    if (met->objectClass != OBJECT_ACTOR || !met->attributes || met->attributes->objectClass != CLASS_THROWABLE) return;
    // The held pointer is set before the state, so CS_PICK_UP finds the throwable already linked
    // both ways.
    CreatureSetHeld(object, ai, met);
    ActorSetState(object, ai, CS_PICK_UP);
}

// ---- Pose and draw --------------------------------------------------------------------------------
void CreaturePose(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    // The carried pose runs first; the tilt and matrix below are still rebuilt afterward.
    if (ai->RowFlags & ROW_CARRIED) CarriedPose(object, ai);
    float pitch = 0.0f;
    float roll = 0.0f;
    if (c) {
        if (!Alive(ai)) {
            // A dead creature's pitch and roll shrink by about 5 degrees per pose until level.
            c->Pitch = DecayToZero(c->Pitch, DEAD_TILT_DECAY);
            c->Roll = DecayToZero(c->Roll, DEAD_TILT_DECAY);
        }
        pitch = c->Pitch;
        roll = c->Roll;
    }
    float rz[16];
    float rx[16];
    float tilt[16];
    MatRotationZ(rz, roll);
    MatRotationX(rx, pitch);
    // Roll is applied after pitch. The pair then multiplies the yaw-and-ground orientation, so the
    // tilt is in the creature's own frame.
    MatMultiply(tilt, rz, rx);
    // A rotation about the vertical axis by yaw, as a unit quaternion with w last.
    const float y[4] = {0.0f, std::sin(object->yaw * 0.5f), 0.0f, std::cos(object->yaw * 0.5f)};
    float q[4];
    QuatMultiply(q, y, object->groundQuat);
    float orientation[16];
    QuatToMatrix(q, orientation);
    MatMultiply(object->matrix, tilt, orientation);
    // CHEAT_TINY halves every axis of the stored scale.
    const float half = (g_GameState.settings.activeCheats & CHEAT_TINY) ? 0.5f : 1.0f;
    MatScaleRows(object->matrix, object->scale[0] * half, object->scale[1] * half, object->scale[2] * half);
    // The position is limited before it becomes the translation, so the matrix and header agree.
    VecLimitLength(object->header.position, WORLD_LIMIT);
    object->matrix[12] = object->header.position[0];
    object->matrix[13] = object->header.position[1];
    object->matrix[14] = object->header.position[2];
    MatSwapRows12(object->matrix);
}

void CreatureDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    const CreatureArea* c = CreatureAreaOf(ai);
    ActorDrawContext* dc = static_cast<ActorDrawContext*>(context);
    if (ai->State == CS_BURNING) {
        // A burning creature draws normally, then its model part 1 again through the plain path,
        // and skips the shape blend.
        ActorDrawPart(object, ai, context);
        if (dc && dc->drawModel && object->pose)
            DrawGeometryPartPlain(dc->geometry, object->pose, 1, &object->lightSets[g_FrameParity & 1], nullptr, dc->skin,
                                  ai->Team);
        return;
    }
    if (c && c->ShapeTime > 0.0f) {
        float a = 255.0f;
        // During CS_SHAPE the alternate look fades in over 4 passes: 2 passes give 127.5. Its last
        // 30 ticks fade it out at 8.5 per tick, so 15 ticks left gives 127.5.
        if (ai->State == CS_SHAPE) a = std::min(255.0f, static_cast<float>(ai->LoopCount) * 255.0f / 4.0f);
        else if (c->ShapeTime < 30.0f) a = c->ShapeTime * 8.5f;
        // The normal look is drawn with the remaining share. At a = 127.5 both looks draw at half
        // intensity, and at 0 only the normal look draws.
        if (a != 255.0f) {
            g_TintMode = 1;
            g_TintIntensity = 255.0f - a;
            ActorDrawPart(object, ai, context);
        }
        if (a != 0.0f && dc && dc->drawModel && object->pose) {
            g_TintMode = 1;
            g_TintIntensity = a;
            DrawGeometryWithMaterial(DefaultMaterial(), 0, dc->geometry, object->pose, 1,
                                     &object->lightSets[g_FrameParity & 1], nullptr, dc->skin, ai->Team);
        }
        // The tint mode is reset after the blend so later draws are untinted.
        g_TintMode = 0;
        return;
    }
    // Used only outside burning and the alternate look.
    ActorDrawPartBatched(object, ai, context);
}
