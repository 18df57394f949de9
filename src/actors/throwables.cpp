// throwables.cpp -- object class 5: loose objects that lie idle, are carried in a creature's
// hands while it plays its pick-up-and-throw animation, fly when let go, and hurt the first actor
// they hit in flight.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/creatures.h"
#include "actors/throwables.h"
#include "actors/worldobjects.h"
#include "base/framestate.h"
#include "base/math.h"
#include "world/world.h"

namespace {

// The one g_MovementClasses row all three states use. ObjectResponse writes into this shared row,
// so each throwable's row update sets the response on every tick. ThrowEnter uses THROWN_GRAVITY
// for the aimed rise.
constexpr int32_t THROWN_MOVEMENT_ROW = 17;       // gravity -1235.4816
constexpr float THROWN_GRAVITY = 1235.4816f;
constexpr float GRIP_START = 0.3f;                // share of the pick-up animation before the grip
constexpr float CARRY_BLEND_RATE = 0.25f;         // per tick
constexpr float CARRY_SPIN_STEP = 0.08726647f;    // 5 degrees a tick
constexpr float SPIN_PER_SPEED = 0.09765625f * 0.017453292f * 0.125f;
// Aimed throw: speed is a random factor c in 1.5..2.5 times the eye distance to the target, and
// rise is 1235.4816 / (3.8 c). For example, c = 2 gives a rise of about 162.6.
constexpr float AIMED_FACTOR_LOW = 1.5f;
constexpr float AIMED_FACTOR_HIGH = 2.5f;
constexpr float AIMED_RISE_DIVISOR = 3.8f;
constexpr float BLIND_SPEED = 512.0f;
constexpr float BLIND_RISE = 358.4f;
constexpr float RELEASE_SPEED = 51.2f;            // let go without a throw
constexpr float RELEASE_RISE = 204.8f;
constexpr float RISE_JITTER = 2.56f;
// Responses written into the shared row: HIT while idle or flying free, PASS while carried or
// still near the holder.
constexpr uint8_t RESPONSE_OBJECTS_HIT = 2;
constexpr uint8_t RESPONSE_OBJECTS_PASS = 0;

constexpr StateEntry kRows[] = {
    {THROWABLE_IDLE, nullptr, ThrowableIdleUpdate, &g_MovementClasses[THROWN_MOVEMENT_ROW],
     RoutineFieldKey(THROWABLE_KEY_IDLE), 1.0f, 0, 0},
    {THROWABLE_CARRIED, CarryEnter, CarryUpdate, &g_MovementClasses[THROWN_MOVEMENT_ROW],
     RoutineFieldKey(THROWABLE_KEY_CARRIED), 1.0f, 0, 0},
    {THROWABLE_THROWN, ThrowEnter, ThrownUpdate, &g_MovementClasses[THROWN_MOVEMENT_ROW],
     RoutineFieldKey(THROWABLE_KEY_THROWN), 1.0f, 0, 0},
    StateRowsEnd(),
};

// Returns null unless the class area is tagged Throwable, so callers check the result.
ThrowableArea* Area(ActorAI* ai)
{
    return ai->classArea.tag == ClassAreaTag::Throwable ? &ai->classArea.throwable : nullptr;
}

// Switches the object response of the shared thrown movement class.
void ObjectResponse(uint8_t response)
{
    MovementClassRow(THROWN_MOVEMENT_ROW)->objectResponse = response;
}

ActorRecord* HolderActor(ActorAI* ai)
{
    const ThrowableArea* t = Area(ai);
    return t ? AsActor(t->Holder) : nullptr;
}

// A holder counts as throwing only while it is in creature state CS_PICK_UP.
bool Throwing(const ActorRecord* holder)
{
    return holder && holder->ai.State == CS_PICK_UP;
}

// Drops the link on both sides.
void Unlink(ActorRecord* object, ActorAI* ai)
{
    ThrowableArea* t = Area(ai);
    if (!t) return;
    if (ActorRecord* holder = AsActor(t->Holder)) {
        const CreatureArea* c = CreatureAreaOf(&holder->ai);
        // The holder's held pointer is cleared only if it still points at this object.
        if (c && c->Held == &object->header) CreatureSetHeld(holder, &holder->ai, nullptr);
    }
    t->Holder = nullptr;
}

} // namespace

const StateTable g_ThrowableTable = StateNode(nullptr, kRows);

// ---- Class routines -------------------------------------------------------------------------
void ThrowableInit(ActorRecord* /*object*/, ActorAI* ai)
{
    ai->StateChain = &g_ThrowableTable;
    ai->Update = RunRowUpdate;
    ai->AfterMove = ThrowableAfterMove;
    ai->Pose = ThrowablePose;
    // The tag is set first, so Area finds the throwable part from here on.
    ai->classArea.tag = ClassAreaTag::Throwable;
    ai->classArea.throwable = ThrowableArea{};
}

