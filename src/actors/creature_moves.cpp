// creature_moves.cpp -- the creature states in which it moves and reacts: the chase shared by the
// moving states, dodging, path points, noise investigation, picking up and throwing, vanishing
// and reappearing, shape change, medium changes and the timed reactions (taunt, stun, knock-back,
// burning, freezing, shock, knock-down).
#include <algorithm>
#include <cmath>

#include "actors/creatures.h"
#include "actors/pursuit.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/movement.h"

namespace {

constexpr float NEAR_GOAL = 204.8f;               // the ground turn is three times as fast inside it
constexpr float AIR_CLIMB = 163.84f;
constexpr float WATER_CLIMB = 81.92f;
constexpr float STEER_MIN = 10.24f;               // air and water: no turn for a goal this close
constexpr float SWIM_PITCH_MAX = 0.43633232f;     // 25 degrees
constexpr float SWIM_PITCH_RATE = 0.0698f;
constexpr float ARRIVE_PATH_ALERTED = 61.44f;
constexpr float ARRIVE_PATH_CALM = 30.72f;
constexpr float ARRIVE_BAIT = 30.72f;
constexpr float ARRIVE_OTHER = 102.4f;
constexpr float DODGE_CONE = 0.2617994f;
constexpr float DODGE_HOLD_TICKS = 30.0f;
constexpr float REAPPEAR_RANGE = 2048.0f;
constexpr int32_t CR_RANGE_OVERRIDE = 60;
constexpr float BURN_PER_TICK = 34.133335f;       // 2 points (512) a second at 15 ticks a second
constexpr float BURN_PUSH = 51.2f;
constexpr float BURN_TIME_CAP = 300.0f;
constexpr int32_t SOUND_BURNING = 551;
constexpr float STUN_CAP = 240.0f;
constexpr float KNOCK_BACK_CAP = 105.0f;
constexpr float FREEZE_CAP = 75.0f;
constexpr float PICK_UP_THROW_AT = 0.7f;          // share of the pick-up animation before the throw
constexpr int32_t KEY_PICK_UP = 10000;
constexpr int32_t PATH_POINT_OWN_YAW = 0x1;

// Move kinds of the pursuit.

// Thrown and carried states of a throwable.
constexpr int32_t HELD_CARRIED = 1;
constexpr int32_t HELD_THROWN = 2;

bool Alive(const ActorAI* ai)
{
    return ai->Health > 0;
}

void RaiseAggression(ActorAI* ai, int32_t amount)
{
    ai->Aggression = static_cast<uint8_t>(std::min(255, static_cast<int32_t>(ai->Aggression) + amount));
}

float Share(const ActorAI* ai)
{
    return static_cast<float>(ai->Aggression) / 255.0f;
}

// Counts a reaction timer down after capping it; 1 when it has run out.
bool TimerRunOut(ActorAI* ai, float cap)
{
    ai->StateTimer = std::min(ai->StateTimer, cap) - g_FrameTicks;
    if (ai->StateTimer > 0.0f) return false;
    ai->StateTimer = 0.0f;
    return true;
}

bool PassDone(const ActorAI* ai)
{
    return ai->LoopCount > 0;
}

// The held dodges: 8300-8304, 8310-8314 and 8320-8324.
bool HeldDodgeKey(int32_t key)
{
    const int32_t base = key - 8300;
    return base >= 0 && base < 30 && base % 10 < 5;
}

} // namespace

float CreatureArrivalDistance(const ActorAI* ai, int32_t moveKind)
{
    // A throwable is taken when the creature's move meets it (CreatureAfterMove): the creature
    // runs on until it touches it, where any arrival distance would halt it a stride short.
    if (moveKind == TARGET_KIND_THROWABLE) return 0.0f;
    float h = ARRIVE_OTHER;
    if (moveKind == TARGET_KIND_PATH) h = ai->Alerted ? ARRIVE_PATH_ALERTED : ARRIVE_PATH_CALM;
    else if (moveKind == TARGET_KIND_BAIT) h = ARRIVE_BAIT;
    return (ai->RowFlags & ROW_TURN_FIRST) ? 2.0f * h : h;
}

float ClimbToward(float speed, float difference, float rate, float limit)
{
    if (difference == speed || rate <= 0.0f) return speed;
    const float wanted = std::clamp(difference, -limit, limit);
    const float next = AccelerateToward(speed, wanted > speed ? rate : -rate, limit);
    // The step stops at the wanted speed rather than swinging past it.
    if ((speed < wanted && next > wanted) || (speed > wanted && next < wanted)) return wanted;
    return next;
}

