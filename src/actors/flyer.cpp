// flyer.cpp -- the diving flyer: it cruises at the height it was made at, banks and pitches as it
// steers, boosts after a while, and dives at its target to bite it on contact.
#include <algorithm>
#include <cmath>

#include "actors/creatures.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/movement.h"

namespace {

// Per-frame step by which pitch and roll ease back to level once the flyer is out of the air or
// out of its run and first-attack states.
constexpr float FLYER_TILT_DECAY = 0.1745329f;
constexpr float TURN_BASE = 0.13962634f;
constexpr float CLIMB_BASE = 102.4f;
constexpr float TILT_MAX = 0.43633232f;           // 25 degrees
constexpr float FACING_HALF = 1.5707964f;
constexpr float DIVE_NEAR = 1024.0f;
constexpr float DIVE_LEVEL = 51.2f;
constexpr float DIVE_GIVE_UP = 90.0f;
constexpr int32_t FLYER_BITE_POINTS = 1280;

bool SameSign(float a, float b)
{
    // A zero, including -0.0f, counts as positive here, so a tilt of 0 and a negative target count
    // as opposite signs and take the faster step below.
    return (a < 0.0f) == (b < 0.0f);
}

// The pursuit of a flyer: its perception (the move vector) and the motion of this tick.
void FlyerPerceive(ActorRecord* object, ActorAI* ai, Pursuit* pursuit, TickMotion* motion)
{
    PursuitUpdate(object, ai, pursuit, 1, 1);
    ActorTickMotion(object, ai, motion);
}

} // namespace

// Every contact after a move now goes through the bite check, and each aim offset component is
// drawn anew between -40.96 and 40.96.
void FlyerSelect(ActorRecord* /*object*/, ActorAI* ai)
{
    ai->AfterMove = FlyerBiteCheck;
    for (float& o : ai->AimOffset) o = RandomFloatRange(-40.96f, 40.96f);
}

void FlyerFrame(ActorRecord* /*object*/, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    // Reset every frame, so cruising always steers back to the height the flyer was spawned at.
    c->CruiseHeight = ai->SpawnPosition[1];
    if (c->Medium != MEDIUM_AIR || (ai->State != CS_RUN && ai->State != CS_ATTACK_FIRST)) {
        c->Pitch = DecayToZero(c->Pitch, FLYER_TILT_DECAY);
        c->Roll = DecayToZero(c->Roll, FLYER_TILT_DECAY);
    }
    // The countdown runs only while not boosting; once it passes below zero Boost stays 1 until
    // FlyerEnterCruise clears it and draws a new timer.
    if (c->Boost == 0) {
        c->CruiseTimer -= g_FrameTicks;
        if (c->CruiseTimer < 0.0f) c->Boost = 1;
    }
}

void FlyerSteer(ActorRecord* object, ActorAI* ai, const TargetVector* perception, const TickMotion* homeOffset,
                float speedFactor, float turnFactor)
{
    CreatureArea* c = CreatureAreaOf(ai);
    // The turn happens before the area check, so a flyer with no creature area still turns but
    // never climbs or tilts.
    ActorTurnToward(object, ai, turnFactor * TURN_BASE, perception->YawDelta);
    if (!c) return;
    // Beyond the dive's reach the factor is 0 or below: no vertical step then, rather than a
    // clamp that would push the speed the wrong way.
    if (c->Medium == MEDIUM_AIR && speedFactor > 0.0f) {
        // With the boost factor 2 the vertical speed is held within ±204.8; at factor 1, ±102.4.
        const float limit = CLIMB_BASE * speedFactor;
        object->velocity[1] = ClimbToward(object->velocity[1], perception->Delta[1],
                                          speedFactor * 8.0f * homeOffset->Length, limit);
        object->velocity[1] = std::clamp(object->velocity[1], -limit, limit);
    }
    // Half a degree of pitch per unit of vertical speed: a speed of 30 asks for 15 degrees, and 50
    // or more reaches the 25-degree limit.
    const float pitch = std::clamp(object->velocity[1] * 0.5f * 0.017453293f, -TILT_MAX, TILT_MAX);
    // Pitch moves half as fast while the target tilt lies on the same side of zero, and twice as
    // fast when it crosses over. Roll below follows the same rule with doubled steps.
    c->Pitch = MoveToward(c->Pitch, pitch, SameSign(pitch, c->Pitch) ? 0.0872665f : 0.1745329f);
    const float bank = std::clamp(perception->YawDelta * 0.75f, -TILT_MAX, TILT_MAX);
    c->Roll = MoveToward(c->Roll, bank, SameSign(bank, c->Roll) ? 0.1745329f : 0.3490659f);
}

