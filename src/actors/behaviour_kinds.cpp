// behaviour_kinds.cpp -- the creature behaviour kinds beside the generic one: the stander that
// turns on its spot and attacks (2), the cruising flyers and swimmers that dash, hover, stretch
// and bite (3, 4, 5), and the wanderer that circles and strikes now and then (6).
#include <algorithm>
#include <cmath>

#include "actors/creatures.h"
#include "actors/pursuit.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/movement.h"

namespace {

// Ten degrees a tick, one float step above the flyer's FLYER_TILT_DECAY (0.1745329f): both kept as
// they are, so that each kind turns as before.
constexpr float WANDER_TILT_DECAY = 0.17453294f;
// Amplitude of the cruiser's goal-height swing in CruiseGoalHeight, and the step by which a swing
// that leaves the floor-to-surface span is shifted back into it.
constexpr float CRUISE_SWING = 102.4f;
// The most the cruiser's SearchPoint height moves toward the goal height in one CruiseUpdate.
constexpr float CRUISE_GOAL_RATE = 5.12f;
// Passed as the last argument of ClimbToward by both CruiseSteer and WanderSteer.
constexpr float CRUISE_CLIMB = 81.92f;
constexpr float CRUISE_PITCH_MAX = 1.3089969f;    // 75 degrees
// The most the cruiser's Pitch moves toward its velocity-derived goal per CruiseFrame, about 4
// degrees.
constexpr float PITCH_RATE = 0.0698f;
// About 12 degrees: the turn-rate goal while dashing, while bite-running and while following a
// dashing owner.
constexpr float DASH_TURN = 0.20943952f;
// A cruiser with a target inside this distance starts a dash (CS_FLEE); a dash ends once the flat
// distance falls below it.
constexpr float DASH_REACH = 81.92f;
// A dash that has lasted more than this many ticks ends in CS_RUN even if it never came within
// DASH_REACH.
constexpr float DASH_GIVE_UP = 90.0f;
// CruiseUpdate and DashUpdate change state only once TimeInState is past this.
constexpr float SETTLE_TICKS = 15.0f;
// The most the vertical velocity moves toward 0 per update while hovering or passing.
constexpr float HOVER_BRAKE = 1.024f;
// Damage points of the bite dealt in CruiseAfterMove.
constexpr int32_t CRUISE_BITE_POINTS = 512;
// Byte offset into the type attributes. The byte there is read as signed.
constexpr int32_t CR_WATER_KIND = 98;
// About 8 degrees: the wanderer's fixed turn rate, both when moving and when facing.
constexpr float WANDER_TURN = 0.13962634f;
// About 25 degrees: bounds both the wanderer's pitch goal and its roll goal.
constexpr float WANDER_PITCH_MAX = 0.43633232f;
constexpr float WANDER_PITCH_RATE = 0.0872665f;
// About 20 degrees: the cone handed to ActorInLineOfFire in WanderFaceUpdate.
constexpr float WANDER_SIDE_CONE = 0.34906587f;
// Sideways speed added per update while the wanderer stands in a line of fire.
constexpr float WANDER_SIDE_PUSH = 204.8f;


// A health of exactly 0 counts as dead.
bool Alive(const ActorAI* ai)
{
    return ai->Health > 0;
}

// The cruiser variant: the water kind byte (3 hovers, 4 stretches, 5 bites); a creature whose
// water byte is none of them behaves as the kind it runs now.
int32_t CruiseVariant(const ActorRecord* object, const ActorAI* ai)
{
    // Without attributes the byte reads as 0, so the current medium mode decides.
    const TypeAttributes* a = object->header.attributes;
    // The byte is sign-extended. Values above 127 become negative and fall to the fallback.
    const int32_t water = a ? static_cast<int8_t>(reinterpret_cast<const uint8_t*>(a)[CR_WATER_KIND]) : 0;
    // For example, a byte of 4 gives the stretcher. A byte of 0 or 7 returns whatever
    // ActorMediumMode gives.
    return water >= 3 && water <= 5 ? water : ActorMediumMode(object, ai);
}

// The vertical speed and facing shared by the cruiser's moving states.
void CruiseSteer(ActorRecord* object, ActorAI* ai, const Pursuit& pursuit, const TickMotion& motion)
{
    // The step argument is twice this tick's motion length. WanderSteer passes eight times it
    // instead.
    object->velocity[1] = ClimbToward(object->velocity[1], pursuit.Move.Delta[1], 2.0f * motion.Length, CRUISE_CLIMB);
    const CreatureArea* c = CreatureAreaOf(ai);
    // Without a creature area the turn rate passed is 0.
    ActorTurnToward(object, ai, c ? c->TurnRate : 0.0f, pursuit.Move.YawDelta);
}

} // namespace