// ---- The chase ------------------------------------------------------------------------------------
void CreatureChase(ActorRecord* object, ActorAI* ai)
{
    object->flags |= ACTOR_CEILING_PUSH | ACTOR_ROOT_MOTION;
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 1, 1);
    TickMotion motion;
    ActorTickMotion(object, ai, &motion);
    const TargetVector& move = pursuit.Move;
    const TargetVector& aim = pursuit.Aim;
    const int32_t medium = CreatureMedium(ai);

    const int32_t travel = move.Kind == TARGET_KIND_FLEE && CreatureCanDo(object, MASK_FLEE, medium) ? CS_FLEE : CS_RUN;
    const int32_t pathState = ai->Alerted ? CS_RUN : CS_WALK;
    const float base = CreatureTurnRate(object, ai);

    // The state the chase settles on: set once at the end, so that a flyer near its goal does not
    // switch to running and back to idling (restarting its animation) within one tick.
    int32_t next = STATE_NONE;
    if (medium == MEDIUM_GROUND) {
        if (ai->RowFlags & ROW_TURN_FIRST) {
            ActorTurnToward(object, ai, base, aim.YawDelta);
        } else {
            float rate = base;
            if (move.Distance < NEAR_GOAL) rate *= 3.0f;
            if (ai->State == CS_WALK) rate *= 0.5f;
            ActorTurnToward(object, ai, rate, move.YawDelta);
        }
    } else {
        const float limit = medium == MEDIUM_AIR ? AIR_CLIMB : WATER_CLIMB;
        if (move.Distance > STEER_MIN) {
            ActorTurnToward(object, ai, base, move.YawDelta);
            next = move.Kind == TARGET_KIND_PATH ? pathState : travel;
        }
        object->velocity[1] = ClimbToward(object->velocity[1], move.Delta[1], 16.0f * motion.Length, limit);
        if (medium == MEDIUM_WATER) {
            if (CreatureArea* c = CreatureAreaOf(ai)) {
                const float pitch = std::clamp(object->velocity[1] * -1.75f * MATH_DEGREE, -SWIM_PITCH_MAX, SWIM_PITCH_MAX);
                c->Pitch = MoveToward(c->Pitch, pitch, SWIM_PITCH_RATE);
            }
        }
    }

    if (aim.Target && std::fabs(aim.YawDelta) <= CreatureFacingTolerance(object, ai)) {
        if (const int32_t attack = ChooseAttack(object, ai, &pursuit)) {
            ai->AnimState = STATE_NONE;
            ActorSetState(object, ai, attack);
            return;
        }
    }

    const float h = CreatureArrivalDistance(ai, move.Kind);
    if (!(ai->State == CS_RUN_2 && !PassDone(ai))) {
        if (move.Distance > h) {
            next = move.Kind == TARGET_KIND_PATH ? pathState : travel;
        } else if (move.Kind == TARGET_KIND_PATH) {
            const LevelPathPoint* point = PathFollowPoint(&ai->Path);
            if (point && (point->word5 & PATH_POINT_OWN_YAW)) next = 11;
            else PathFollowAdvance(&ai->Path);
        } else if (move.Kind == TARGET_KIND_BAIT) {
            next = 13;
            if (object->flags & ACTOR_BLENDING) {
                ai->MoveBase[0] += 0.5f * move.Delta[0];
                ai->MoveBase[2] += 0.5f * move.Delta[2];
            }
        } else {
            next = CS_IDLE;
        }
    }
    if (next != STATE_NONE) ActorSetState(object, ai, next);
    CreatureDodgeCheck(object, ai);
    CreatureMediumChange(object, ai, &pursuit);
}

void BaitUpdate(ActorRecord* object, ActorAI* ai)
{
    CreatureChase(object, ai);
}

// ---- Dodging ----------------------------------------------------------------------------------------
int32_t CreatureDodgeChance(const ActorAI* ai)
{
    const float a = Share(ai);
    return static_cast<int32_t>(100.0f + 600.0f * a * a);
}

void CreatureDodgeCheck(ActorRecord* object, ActorAI* ai)
{
    if (!CreatureCanDo(object, MASK_DODGE, CreatureMedium(ai))) return;
    if (RandomInt() % 10000 >= CreatureDodgeChance(ai)) return;
    const int32_t side = ActorInLineOfFire(object, ai, ai->Target, DODGE_CONE);
    if (side == -1) ActorSetState(object, ai, 8);
    else if (side == 1) ActorSetState(object, ai, 9);
}

void DodgeUpdate(ActorRecord* object, ActorAI* ai)
{
    object->flags |= ACTOR_ROOT_MOTION;
    if (HeldDodgeKey(ai->AnimKey)) {
        if (ActorInLineOfFire(object, ai, ai->Target, DODGE_CONE) != 0) ai->TimeInState = 0.0f;
        else if (ai->TimeInState > DODGE_HOLD_TICKS) ActorSetState(object, ai, CS_IDLE);
        return;
    }
    if (PassDone(ai)) ActorSetState(object, ai, CS_IDLE);
}