void FlyerEnterCruise(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    c->Boost = 0;
    // The boost countdown is restarted with each cruise, at a value AggressionLerp gives between
    // 90 and 30.
    c->CruiseTimer = AggressionLerp(object, ai, 90.0f, 30.0f);
}

void FlyerUpdateCruise(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    Pursuit pursuit;
    TickMotion motion;
    FlyerPerceive(object, ai, &pursuit, &motion);
    TargetVector& move = pursuit.Move;
    // The height error to the cruise height replaces the target's height, so cruising keeps its
    // altitude while it turns toward the target.
    move.Delta[1] = (c ? c->CruiseHeight : ai->SpawnPosition[1]) - object->header.position[1];
    const float factor = c && c->Boost ? 2.0f : 1.0f;
    FlyerSteer(object, ai, &move, &motion, factor, factor);
    // An attack is sought only with a target no more than a quarter turn to either side.
    if (move.Target && std::fabs(move.YawDelta) <= FACING_HALF) {
        if (const int32_t attack = ChooseAttack(object, ai, &pursuit)) {
            ai->AnimState = STATE_NONE;
            ActorSetState(object, ai, attack);
        }
    }
}

void FlyerUpdateDive(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    TickMotion motion;
    FlyerPerceive(object, ai, &pursuit, &motion);
    const TargetVector& move = pursuit.Move;
    // Example: at 1536 away the factor is 6 - 1.5×3 = 4.5. Any distance under 1024 gives 3, 2048
    // gives 0, and anything farther gives a negative factor, so no climb.
    const float d = std::max(move.Distance, DIVE_NEAR);
    FlyerSteer(object, ai, &move, &motion, 6.0f - d / DIVE_NEAR * 3.0f, 2.0f);
    // The dive ends on reaching nearly the target's height (within 51.2) or after 90 ticks,
    // whichever comes first.
    if ((move.Target && std::fabs(move.Delta[1]) < DIVE_LEVEL) || ai->TimeInState > DIVE_GIVE_UP)
        ActorSetState(object, ai, CS_RUN);
}

void FlyerBiteCheck(ActorRecord* object, ActorAI* ai, const CollisionResult* contact)
{
    const CollisionResult* r = contact;
    // Bites happen only while alive and in the first attack state, and only when the contact names
    // an object.
    if (ai->Health <= 0 || ai->State != CS_ATTACK_FIRST || !r || !r->object) return;
    ObjectHeader* met = r->object;
    // Contact with anything other than the current or perceived target leaves the dive running.
    if (met != ai->Target && met != ai->PerceivedTarget) return;
    // A target that is not an actor takes no damage, but the dive still ends below.
    if (met->objectClass == OBJECT_ACTOR) {
        ActorRecord* victim = reinterpret_cast<ActorRecord*>(met);
        DamageRecord record;
        DamageRecordFill(&record, &object->header, FLYER_BITE_POINTS, BITE_PUSH, HIT_ORDINARY, nullptr);
        ActorDeliverDamage(victim, &victim->ai, &record);
    }
    // One bite per dive: any accepted contact sends the flyer back to running.
    ActorSetState(object, ai, CS_RUN);
}
