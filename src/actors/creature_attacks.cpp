// creature_attacks.cpp -- the creature's attack choice and its attack states: the five attacks
// (melee, two at set distances, two ranged with a cooldown), the combo that follows a blow that
// connected, and the recover.
#include <algorithm>
#include <cmath>

#include "actors/creatures.h"
#include "actors/pursuit.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"

namespace {

// Chooses one of five attack states at equal weight from those the creature's masks allow in its
// medium at its current distances, and runs the attack and combo states. A ranged cooldown kept in
// the creature area gates states 17 and 18, and AttackEnter sets it from aggression when a ranged
// state starts. A blow that sets AI_ATTACK_CONNECTED during an attack sends AttackUpdate to state
// 19. The combo's update keeps that flag set while combo keys play, and hands over to state 20
// once its timer runs out, or to idle when a loop ends without a hit.
constexpr int32_t CR_MELEE_REACH = 76;
constexpr int32_t CR_ATTACK_15_DISTANCE = 80;
constexpr int32_t CR_ATTACK_18_REACH = 88;
constexpr int32_t CR_ATTACK_17_REACH = 92;
// Tolerance either side of a set distance: with a distance attribute of 300, any distance from
// 279.52 to 320.48 qualifies.
constexpr float SET_DISTANCE_SLACK = 20.48f;
constexpr int32_t ATTACK_WEIGHT = 100;
constexpr int32_t TYPE_RECHOOSES = 601;
constexpr float COMBO_DODGE_TICKS = 15.0f;        // no dodge in the combo's last ticks

// Move kinds of the pursuit.

float Share(const ActorAI* ai)
{
    // Aggression as a fraction from 0 to 1: 255 gives 1.0 and 128 gives about 0.502.
    return static_cast<float>(ai->Aggression) / 255.0f;
}

bool Volley(int32_t key)
{
    // Keys 4500 to 4554 inclusive, so the combo range below contains every volley key.
    return key >= 4500 && key <= 4554;
}

bool ComboKey(int32_t key)
{
    return key >= 4400 && key <= 4554;
}

} // namespace

int32_t ChooseAttack(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit)
{
    // Returns 0, meaning no attack, without a pursuit, for a throwable move goal, or for an aim
    // kind other than 0 or 1.
    if (!pursuit || pursuit->Move.Kind == TARGET_KIND_THROWABLE) return 0;
    if (pursuit->Aim.Kind != 0 && pursuit->Aim.Kind != 1) return 0;
    const TypeAttributes* a = object->header.attributes;
    const int32_t medium = CreatureMedium(ai);
    const CreatureArea* c = CreatureAreaOf(ai);
    // Ranged attacks are allowed when there is no creature area or its cooldown has run down to
    // zero.
    const bool ranged = !c || c->RangedCooldown <= 0.0f;
    const TargetVector& move = pursuit->Move;
    const TargetVector& aim = pursuit->Aim;
    // Close attacks need a move target that is not bait.
    const bool closeIn = move.Kind != TARGET_KIND_BAIT && move.Target;

    WeightedTable table;
    ClearWeightedTable(&table);
    if (closeIn && CreatureCanDo(object, MASK_MELEE, medium) && move.Distance <= AttrFloat(a, CR_MELEE_REACH))
        AddWeightedEntry(&table, 14, ATTACK_WEIGHT);
    if (closeIn && CreatureCanDo(object, MASK_ATTACK_15, medium) &&
        std::fabs(move.Distance - AttrFloat(a, CR_ATTACK_15_DISTANCE)) <= SET_DISTANCE_SLACK)
        AddWeightedEntry(&table, 15, ATTACK_WEIGHT);
    if (closeIn && CreatureCanDo(object, MASK_ATTACK_16, medium) &&
        std::fabs(move.Distance - AttrFloat(a, CR_ATTACK_16_DISTANCE)) <= SET_DISTANCE_SLACK)
        AddWeightedEntry(&table, 16, ATTACK_WEIGHT);
    if (ranged && CreatureCanDo(object, MASK_ATTACK_18, medium) && aim.Distance <= AttrFloat(a, CR_ATTACK_18_REACH))
        AddWeightedEntry(&table, 18, ATTACK_WEIGHT);
    if (ranged && CreatureCanDo(object, MASK_ATTACK_17, medium) && aim.Distance <= AttrFloat(a, CR_ATTACK_17_REACH))
        AddWeightedEntry(&table, 17, ATTACK_WEIGHT);
    // Every entry weighs 100, so each qualifying attack is equally likely; an empty table gives a
    // negative pick, which is returned as 0.
    const int32_t state = PickFromWeightedTable(&table);
    return state < 0 ? 0 : state;
}

void AttackEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    if (ai->State == CS_RANGED_A || ai->State == CS_RANGED_B) {
        // Aggression 0 gives a 60-tick cooldown, 255 gives 15, and 128 about 37.4.
        if (CreatureArea* c = CreatureAreaOf(ai)) c->RangedCooldown = 60.0f - 45.0f * Share(ai);
    }
    // Cleared so that only a blow landed during this attack starts the combo.
    ai->Flags &= ~AI_ATTACK_CONNECTED;
}

void AttackUpdate(ActorRecord* object, ActorAI* ai)
{
    // Type 601 chooses again every tick, so its pursuit also needs the move goal.
    const bool rechooses = object->typeId == TYPE_RECHOOSES;
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, rechooses ? 1 : 0, 1);
    ActorTurnToward(object, ai, CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
    if ((ai->Flags & AI_ATTACK_CONNECTED) && CreatureCanDo(object, MASK_COMBO, CreatureMedium(ai))) {
        ActorSetState(object, ai, 19);
        // Checked because the switch may not take; the flag is set again and the attack animation
        // carried on only when the state really is 19.
        if (ai->State == 19) {
            ai->Flags |= AI_ATTACK_CONNECTED;
            ai->AnimState = ai->State;   // the running attack animation goes on
            ai->RowSpeed = ai->CurrentRow->AnimSpeed;
        }
        return;
    }
    if (Volley(ai->AnimKey)) {
        // A volley repeats until its loop count reaches 1 + 5 × share: one loop at aggression 0,
        // six at 255, and four at 128, where the bound is about 3.51.
        if (static_cast<float>(ai->LoopCount) >= Share(ai) * 5.0f + 1.0f) {
            ActorSetState(object, ai, CS_IDLE);
            return;
        }
    } else if (ai->LoopCount > 0) {
        CreatureChase(object, ai);
        return;
    }
    if (rechooses) {
        // Type 601 switches to melee as soon as melee is picked; clearing AnimState makes the
        // melee animation start afresh.
        if (ChooseAttack(object, ai, &pursuit) == 14) {
            ai->AnimState = STATE_NONE;
            ActorSetState(object, ai, 14);
            return;
        }
    }
    CreatureDodgeCheck(object, ai);
}

void ComboEnter(ActorRecord* object, ActorAI* ai)
{
    ai->Flags &= ~AI_ATTACK_CONNECTED;
    object->flags &= ~ACTOR_ROOT_MOTION;
    // Combo time runs from 15 ticks at aggression 0 to 45 at 255.
    ai->StateTimer = 30.0f * Share(ai) + 15.0f;
}

void ComboUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 0, 1);
    // Turns at twice the usual rate during the combo.
    ActorTurnToward(object, ai, 2.0f * CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
    // Any combo key playing marks a connected hit for the current loop.
    if (ComboKey(ai->AnimKey)) ai->Flags |= AI_ATTACK_CONNECTED;
    ai->StateTimer = std::max(0.0f, ai->StateTimer - g_FrameTicks);
    // At each loop end: no hit since the last loop goes to idle with root motion restored; a hit
    // with time left restarts the animation and clears the flag and loop count to look for
    // another; a hit with the timer at zero goes to state 20.
    if (ai->LoopCount > 0) {
        if (!(ai->Flags & AI_ATTACK_CONNECTED)) {
            object->flags |= ACTOR_ROOT_MOTION;
            ActorSetState(object, ai, CS_IDLE);
            return;
        }
        if (ai->StateTimer > 0.0f) {
            ai->AnimState = STATE_NONE;
            ai->Flags &= ~AI_ATTACK_CONNECTED;
            ai->LoopCount = 0;
        } else {
            object->flags |= ACTOR_ROOT_MOTION;
            ActorSetState(object, ai, 20);
            return;
        }
    }
    // With a 45-tick timer, dodging is checked only during the first 30 ticks.
    if (ai->StateTimer > COMBO_DODGE_TICKS) CreatureDodgeCheck(object, ai);
}