// ---- Path points and noises -----------------------------------------------------------------------
namespace {

// A key of the mask's bits in the medium over the key bases, only when the model has it; 0 none.
int32_t PathMaskKey(ActorRecord* object, uint32_t mask, int32_t medium, int32_t base)
{
    int32_t keys[5];
    int32_t n = 0;
    for (int32_t v = 0; v < 5; ++v) {
        const uint32_t bit = 1u << (5 * medium + v);
        const int32_t key = base + 10 * medium + v;
        if ((mask & bit) && AnimFindByKey(object, key, -1) >= 0) keys[n++] = key;
    }
    return n == 0 ? 0 : keys[RandomInt() % n];
}

} // namespace

int32_t PathPointAnim(ActorRecord* object, ActorAI* ai)
{
    const LevelPathPoint* point = PathFollowPoint(&ai->Path);
    if (!point) return 0;
    const int32_t medium = CreatureMedium(ai);
    // The point's word 6: the idle mask in its low half, the path mask in its high half.
    const uint32_t masks = static_cast<uint32_t>(point->word6);
    const int32_t idle = PathMaskKey(object, masks & 0xFFFFu, medium, 1);
    const int32_t path = PathMaskKey(object, masks >> 16, medium, 100);
    if (idle && path) return RandomInt() % 1000 > 500 ? idle : path;
    return idle ? idle : path;
}

void PathPointUpdate(ActorRecord* object, ActorAI* ai)
{
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 0, 1);
    ActorTurnToward(object, ai, CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
    if (PassDone(ai) || ai->Alerted) {
        PathFollowAdvance(&ai->Path);
        ActorSetState(object, ai, CS_IDLE);
    }
}

void InvestigateUpdate(ActorRecord* object, ActorAI* ai)
{
    const float* p = g_InvestigatePoint;
    ActorTurnToward(object, ai, CreatureTurnRate(object, ai), ActorYawToPoint(object, p[0], p[1], p[2]));
    if (ai->LoopCount > 4) CreatureChase(object, ai);
}

// ---- Picking up and throwing ----------------------------------------------------------------------
void PickUpEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (ActorRecord* held = c ? AsActor(c->Held) : nullptr) ActorSetState(held, &held->ai, HELD_CARRIED);
}

void PickUpUpdate(ActorRecord* object, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    const int32_t key = ai->AnimKey;
    if (key == KEY_PICK_UP || key == KEY_PICK_UP + 10 || key == KEY_PICK_UP + 20) {
        Pursuit pursuit;
        PursuitUpdate(object, ai, &pursuit, 0, 1);
        ActorTurnToward(object, ai, 1.5f * CreatureTurnRate(object, ai), pursuit.Aim.YawDelta);
        const AnimPlayer& player = object->player;
        // A pass counted at the blend point before the time reached the throw point still throws:
        // the creature lets go before it leaves the state, not drops what it carries.
        if (c && c->Held && player.keyCount > 0 &&
            (player.time >= PICK_UP_THROW_AT * static_cast<float>(player.keyCount) || PassDone(ai))) {
            if (ActorRecord* held = AsActor(c->Held)) ActorSetState(held, &held->ai, HELD_THROWN);
            c->Held = nullptr;
        }
    }
    if (PassDone(ai)) ActorSetState(object, ai, CS_IDLE);
}

// ---- Vanishing, shape, media ------------------------------------------------------------------------
void VanishUpdate(ActorRecord* object, ActorAI* ai)
{
    if (PassDone(ai)) ActorSetState(object, ai, 24);
}

void ReappearEnter(ActorRecord* object, ActorAI* ai)
{
    const float override = AttrFloat(object->header.attributes, CR_RANGE_OVERRIDE);
    // A range the attributes give as not a number is no range (the default holds), and none reaches
    // past the world's limit: a jump of 1e30 leaves no finite position to move through.
    const float range = override > 0.0f ? std::min(override, WORLD_LIMIT) : REAPPEAR_RANGE;
    const float r = RandomFloat(range);
    const float angle = RandomFloatRange(-MATH_PI, MATH_PI);
    const float* s = ai->SearchPoint;
    const MovementClass* movement = ai->CurrentRow ? ai->CurrentRow->Movement : nullptr;
    if (movement)
        MoveWithCollision(&object->header, s[0] + r * std::cos(angle), s[1], s[2] + r * std::sin(angle), movement,
                          nullptr);
    for (int32_t i = 0; i < 3; ++i) ai->MoveBase[i] = object->header.position[i];
}

void ShapeEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    CreatureArea* c = CreatureAreaOf(ai);
    if (!c) return;
    c->ShapeTime = RandomFloatRange(150.0f, 300.0f);
    c->ShapeCooldown = RandomFloatRange(150.0f, 300.0f);
}

void ShapeUpdate(ActorRecord* object, ActorAI* ai)
{
    if (ai->LoopCount > 3) ActorSetState(object, ai, CS_IDLE);
}

namespace {

void BecomeMedium(ActorRecord* object, ActorAI* ai, int32_t medium)
{
    if (CreatureArea* c = CreatureAreaOf(ai)) c->Medium = static_cast<int8_t>(medium);
    if (PassDone(ai)) ActorSetState(object, ai, CS_RUN);
}

} // namespace

void BecomeFlyer(ActorRecord* object, ActorAI* ai)
{
    BecomeMedium(object, ai, MEDIUM_AIR);
}

void BecomeSwimmer(ActorRecord* object, ActorAI* ai)
{
    BecomeMedium(object, ai, MEDIUM_WATER);
}

void BecomeWalker(ActorRecord* object, ActorAI* ai)
{
    BecomeMedium(object, ai, MEDIUM_GROUND);
}

// ---- Timed reactions ----------------------------------------------------------------------------------
void TauntEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    RaiseAggression(ai, 25);
}

void TauntUpdate(ActorRecord* object, ActorAI* ai)
{
    if (PassDone(ai)) ActorSetState(object, ai, CS_GET_UP);
}

void StunEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    RaiseAggression(ai, 10);
    ai->StateTimer = 240.0f - 120.0f * Share(ai);
}

void StunUpdate(ActorRecord* object, ActorAI* ai)
{
    if (TimerRunOut(ai, STUN_CAP)) ActorSetState(object, ai, CS_GET_UP);
}

void KnockBackEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    RaiseAggression(ai, 10);
    ai->StateTimer += 105.0f - 45.0f * Share(ai);
}

void KnockBackUpdate(ActorRecord* object, ActorAI* ai)
{
    if (TimerRunOut(ai, KNOCK_BACK_CAP)) ActorSetState(object, ai, CS_IDLE);
}

void BurnEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    RaiseAggression(ai, 10);
    ai->StateTimer = 0.0f;
    if (CreatureArea* c = CreatureAreaOf(ai)) c->BurnFraction = 0.0f;
}

void BurnUpdate(ActorRecord* object, ActorAI* ai)
{
    ai->StateTimer = std::min(ai->StateTimer, BURN_TIME_CAP);
    // The share of a point a short frame cannot deal is kept for the next, so the creature loses
    // 2 points a second whatever the frame length.
    CreatureArea* c = CreatureAreaOf(ai);
    float due = g_FrameTicks * BURN_PER_TICK + (c ? c->BurnFraction : 0.0f);
    const int32_t amount = static_cast<int32_t>(due);
    if (c) c->BurnFraction = due - static_cast<float>(amount);
    const float* p = object->header.position;
    if (ai->TakeDamage) {
        DamageRecord record;
        DamageRecordFill(&record, nullptr, amount, BURN_PUSH, HIT_ORDINARY, nullptr);
        ai->TakeDamage(object, ai, &record);
    }
    SoundPlayAt(SOUND_BURNING, p[0], p[1], p[2], nullptr, ObjectSoundOwner(&object->header));
    if (ai->State != CS_BURNING) return;   // the burn killed it
    ai->StateTimer -= g_FrameTicks;
    if (ai->StateTimer <= 0.0f) {
        ai->StateTimer = 0.0f;
        ActorSetState(object, ai, CS_IDLE);
    }
}

void FreezeEnter(ActorRecord* /*object*/, ActorAI* ai)
{
    RaiseAggression(ai, 20);
    ai->StateTimer = 75.0f - 15.0f * Share(ai);
}

void FreezeUpdate(ActorRecord* object, ActorAI* ai)
{
    if (!TimerRunOut(ai, FREEZE_CAP)) return;
    const bool counted = ai->Health > 0;
    ai->Health = 0;
    if (counted) CountCreatureKill();
    ActorSetState(object, ai, CreatureVariant(object, CS_DYING_PART_FIRST) != -1 ? CS_DYING_PART_FIRST : CS_DYING);
}

void ExitWhenAnimDone(ActorRecord* object, ActorAI* ai)
{
    if (PassDone(ai)) ActorSetState(object, ai, CS_IDLE);
}

void ChaseWhenAnimDone(ActorRecord* object, ActorAI* ai)
{
    if (PassDone(ai)) CreatureChase(object, ai);
}

void KnockDownUpdate(ActorRecord* object, ActorAI* ai)
{
    if (PassDone(ai)) ActorSetState(object, ai, Alive(ai) ? CS_GET_UP : CS_FADING);
}