void ThrowablePostLoad(ActorRecord* object, ActorAI* ai)
{
    if (ThrowableArea* t = Area(ai)) {
        // Only the spin is reset after load, and the object goes back to idle.
        t->Spin = 0.0f;
        t->SpinYaw = 0.0f;
    }
    ActorSetState(object, ai, THROWABLE_IDLE);
}

const ObjectClassOps g_ThrowableClass = {ThrowableInit, ThrowablePostLoad};

// ---- Holder -----------------------------------------------------------------------------------
void HolderHandPoint(ActorRecord* object, ActorAI* ai, float out[3])
{
    ActorRecord* holder = HolderActor(ai);
    if (!holder) {
        // Without a holder, the grip is the object's own position.
        std::memcpy(out, object->header.position, 3 * sizeof(float));
        return;
    }
    // The holder's position stays as the fallback whenever its pose can't be read.
    std::memcpy(out, holder->header.position, 3 * sizeof(float));
    uint32_t mask = 0;
    // The pose is read only at bones the holder's model has.
    if (!holder->pose || !(holder->flags & ACTOR_POSED) || !ActorBonePartMask(holder, HOLDER_HAND_BONE_A, &mask) ||
        !ActorBonePartMask(holder, HOLDER_HAND_BONE_B, &mask))
        return;
    const float* a = holder->pose + HOLDER_HAND_BONE_A * MATRIX_FLOATS;
    const float* b = holder->pose + HOLDER_HAND_BONE_B * MATRIX_FLOATS;
    const float rise = ObjectHeight(&object->header);
    // Elements 12..14 are each bone's translation. For example, hands at y 100 and 110 with an
    // object height of 20 give a grip y of 125.
    out[0] = (a[12] + b[12]) * 0.5f;
    out[1] = (a[13] + b[13]) * 0.5f + rise;
    out[2] = (a[14] + b[14]) * 0.5f;
}

void ThrowableLoseHolder(ActorRecord* object, ObjectHeader* holder)
{
    ThrowableArea* t = Area(&object->ai);
    // The link is dropped only when the named holder is the current one.
    if (!t || !holder || t->Holder != holder) return;
    Unlink(object, &object->ai);
}

void HolderLetGo(ActorRecord* holder)
{
    CreatureArea* c = CreatureAreaOf(&holder->ai);
    ActorRecord* held = c ? AsActor(c->Held) : nullptr;
    if (!held || !Area(&held->ai)) return;
    ThrowableLoseHolder(held, &holder->header);
    // A held throwable that names another holder is not this one's to keep.
    if (c->Held == &held->header) c->Held = nullptr;
}

// ---- Rows -------------------------------------------------------------------------------------
void ThrowableIdleUpdate(ActorRecord* /*object*/, ActorAI* /*ai*/)
{
    // An idle object sets the shared response to HIT on every tick.
    ObjectResponse(RESPONSE_OBJECTS_HIT);
}

void CarryEnter(ActorRecord* object, ActorAI* ai)
{
    // StateTimer holds the blend toward the grip, 0..1. The horizontal velocity stops, and the
    // vertical is kept.
    ai->StateTimer = 0.0f;
    object->velocity[0] = 0.0f;
    object->velocity[2] = 0.0f;
}

void CarryUpdate(ActorRecord* object, ActorAI* ai)
{
    ObjectResponse(RESPONSE_OBJECTS_PASS);
    ThrowableArea* t = Area(ai);
    ActorRecord* holder = HolderActor(ai);
    // The object follows the grip only while the holder plays its pick-up key, and only past 30%
    // of it. On a 40-key animation that starts at time 12.
    if (t && holder && holder->ai.AnimKey == HOLDER_PICK_UP_KEY) {
        const float length = static_cast<float>(holder->player.keyCount);
        const float time = holder->player.time;
        if (time >= GRIP_START * length) {
            t->SpinYaw = holder->yaw - object->yaw;
            // The blend rises by 0.25 per frame tick and is capped at 1, so it completes after 4
            // ticks.
            ai->StateTimer = std::min(ai->StateTimer + g_FrameTicks * CARRY_BLEND_RATE, 1.0f);
            float grip[3];
            HolderHandPoint(object, ai, grip);
            for (int32_t i = 0; i < 3; ++i)
                ai->MoveBase[i] = object->header.position[i] + ai->StateTimer * (grip[i] - object->header.position[i]);
            // The object tips forward 5° a tick during the first half of the animation and back
            // during the second.
            t->Spin += time < 0.5f * length ? CARRY_SPIN_STEP : -CARRY_SPIN_STEP;
        }
    }
    // Once the holder has left CS_PICK_UP, or no holder remains, the object goes to the thrown
    // state.
    if (!Throwing(holder)) ActorSetState(object, ai, THROWABLE_THROWN);
}