// ---- Kind 2: the stander ------------------------------------------------------------------------------
void StanderSelect(ActorRecord* object, ActorAI* ai)
{
    // Zeroes the aim offset that the cruiser and wanderer kinds randomise.
    ai->AimOffset[0] = ai->AimOffset[1] = ai->AimOffset[2] = 0.0f;
    object->flags &= ~ACTOR_ROOT_MOTION;
}

void StanderUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    // The stander turns every tick first. It acts only once the remaining yaw error is within the
    // facing tolerance, and keeps its current state until then.
    ActorTurnToward(object, ai, CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
    if (std::fabs(pursuit.Aim.YawDelta) > CreatureFacingTolerance(object, ai)) return;
    // ChooseAttack returns 0 when no attack fits, which drops the stander to idle. The animation
    // state is reset before an attack state is set.
    if (const int32_t attack = ChooseAttack(object, ai, &pursuit)) {
        ai->AnimState = STATE_NONE;
        ActorSetState(object, ai, attack);
    } else {
        ActorSetState(object, ai, CS_IDLE);
    }
}

// ---- Kinds 3, 4, 5: the cruisers ----------------------------------------------------------------------
float CruiseGoalHeight(float cruise, float phaseTicks, float floor, float surface)
{
    // The phase advances 0.1 degree per tick. For example, cruise 100 at phase 0 gives cos 1 and h
    // = 202.4.
    float h = cruise + CRUISE_SWING * std::cos(phaseTicks * 0.1f * MATH_DEGREE);
    // One swing is added back when the swing dips under the floor. For example, floor 50 and h =
    // -2.4 give 100.
    if (h < floor) h += CRUISE_SWING;
    // Without liquid above the floor only the floor bounds the height: the span would be empty.
    if (surface > floor) {
        if (h > surface) h -= CRUISE_SWING;
        // After the one-swing corrections, the clamp keeps the result within [floor, surface]
        // whatever the swing was.
        return std::clamp(h, floor, surface);
    }
    return std::max(h, floor);
}

void CruiseSelect(ActorRecord* object, ActorAI* ai)
{
    // Contacts after each move are handled by CruiseAfterMove, which resets the search point on
    // walls and delivers the bite.
    ai->AfterMove = CruiseAfterMove;
    CreatureArea* c = CreatureAreaOf(ai);
    // TimeInState drives the cos-based swings of speed, turn rate and height. A random start keeps
    // cruisers out of step.
    ai->TimeInState = RandomFloat(62.831856f);
    // Without a creature area only the callback and the phase are set.
    if (!c) return;
    c->Pitch = 0.0f;
    c->TurnRate = 0.017453292f;
    // CruiseFrame eases all three scale axes back to this x scale outside state 27.
    c->BaseScale = object->scale[0];
    c->WanderTime = 0.0f;
}

void CruiseFrame(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    // Pitch follows the vertical velocity. For example, a velocity of 20 gives a goal of -35
    // degrees, and about 43 or more hits the 75-degree bound.
    const float pitch = std::clamp(object->velocity[1] * -1.75f * MATH_DEGREE, -CRUISE_PITCH_MAX, CRUISE_PITCH_MAX);
    c->Pitch = MoveToward(c->Pitch, pitch, PITCH_RATE);
    // Dead cruisers keep whatever scale they had.
    if (Alive(ai)) {
        const float b = c->BaseScale;
        if (ai->State == 27) {
            // a swings between b and 1.25b with a 20-tick period. With b = 1 and TimeInState 0, a
            // = 1.25, so the goals are x 7.5 and y, z 3.125. At TimeInState 10 the cosine is -1,
            // so a = 1.
            const float a = b + (std::cos(ai->TimeInState * 18.0f * MATH_DEGREE) + 1.0f) / 2.0f * (1.25f * b - b);
            object->scale[0] = MoveToward(object->scale[0], 6.0f * a, 0.1f);
            object->scale[1] = MoveToward(object->scale[1], 2.5f * a, 0.1f);
            object->scale[2] = MoveToward(object->scale[2], 2.5f * a, 0.1f);
        } else {
            for (float& s : object->scale) s = MoveToward(s, b, 0.1f);
        }
    }
    // Every 60 to 120 ticks the aim offset is rerolled within ±51.2 on each axis.
    c->WanderTime -= g_FrameTicks;
    if (c->WanderTime <= 0.0f) {
        c->WanderTime = RandomFloatRange(60.0f, 120.0f);
        for (float& o : ai->AimOffset) o = RandomFloatRange(-51.2f, 51.2f);
    }
}

void CruiseUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    TickMotion motion;
    ActorTickMotion(object, ai, &motion);
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    const TargetVector& move = pursuit.Move;
    float s;
    float w;
    const ActorRecord* owner = move.Kind == TARGET_KIND_OWNER ? AsActor(move.Target) : nullptr;
    // When following an owner that is itself dashing (CS_FLEE), the cruiser uses speed 4 and
    // DASH_TURN.
    if (owner && owner->ai.State == CS_FLEE) {
        s = 4.0f;
        w = DASH_TURN;
    } else if (move.Kind == TARGET_KIND_TARGET) {
        // While chasing a target it uses speed 1.5 and a 6-degree turn rate.
        s = 1.5f;
        w = 0.10471976f;
    } else {
        // Otherwise the speed swings in [1, 1.5] and the turn rate in [1, 6] degrees. At
        // TimeInState 0 both are at their top, 1.5 and about 0.1047.
        s = 1.0f + (std::cos(ai->TimeInState * 3.0f * MATH_DEGREE) + 1.0f) / 4.0f;
        w = 0.017453293f + (std::cos(ai->TimeInState * 2.0f * MATH_DEGREE) + 1.0f) / 2.0f * 0.08726646f;
    }
    c->TurnRate = MoveToward(c->TurnRate, w, 0.25f);
    ai->AnimSpeedScale = MoveToward(ai->AnimSpeedScale, s, 0.25f);
    // The goal height swings about the spawn height, bounded by the floor and, when there is
    // liquid, by its surface.
    const float h = CruiseGoalHeight(ai->SpawnPosition[1], ai->TimeInState, ObjectFloorHeight(&object->header, nullptr),
                                     ObjectLiquidSurface(&object->header));
    ai->SearchPoint[1] = MoveToward(ai->SearchPoint[1], h, CRUISE_GOAL_RATE);
    CruiseSteer(object, ai, pursuit, motion);
    // Without a target, or before the settle time, the cruiser only steers.
    if (ai->TimeInState <= SETTLE_TICKS || move.Kind != TARGET_KIND_TARGET) return;
    // The biter enters state 16 within its attack distance. CruiseAfterMove then deals the bite on
    // contact.
    if (CruiseVariant(object, ai) == 5) {
        if (move.Distance < AttrFloat(object->header.attributes, CR_ATTACK_16_DISTANCE)) ActorSetState(object, ai, 16);
    } else if (move.Distance < DASH_REACH && std::fabs(move.YawDelta) < 15.0f * MATH_DEGREE) {
        ActorSetState(object, ai, CS_FLEE);
    }
}

void DashEnter(ActorRecord* object, ActorAI* ai)
{
    const int32_t variant = CruiseVariant(object, ai);
    const ActorRecord* target = AsActor(ai->PerceivedTarget);
    // The biter picks no dash point. Without a target the search point is left as it was.
    if (target && variant != 5) {
        // The distance is 409.6 to 614.4. The yaw spread is about ±45 degrees around the target's
        // facing.
        const float distance = 512.0f + RandomFloatRange(-102.4f, 102.4f);
        const float yaw = target->yaw + RandomFloatRange(-0.785f, 0.785f);
        const float* t = target->header.position;
        // Facing yaw looks along (-sin, -cos).
        ai->SearchPoint[0] = t[0] - distance * std::sin(yaw);
        ai->SearchPoint[2] = t[2] - distance * std::cos(yaw);
        // This becomes the new cruise height that CruiseGoalHeight swings around. It is midway
        // between the current search height and the target, ±51.2.
        ai->SpawnPosition[1] = (ai->SearchPoint[1] + t[1]) * 0.5f + RandomFloatRange(-51.2f, 51.2f);
    }
    // A dash entered from state 27 (variant 4) or from CS_IDLE (variant 3) proceeds. Any other
    // entry first switches to that state.
    if (variant == 4 && ai->PreviousState != 27) ActorSetState(object, ai, 27);
    else if (variant == 3 && ai->PreviousState != CS_IDLE) ActorSetState(object, ai, CS_IDLE);
}

