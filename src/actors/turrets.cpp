// turrets.cpp -- turrets (class 4): guns that fold out when woken, turn and pitch toward their
// target, may slide along a rail, fire while the target is in their window, and break into a
// wreck.
#include <algorithm>
#include <cmath>

#include "actors/worldobjects.h"
#include "base/framestate.h"
#include "base/math.h"

namespace {

// Byte offsets into the type's attribute block, read with AttrWord, AttrFloat or AttrByte. The two
// rail-mode entries at 128 and 129 are single bytes, so they sit in one word.
constexpr int32_t T_FLAGS = 20;
constexpr int32_t T_ANIM = 28;
constexpr int32_t T_DROP_MASK = 32;
constexpr int32_t T_PITCH_BONE = 76;
constexpr int32_t T_YAW_BONE = 80;
constexpr int32_t T_TURN_RATE = 84;
constexpr int32_t T_YAW_FIELD = 88;
constexpr int32_t T_TRACK_RANGE = 92;
constexpr int32_t T_TRACK_FIELD = 96;
constexpr int32_t T_FIRE_RANGE = 100;
constexpr int32_t T_FIRE_FIELD = 104;
constexpr int32_t T_RAIL_RISE = 108;
constexpr int32_t T_RAIL_LENGTH = 112;
constexpr int32_t T_RAIL_DIRECTION = 116;
constexpr int32_t T_RAIL_SPEED = 120;
constexpr int32_t T_RAIL_START = 124;
constexpr int32_t T_RAIL_MODE_TRACKING = 128;
constexpr int32_t T_RAIL_MODE_IDLE = 129;
constexpr uint32_t T_STARTS_FOLDED = 0x800;
constexpr uint32_t T_STARTS_INACTIVE = 0x1000;
constexpr int32_t DEFAULT_ANIM = 12100;
constexpr float RAIL_ACCELERATION = 0.25f;   // change of the rail speed per tick
constexpr int32_t RAIL_SWEEP = 1;
constexpr int32_t RAIL_FOLLOW = 2;
constexpr uint32_t ITEMS_DROPPED = 0x4;
constexpr uint32_t DEATH_BITS = 0x1;

// The state numbers double as the keys of kRows. Folded and unfolding are 0 and 1, and the live
// states are 62 to 64.
constexpr int32_t STATE_FOLDED = 0;
constexpr int32_t STATE_UNFOLDING = 1;
constexpr int32_t STATE_TRACKING = 62;
constexpr int32_t STATE_FIRING = 63;
constexpr int32_t STATE_DESTROYED = 64;

TurretArea* Area(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Turret, &ClassArea::turret);
}

float Attr(const ActorRecord* object, int32_t offset)
{
    return AttrFloat(object->header.attributes, offset);
}

// A turret type with a zero animation word falls back to 12100, the same key the tracking row
// uses.
int32_t TurretAnim(ActorRecord* object, ActorAI*)
{
    const int32_t key = static_cast<int32_t>(AttrWord(object->header.attributes, T_ANIM));
    return key != 0 ? key : DEFAULT_ANIM;
}

void TurretUnfoldUpdate(ActorRecord* object, ActorAI* ai)
{
    // The unfold row's update moves on to tracking once LoopCount is above zero.
    if (ai->LoopCount > 0) ActorSetState(object, ai, STATE_TRACKING);
}

void TurretTrackUpdate(ActorRecord* object, ActorAI* ai)
{
    // Tracking and firing swap on each call, following TurretAim's window result: 1 moves to
    // firing and 0 moves back to tracking.
    if (TurretAim(object, ai)) ActorSetState(object, ai, STATE_FIRING);
}

void TurretFireUpdate(ActorRecord* object, ActorAI* ai)
{
    if (!TurretAim(object, ai)) ActorSetState(object, ai, STATE_TRACKING);
}

void TurretDestroyedEnter(ActorRecord* object, ActorAI* ai)
{
    // A wreck restored from a save dropped its items when it was destroyed.
    if (WorldRunning())
        ActorDropItems(object, ai, ITEMS_DROPPED, AttrWord(object->header.attributes, T_DROP_MASK),
                       AttrWord(object->header.attributes, T_DROP_MASK + 4));
    // Clearing the damage hook keeps a wreck from being hurt again.
    ai->TakeDamage = nullptr;
    // The persistent bit tells TurretPostLoad to rebuild this actor as a wreck.
    SetPersistentBit(object, 1);
    FireInstanceEvents(object, DEATH_BITS, nullptr);
    object->flags &= ~ACTOR_COLLIDES;
    // A wreck rebuilt while the world is not running starts at the end of its animation and drops
    // nothing.
    if (!WorldRunning()) object->flags |= ACTOR_START_AT_END;
}