void ThrowEnter(ActorRecord* object, ActorAI* ai)
{
    ActorRecord* holder = HolderActor(ai);
    float speed = RELEASE_SPEED;
    float rise = RELEASE_RISE;
    if (Throwing(holder)) {
        if (ObjectHeader* target = holder->ai.Target) {
            const float c = RandomFloatRange(AIMED_FACTOR_LOW, AIMED_FACTOR_HIGH);
            const float* p = target->position;
            speed = c * std::sqrt(ActorEyeDistanceSq(object, p[0], p[1], p[2]));
            rise = THROWN_GRAVITY / (AIMED_RISE_DIVISOR * c);
        } else {
            speed = BLIND_SPEED;
            rise = BLIND_RISE;
        }
    }
    // Velocity points opposite the facing: yaw 0 gives a direction of (0, -1) in x and z.
    const float yaw = (holder ? holder->yaw : object->yaw) + MATH_PI;
    object->velocity[0] = speed * std::sin(yaw);
    // A random 0..2.56 is added to the rise.
    object->velocity[1] = rise + RandomFloatRange(0.0f, RISE_JITTER);
    object->velocity[2] = speed * std::cos(yaw);
}

void ThrownUpdate(ActorRecord* object, ActorAI* ai)
{
    ThrowableArea* t = Area(ai);
    // While a holder is linked, the object passes through objects. The link drops once their flat
    // distance exceeds the sum of their radii.
    if (ActorRecord* holder = HolderActor(ai)) {
        ObjectResponse(RESPONSE_OBJECTS_PASS);
        const float reach = ObjectRadius(&object->header) + ObjectRadius(&holder->header);
        const float* h = holder->header.position;
        if (ActorFlatDistanceSq(object, h[0], h[1], h[2]) > reach * reach) Unlink(object, ai);
    } else {
        ObjectResponse(RESPONSE_OBJECTS_HIT);
    }
    const float* v = object->velocity;
    // A velocity of exactly zero means it has come to rest, and it returns to idle.
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) {
        ActorSetState(object, ai, THROWABLE_IDLE);
        return;
    }
    // Spin grows with the speed, so a faster throw tumbles faster.
    if (t) t->Spin += std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * SPIN_PER_SPEED;
}

void ThrowableAfterMove(ActorRecord* object, ActorAI* ai, const CollisionResult* contact)
{
    // Only a thrown object hurts, and only on contact with an actor. It then drops to idle, so one
    // throw hurts at most one actor.
    if (ai->State != THROWABLE_THROWN || !contact) return;
    ActorRecord* victim = AsActor(contact->object);
    if (!victim) return;
    DamageRecord hit;
    // The throwable's own header is the damage source.
    DamageRecordFill(&hit, &object->header, THROWABLE_HIT_DAMAGE, THROWABLE_HIT_PUSH, HIT_ORDINARY, nullptr);
    ActorDeliverDamage(victim, &victim->ai, &hit);
    ActorSetState(object, ai, THROWABLE_IDLE);
}

void ThrowablePose(ActorRecord* object, ActorAI* ai)
{
    const ThrowableArea* t = Area(ai);
    const float spin = t ? t->Spin : 0.0f;
    const float spinYaw = t ? t->SpinYaw : 0.0f;
    const float half = ObjectHeight(&object->header) * 0.5f;
    // The tumble about the object's centre: down by half its height, turned, up again.
    float m[16];
    float r[16];
    float step[16];
    // The tip about X is framed by -SpinYaw and +SpinYaw, so its axis turns with the holder's yaw
    // offset from the object.
    MatTranslation(m, 0.0f, -half, 0.0f);
    MatRotationY(r, -spinYaw);
    MatMultiply(step, m, r);
    MatRotationX(r, spin);
    MatMultiply(m, step, r);
    MatRotationY(r, spinYaw);
    MatMultiply(step, m, r);
    MatTranslation(r, 0.0f, half, 0.0f);
    MatMultiply(m, step, r);
    // Half-angle quaternion of the object's yaw about Y, applied together with the ground
    // quaternion.
    const float y[4] = {0.0f, std::sin(object->yaw * 0.5f), 0.0f, std::cos(object->yaw * 0.5f)};
    float q[4];
    QuatMultiply(q, y, object->groundQuat);
    float orientation[16];
    QuatToMatrix(q, orientation);
    MatMultiply(object->matrix, m, orientation);
    MatScaleRows(object->matrix, object->scale[0], object->scale[1], object->scale[2]);
    // The position is limited to WORLD_LIMIT before it becomes the matrix translation.
    VecLimitLength(object->header.position, WORLD_LIMIT);
    object->matrix[12] += object->header.position[0];
    object->matrix[13] += object->header.position[1];
    object->matrix[14] += object->header.position[2];
    MatSwapRows12(object->matrix);
}