void DashUpdate(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (c) c->TurnRate = MoveToward(c->TurnRate, DASH_TURN, 0.25f);
    ai->AnimSpeedScale = MoveToward(ai->AnimSpeedScale, 6.0f, 0.25f);
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    TickMotion motion;
    ActorTickMotion(object, ai, &motion);
    CruiseSteer(object, ai, pursuit, motion);
    // After the settle time, the dash ends in CS_RUN once within flat reach, or once it has run
    // past DASH_GIVE_UP.
    if (ai->TimeInState > SETTLE_TICKS && (pursuit.Move.FlatDistance < DASH_REACH || ai->TimeInState > DASH_GIVE_UP))
        ActorSetState(object, ai, CS_RUN);
}

void HoverEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    // The hover lasts a random time up to 30 ticks, after which HoverUpdate starts a dash.
    ai->StateTimer = RandomFloat(30.0f);
}

void HoverUpdate(ActorRecord* object, ActorAI* ai)
{
    ai->AnimSpeedScale = MoveToward(ai->AnimSpeedScale, 1.0f, 0.2f);
    object->velocity[1] = MoveToward(object->velocity[1], 0.0f, HOVER_BRAKE);
    if (ai->TimeInState >= ai->StateTimer) ActorSetState(object, ai, CS_FLEE);
}

void PassEnter(ActorRecord* object, ActorAI* ai)
{
    // Root motion is off for the pass and is restored just before its exit to CS_FLEE.
    object->flags &= ~ACTOR_ROOT_MOTION;
    ai->StateTimer = RandomFloatRange(30.0f, 60.0f);
}

void PassUpdate(ActorRecord* object, ActorAI* ai)
{
    ai->AnimSpeedScale = MoveToward(ai->AnimSpeedScale, 0.25f, 0.2f);
    object->velocity[1] = MoveToward(object->velocity[1], 0.0f, HOVER_BRAKE);
    if (ai->TimeInState >= ai->StateTimer) {
        object->flags |= ACTOR_ROOT_MOTION;
        ActorSetState(object, ai, CS_FLEE);
    }
}

void BiteRunUpdate(ActorRecord* object, ActorAI* ai)
{
    // Only the vertical aim offset is kept, so the bite run heads straight at the target
    // horizontally.
    ai->AimOffset[0] = ai->AimOffset[2] = 0.0f;
    ai->AnimSpeedScale = MoveToward(ai->AnimSpeedScale, 6.0f, 0.2f);
    CreatureArea* c = CreatureAreaOf(ai);
    // The turn rate eases toward DASH_TURN twice as fast as in a dash.
    if (c) c->TurnRate = MoveToward(c->TurnRate, DASH_TURN, 0.5f);
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    TickMotion motion;
    ActorTickMotion(object, ai, &motion);
    CruiseSteer(object, ai, pursuit, motion);
}

void CruiseAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact)
{
    const CollisionResult* r = contact;
    // A move without contact needs nothing.
    if (!r) return;
    if (r->wallRegion) {
        // On a wall hit the search point returns to the spawn position, height included.
        for (int32_t i = 0; i < 3; ++i) ai->SearchPoint[i] = ai->SpawnPosition[i];
    }
    // Damage is dealt only in state 16, and only when the contacted object is the perceived
    // target.
    if (ai->State != 16 || !r->object || r->object != ai->PerceivedTarget) return;
    if (ActorRecord* victim = AsActor(r->object)) {
        DamageRecord record;
        DamageRecordFill(&record, &object->header, CRUISE_BITE_POINTS, BITE_PUSH, HIT_ORDINARY, nullptr);
        ActorDeliverDamage(victim, &victim->ai, &record);
    }
    // After touching its target in state 16, the cruiser dashes away whether or not the target was
    // an actor that took damage.
    ActorSetState(object, ai, CS_FLEE);
}

// ---- Kind 6: the wanderer ----------------------------------------------------------------------------
void WanderSelect(ActorRecord* /*object*/, ActorAI* ai)
{
    for (float& o : ai->AimOffset) o = RandomFloatRange(-40.96f, 40.96f);
}