// Folded and unfolding take their animation from the type through TurretAim's neighbour
// TurretAnim, while tracking, firing and destroyed use fixed keys.
constexpr StateEntry kRows[] = {
    {STATE_FOLDED, nullptr, nullptr, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(TurretAnim), 0.0f, 0, 0},
    {STATE_UNFOLDING, nullptr, TurretUnfoldUpdate, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(TurretAnim), 1.0f, 0, 0},
    {STATE_TRACKING, nullptr, TurretTrackUpdate, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(12100), 1.0f, 0, 0},
    {STATE_FIRING, nullptr, TurretFireUpdate, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(12110), 1.0f, 0, 0},
    {STATE_DESTROYED, TurretDestroyedEnter, nullptr, WORLD_OBJECT_MOVEMENT, RoutineFieldKey(12120), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kTable = StateNode(nullptr, kRows);

int32_t TurretTakeDamage(ActorRecord* object, ActorAI* ai, DamageRecord* damage)
{
    // The subtraction runs in 64 bits and the result is floored at zero. For example, Health 30
    // with Amount 50 gives -20, which becomes 0 and destroys the turret.
    const int64_t left = static_cast<int64_t>(ai->Health) - damage->Amount;
    ai->Health = left < 0 ? 0 : static_cast<int32_t>(left);
    if (ai->Health == 0) ActorSetState(object, ai, STATE_DESTROYED);
    return 1;
}

void TurretPose(ActorRecord* object, ActorAI* ai)
{
    // With a yaw bone the body stays at SpawnYaw and TurretBoneHook turns only the bone; without
    // one the whole object turns with its yaw.
    const float yaw = Area(ai)->YawBone != -1 ? ai->SpawnYaw : object->yaw;
    // A quaternion (x, y, z, w) for a turn of yaw about the vertical axis.
    const float y[4] = {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
    float turned[4];
    QuatMultiply(turned, y, object->groundQuat);
    QuatToMatrix(turned, object->matrix);
    FinishObjectMatrix(object);
}

void TurretBoneHook(float* boneMatrix, ActorAI* ai, int32_t bone)
{
    const TurretArea* t = Area(ai);
    // Bone numbers come from the attributes, and a bone only turns when its number matches.
    if (bone == t->PitchBone) MatPreRotateX(boneMatrix, t->Pitch);
    // The yaw the tick ended with is the actor's yaw when it is posed.
    if (bone == t->YawBone) MatPreRotateZ(boneMatrix, ai->SpawnYaw - ai->LastYaw);
}

void TurretInit(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kTable;
    ai->Update = RunRowUpdate;
    ai->TakeDamage = TurretTakeDamage;
    ai->Pose = TurretPose;
    ai->NodeHook = TurretBoneHook;
    TurretArea* t = Area(ai);
    *t = TurretArea{};
    t->PitchBone = static_cast<int32_t>(AttrWord(object->header.attributes, T_PITCH_BONE));
    t->YawBone = static_cast<int32_t>(AttrWord(object->header.attributes, T_YAW_BONE));
}

void TurretPostLoad(ActorRecord* object, ActorAI* ai)
{
    TurretArea* t = Area(ai);
    // Pitch and rail speed start at rest after a load. StateTimer holds the rail position as a
    // fraction from 0 to 1, taken from the rail-start attribute.
    t->Pitch = 0.0f;
    t->RailSpeed = 0.0f;
    ai->StateTimer = Attr(object, T_RAIL_START);
    const uint32_t flags = AttrWord(object->header.attributes, T_FLAGS);
    if (PersistentBit(object)) {
        ActorSetState(object, ai, STATE_DESTROYED);
    } else {
        // Starting inactive clears both flags, while starting folded clears only ACTOR_IN_PLAY.
        if (flags & T_STARTS_INACTIVE) object->flags &= ~(ACTOR_IN_PLAY | ACTOR_ACTIVE);
        if (flags & T_STARTS_FOLDED) object->flags &= ~ACTOR_IN_PLAY;
        ActorSetState(object, ai, (flags & T_STARTS_FOLDED) ? STATE_FOLDED : STATE_UNFOLDING);
    }
    // Alerted is the sweep's direction flag, where 0 means moving outward along the rail.
    ai->Alerted = 0;
}

} // namespace

const ObjectClassOps g_TurretClass = {TurretInit, TurretPostLoad};

int32_t TurretAim(ActorRecord* object, ActorAI* ai)
{
    TurretArea* t = Area(ai);
    // m is how far the turret is now turned from its spawn yaw, wrapped.
    float m = object->yaw - ai->SpawnYaw;
    WrapAngle(&m);
    Pursuit pursuit;
    PursuitUpdate(object, ai, &pursuit, 0, 1);
    const TargetVector& aim = pursuit.Aim;
    const float yawField = Attr(object, T_YAW_FIELD);
    bool window = false;
    float pitch = 0.0f;
    // With no target in view, the turret turns back toward its spawn yaw, levels its pitch and
    // uses the idle rail mode.
    float turn = -m;
    int32_t mode = AttrByte(object->header.attributes, T_RAIL_MODE_IDLE);
    ObjectHeader* target = ai->Target;
    if (target && aim.Target == target && aim.FlatDistance <= Attr(object, T_TRACK_RANGE) &&
        std::fabs(aim.YawDelta) <= Attr(object, T_TRACK_FIELD) * 0.5f) {
        // The fire window is tested only inside the tracking window. It uses half of each field on
        // either side.
        window = aim.FlatDistance <= Attr(object, T_FIRE_RANGE) && std::fabs(aim.YawDelta) <= Attr(object, T_FIRE_FIELD) * 0.5f;
        // The pitch is aimed from the turret's mid-height to the target's mid-height.
        const float from = object->header.position[1] + ObjectHeight(&object->header) * 0.5f;
        const float to = target->position[1] + ObjectHeight(target) * 0.5f;
        const float v[3] = {aim.FlatDelta[0], to - from, aim.FlatDelta[2]};
        pitch = VecPitchAngle(v);
        turn = aim.YawDelta;
        // A yaw field under a full turn limits the total offset to half the field either side. For
        // example, a field of π/2 with m 0.5 and YawDelta 0.6 gives 1.1, which is clamped to
        // 0.785, so the turn is 0.285.
        if (yawField < MATH_TWO_PI) turn = std::clamp(m + turn, -yawField * 0.5f, yawField * 0.5f) - m;
        mode = AttrByte(object->header.attributes, T_RAIL_MODE_TRACKING);
    }
    TurretRail(object, ai, mode, target);
    const float rate = Attr(object, T_TURN_RATE);
    ActorTurnToward(object, ai, rate, turn);
    // Yaw and pitch both move at the same turn rate.
    t->Pitch = MoveToward(t->Pitch, pitch, rate);
    return window ? 1 : 0;
}

void TurretRail(ActorRecord* object, ActorAI* ai, int32_t mode, ObjectHeader* target)
{
    TurretArea* t = Area(ai);
    const float rise = Attr(object, T_RAIL_RISE);
    const float length = Attr(object, T_RAIL_LENGTH);
    const float direction = Attr(object, T_RAIL_DIRECTION);
    const float span = std::sqrt(rise * rise + length * length);
    // g turns the rail speed into a fraction of the rail per tick. For example, speed 2 on rise 30
    // and length 40 gives span 50, so g is 0.04.
    const float g = span != 0.0f ? Attr(object, T_RAIL_SPEED) / span : 0.0f;
    const float p = ai->StateTimer;
    float b = p;
    // Any other mode, or follow with no target, leaves the position and rail speed as they are.
    if (mode == RAIL_SWEEP) {
        const bool returning = ai->Alerted != 0;
        // The speed eases toward ±g by 0.25 per call rather than jumping there.
        t->RailSpeed = MoveToward(t->RailSpeed, returning ? -g : g, RAIL_ACCELERATION);
        b = p + t->RailSpeed * g_FrameTicks;
        if (returning) {
            // Going below 0 ends the return trip. The clamp at the end of the method sets the
            // position to 0.
            if (b < 0.0f) {
                t->RailSpeed = 0.0f;
                ai->Alerted = 0;
                ActorLogRailTurn(object, 0);
            } else if (b > 1.0f) {
                b = 1.0f;
            }
        } else if (b > 1.0f) {
            t->RailSpeed = 0.0f;
            ai->Alerted = 1;
            ActorLogRailTurn(object, 1);
            b = 1.0f;
        }
    } else if (mode == RAIL_FOLLOW && target) {
        // The target's place along the rail, from the spawn point; nowhere on a rail of no length.
        const float dx = target->position[0] - ai->SpawnPosition[0];
        const float dz = target->position[2] - ai->SpawnPosition[2];
        // The target's offset is projected on the rail's flat direction and divided by the flat
        // length, not the span.
        const float o = length != 0.0f ? (dx * std::sin(direction) + dz * std::cos(direction)) / length : 0.0f;
        // The step is clamped to ±g, so following is no faster than the rail speed.
        const float step = std::clamp(o - p, -g, g);
        t->RailSpeed = MoveToward(t->RailSpeed, step, RAIL_ACCELERATION);
        b = p + t->RailSpeed * g_FrameTicks;
        if (b > 1.0f) b = 1.0f;
    }
    b = std::clamp(b, 0.0f, 1.0f);
    ai->StateTimer = b;
    // MoveBase is the place the movement row takes the turret to, which is the spawn point plus b
    // times the rail.
    ai->MoveBase[0] = ai->SpawnPosition[0] + b * std::sin(direction) * length;
    ai->MoveBase[1] = ai->SpawnPosition[1] + b * rise;
    ai->MoveBase[2] = ai->SpawnPosition[2] + b * std::cos(direction) * length;
}

void TurretReactWake(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    // A wake only works on an intact, folded turret.
    if (PersistentBit(target) || ai->State != STATE_FOLDED) return;
    ObjectShow(target);
    ActorSetState(target, ai, STATE_UNFOLDING);
}

void TurretReactShow(ActorRecord* target, ActorAI*, LevelEvent*)
{
    // A wreck is never shown by this reaction.
    if (!PersistentBit(target)) ObjectShow(target);
}