void WanderFrame(ActorRecord* /*object*/, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    // Roll and pitch decay toward zero except while airborne and running, when WanderSteer sets
    // them.
    if (c && !(c->Medium == MEDIUM_AIR && ai->State == CS_RUN)) {
        c->Roll = DecayToZero(c->Roll, WANDER_TILT_DECAY);
        c->Pitch = DecayToZero(c->Pitch, WANDER_TILT_DECAY);
    }
    // While not alerted, Alert counts down frame ticks. When it drops below 0, Alerted is set.
    // WanderUpdate clears Alerted and refills Alert after each attack.
    if (ai->Alerted) return;
    ai->Alert -= g_FrameTicks;
    if (ai->Alert < 0.0f) {
        ai->Alert = 0.0f;
        ai->Alerted = 1;
    }
}

void WanderSteer(ActorRecord* object, ActorAI* ai, const Pursuit* pursuit, const TickMotion* motion)
{
    CreatureArea* c = CreatureAreaOf(ai);
    const TargetVector& move = pursuit->Move;
    // In the air, the pitch follows the vertical velocity and the roll follows the yaw error. For
    // example, a 20-degree yaw delta gives a 15-degree roll goal, and 40 degrees is bounded to 25.
    if (c && c->Medium == MEDIUM_AIR) {
        object->velocity[1] = ClimbToward(object->velocity[1], move.Delta[1], 8.0f * motion->Length, CRUISE_CLIMB);
        const float pitch = std::clamp(object->velocity[1] * -1.75f * MATH_DEGREE, -WANDER_PITCH_MAX, WANDER_PITCH_MAX);
        c->Pitch = MoveToward(c->Pitch, pitch, WANDER_PITCH_RATE);
        const float roll = std::clamp(0.75f * move.YawDelta, -WANDER_PITCH_MAX, WANDER_PITCH_MAX);
        c->Roll = MoveToward(c->Roll, roll, WANDER_TILT_DECAY);
    }
    ActorTurnToward(object, ai, WANDER_TURN, move.YawDelta);
    const ActorRecord* owner = move.Kind == TARGET_KIND_OWNER ? AsActor(move.Target) : nullptr;
    // When the followed owner's medium differs from this creature's and MediumTime is above 15,
    // MediumTime is rerolled to a random value up to 15.
    if (c && owner && c->MediumTime > 15.0f && ActorCurrentMedium(owner, &owner->ai) != c->Medium)
        c->MediumTime = RandomFloat(15.0f);
}

void WanderUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    TickMotion motion;
    ActorTickMotion(object, ai, &motion);
    WanderSteer(object, ai, &pursuit, &motion);
    if (const int32_t attack = ChooseAttack(object, ai, &pursuit)) {
        ai->AnimState = STATE_NONE;
        ActorSetState(object, ai, attack);
        ai->Alerted = 0;
        // After an attack is chosen, Alerted is cleared and Alert is set from AggressionLerp
        // between 90 and 30.
        ai->Alert = AggressionLerp(object, ai, 90.0f, 30.0f);
        return;
    }
    // Without an attack, StateTimer accumulates ticks. Past the AggressionLerp(60, 120) limit it
    // resets and the wanderer idles.
    ai->StateTimer += g_FrameTicks;
    if (ai->StateTimer > AggressionLerp(object, ai, 60.0f, 120.0f)) {
        ai->StateTimer = 0.0f;
        ActorSetState(object, ai, CS_IDLE);
    }
}

void WanderFaceUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    ActorTurnToward(object, ai, WANDER_TURN, pursuit.Aim.YawDelta);
    // After AggressionLerp(60, 30) ticks of facing, the wanderer runs again.
    if (ai->TimeInState > AggressionLerp(object, ai, 60.0f, 30.0f)) {
        ActorSetState(object, ai, CS_RUN);
        return;
    }
    // Without a Target the side is 0, and the creature only damps its speed.
    const int32_t side = ai->Target ? ActorInLineOfFire(object, ai, ai->Target, WANDER_SIDE_CONE) : 0;
    if (side != 0) {
        // A step to the side the line of fire leaves free, along the creature's own x axis.
        const float push = static_cast<float>(side) * WANDER_SIDE_PUSH;
        object->velocity[0] += push * std::cos(object->yaw);
        object->velocity[2] -= push * std::sin(object->yaw);
    } else {
        // Off the line of fire, each update halves the horizontal speed and cuts the vertical
        // speed to a tenth.
        object->velocity[0] *= 0.5f;
        object->velocity[1] *= 0.1f;
        object->velocity[2] *= 0.5f;
    }
}
