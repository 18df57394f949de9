// platforms.cpp -- moving platforms (class 2): lifts, sliding floors and crumbling ledges that
// travel between a start and an end with a cosine ease, wait, bob, turn, and fall, shake or
// sink when stepped on.
#include <algorithm>
#include <cmath>

#include "actors/worldobjects.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "multiplayer/multiplayer.h"

namespace {

// Byte offsets into the type attributes, read with AttrFloat, AttrByte, AttrShort or AttrWord.
constexpr int32_t P_DRAW_FLAGS = 20;
constexpr int32_t P_SOLID_KIND = 24;   // non-zero: travels by heading and distance
constexpr int32_t P_FLAGS = 56;
constexpr int32_t P_BOB_MODE = 60;
constexpr int32_t P_LINEAR = 61;
constexpr int32_t P_TURN_MODE = 62;
constexpr int32_t P_RISE = 64;
constexpr int32_t P_DISTANCE = 68;
constexpr int32_t P_HEADING = 72;
constexpr int32_t P_TRAVEL_TIME = 76;
constexpr int32_t P_TURN = 80;
constexpr int32_t P_PHASE = 84;
constexpr int32_t P_BOB_AMPLITUDE = 88;
constexpr int32_t P_BOB_SPEED = 92;
constexpr int32_t P_WAIT_START = 96;
constexpr int32_t P_WAIT_END = 100;
constexpr int32_t P_FALL_DELAY = 104;
constexpr int32_t P_FALL_DEPTH = 108;
constexpr int32_t P_FALL_TIME = 112;
constexpr uint8_t P_INVISIBLE = 0x4;

// Bits of the attribute flags word at P_FLAGS.
constexpr uint32_t F_NEEDS_GO = 0x10;
constexpr uint32_t F_NEEDS_GO_BACK = 0x20;
constexpr uint32_t F_KEEP_GO = 0x40;
constexpr uint32_t F_KEEP_GO_BACK = 0x80;
constexpr uint32_t F_LEAVE_START_TOUCHED = 0x100;
constexpr uint32_t F_LEAVE_END_TOUCHED = 0x200;
constexpr uint32_t F_HOLD_START_TOUCHED = 0x400;
constexpr uint32_t F_HOLD_END_TOUCHED = 0x800;
constexpr uint32_t F_OUT_ONLY_TOUCHED = 0x4000;
constexpr uint32_t F_BACK_ONLY_TOUCHED = 0x8000;
constexpr uint32_t F_PAUSE_OUT_TOUCHED = 0x10000;
constexpr uint32_t F_PAUSE_BACK_TOUCHED = 0x20000;
constexpr uint32_t F_FALLS = 0x400000;
constexpr uint32_t F_SINKS = 0x800000;
constexpr uint32_t F_SHAKES = 0x1000000;
constexpr uint32_t F_VANISHES = 0x2000000;
constexpr uint32_t F_DELAY_WHILE_TOUCHED = 0x4000000;
constexpr uint32_t F_RISE_TOUCHED = 0x8000000;
constexpr uint32_t F_RISE_UNTOUCHED = 0x10000000;

// Bits of ai->Flags: two touch bits and the two travel requests set by the react functions.
constexpr uint32_t AI_TOUCHED_ANY = 0x10000;
constexpr uint32_t AI_TOUCHED_PLAYER = 0x20000;
constexpr uint32_t AI_GO = 0x8000000;
constexpr uint32_t AI_GO_BACK = 0x10000000;

// Values of PlatformArea::FallState; PlatformAnim maps each value to an animation.
constexpr uint8_t FALL_NONE = 0;
constexpr uint8_t FALL_FALLING = 1;
constexpr uint8_t FALL_RISING = 2;
constexpr uint8_t FALL_SHAKING = 3;
constexpr uint8_t FALL_SUNK = 4;
// A shake jitters each axis by up to SHAKE_REACH either way until FallTimer passes this many
// ticks.
constexpr float SHAKE_TICKS = 45.0f;
constexpr float SHAKE_REACH = 0.512f;
// Turn modes 1 and 2 add one fifteenth of P_TURN per update.
constexpr float TURN_PER_TICK = 0.06666666666666667f;
// Event bits fired on leaving the start and on leaving the end.
constexpr uint32_t OUT_BITS = 0x10000;
constexpr uint32_t BACK_BITS = 0x20000;

PlatformArea* Area(ActorAI* ai)
{
    return AreaOf(ai, ClassAreaTag::Platform, &ClassArea::platform);
}

uint32_t Flags(const ActorRecord* object)
{
    return AttrWord(object->header.attributes, P_FLAGS);
}

float Attr(const ActorRecord* object, int32_t offset)
{
    return AttrFloat(object->header.attributes, offset);
}

// Only a player's touch counts here; the fall delay reads AI_TOUCHED_ANY directly.
bool Touched(const ActorAI* ai)
{
    return (ai->Flags & AI_TOUCHED_PLAYER) != 0;
}

// The travel step of a frame: frame ticks over the travel time; a time of 0 or less is instant.
float TravelStep(const ActorRecord* object)
{
    const float time = Attr(object, P_TRAVEL_TIME);
    // E.g. a travel time of 60 at 1 tick a frame gives 1/60, so the trip takes 60 ticks.
    return time > 0.0f ? g_FrameTicks / time : 1.0f;
}

int32_t PlatformAnim(ActorRecord*, ActorAI* ai)
{
    switch (Area(ai)->FallState) {
    // The travelling states 1 and 3 get their own animation only while no fall is under way.
    case FALL_NONE: return (ai->State == 1 || ai->State == 3) ? 21110 : 21100;
    case FALL_FALLING:
    case FALL_RISING: return 21140;
    case FALL_SHAKING: return 21120;
    // FALL_SUNK and any other value.
    default: return 21130;
    }
}

// At an end: may leave when not waiting for a request and not waiting for a touch; a hold while
// touched, or not being allowed to leave, keeps the wait from running.
void UpdateAtEnd(ActorRecord* object, ActorAI* ai, uint32_t needsRequest, uint32_t request, uint32_t leaveTouched,
                 uint32_t holdTouched, int32_t waitAt, int32_t next)
{
    const uint32_t f = Flags(object);
    // Leaving needs the request bit when needsRequest is set, and a player touch when leaveTouched
    // is set.
    const bool mayGo = (!(f & needsRequest) || (ai->Flags & request)) && (!(f & leaveTouched) || Touched(ai));
    // Resetting TimeInState restarts the wait. E.g. with waitAt 30, F_NEEDS_GO set and AI_GO
    // clear, the platform sits at the start until a request arrives, then waits 30 more ticks.
    if (((f & holdTouched) && Touched(ai)) || !mayGo) ai->TimeInState = 0.0f;
    else if (ai->TimeInState >= Attr(object, waitAt)) ActorSetState(object, ai, next);
}

void PlatformEnterStart(ActorRecord* object, ActorAI* ai)
{
    // The request is used up on arrival unless the keep flag is set, so one request gives one
    // trip.
    if (!(Flags(object) & F_KEEP_GO)) ai->Flags &= ~AI_GO;
}

void PlatformUpdateStart(ActorRecord* object, ActorAI* ai)
{
    UpdateAtEnd(object, ai, F_NEEDS_GO, AI_GO, F_LEAVE_START_TOUCHED, F_HOLD_START_TOUCHED, P_WAIT_START, 1);
}

void PlatformEnterOut(ActorRecord* object, ActorAI* ai)
{
    FireInstanceEvents(object, OUT_BITS, nullptr);
    if (!(Flags(object) & F_KEEP_GO)) ai->Flags &= ~AI_GO;
    // In a session the registered entry is told that the platform set off outward (state 1).
    if (g_NetSessionOpen) WorldObjectSetState(Area(ai)->Entry, 1);
}

void PlatformUpdateOut(ActorRecord* object, ActorAI* ai)
{
    const uint32_t f = Flags(object);
    // Travel halts while a player touches when pause-out is set, and runs only while touched when
    // out-only is set.
    if ((!(f & F_PAUSE_OUT_TOUCHED) || !Touched(ai)) && (!(f & F_OUT_ONLY_TOUCHED) || Touched(ai)))
        ai->StateTimer += TravelStep(object);
    // StateTimer may go past 1 here; PlatformPlace clamps it.
    if (ai->StateTimer >= 1.0f) ActorSetState(object, ai, 2);
}

void PlatformEnterEnd(ActorRecord* object, ActorAI* ai)
{
    if (!(Flags(object) & F_KEEP_GO_BACK)) ai->Flags &= ~AI_GO_BACK;
}

void PlatformUpdateEnd(ActorRecord* object, ActorAI* ai)
{
    UpdateAtEnd(object, ai, F_NEEDS_GO_BACK, AI_GO_BACK, F_LEAVE_END_TOUCHED, F_HOLD_END_TOUCHED, P_WAIT_END, 3);
}

void PlatformEnterBack(ActorRecord* object, ActorAI* ai)
{
    FireInstanceEvents(object, BACK_BITS, nullptr);
    if (!(Flags(object) & F_KEEP_GO_BACK)) ai->Flags &= ~AI_GO_BACK;
    if (g_NetSessionOpen) WorldObjectSetState(Area(ai)->Entry, 3);
}

void PlatformUpdateBack(ActorRecord* object, ActorAI* ai)
{
    const uint32_t f = Flags(object);
    // Mirror of the outward leg: StateTimer falls to 0, and the platform then enters the start
    // state.
    if ((!(f & F_PAUSE_BACK_TOUCHED) || !Touched(ai)) && (!(f & F_BACK_ONLY_TOUCHED) || Touched(ai)))
        ai->StateTimer -= TravelStep(object);
    if (ai->StateTimer <= 0.0f) ActorSetState(object, ai, 0);
}

void SetFallState(ActorAI* ai, PlatformArea* p, uint8_t state)
{
    if (p->FallState != state) ai->AnimState = STATE_NONE;   // the state's animation starts again
    p->FallState = state;
}

// The fall's y offset: down by the depth along the cosine ease of the fall time.
float FallOffset(const ActorRecord* object, const PlatformArea* p)
{
    const float time = Attr(object, P_FALL_TIME);
    const float depth = Attr(object, P_FALL_DEPTH);
    // A fall time of 0 puts the platform at full depth at once; otherwise the offset follows the
    // timer, so rising runs the same curve in reverse.
    return time != 0.0f ? -CosineEase(p->FallTimer / time) * depth : -depth;
}

void PlatformFall(ActorRecord* object, ActorAI* ai)
{
    PlatformArea* p = Area(ai);
    const uint32_t f = Flags(object);
    const float fallTime = Attr(object, P_FALL_TIME);
    switch (p->FallState) {
    case FALL_NONE:
        // Only platforms that fall or sink count a delay.
        if (!(f & (F_FALLS | F_SINKS))) return;
        if (f & F_DELAY_WHILE_TOUCHED) {
            // With delay-while-touched the count needs an unbroken player touch and drops to 0
            // when the touch ends.
            p->FallDelay = Touched(ai) ? p->FallDelay + g_FrameTicks : 0.0f;
        } else if (p->FallDelay > 0.0f || (ai->Flags & AI_TOUCHED_ANY)) {
            // Otherwise any touch starts the count, and a FallDelay above 0 keeps it running after
            // the touch ends.
            p->FallDelay += g_FrameTicks;
        }
        // A fall delay of 0 or less is met on the first tick, touch or not. Shaking comes first
        // when set, then falling, else sinking.
        if (p->FallDelay >= Attr(object, P_FALL_DELAY)) {
            p->FallTimer = 0.0f;
            SetFallState(ai, p, (f & F_SHAKES) ? FALL_SHAKING : (f & F_FALLS) ? FALL_FALLING : FALL_SUNK);
        }
        return;
    case FALL_FALLING:
        p->FallTimer += g_FrameTicks;
        if (p->FallTimer >= fallTime) {
            p->FallTimer = fallTime;
            // A vanishing platform turns inactive at the bottom. Otherwise it rises only when the
            // touch conditions allow, checked again each tick while the timer is held at fallTime.
            if (f & F_VANISHES) {
                object->flags &= ~ACTOR_ACTIVE;
            } else if ((!(f & F_RISE_TOUCHED) || Touched(ai)) && (!(f & F_RISE_UNTOUCHED) || !Touched(ai))) {
                SetFallState(ai, p, FALL_RISING);
            }
        }
        p->Offset[1] = FallOffset(object, p);
        return;
    case FALL_RISING:
        p->FallTimer -= g_FrameTicks;
        // At 0 the delay is cleared too, so the whole cycle can start again.
        if (p->FallTimer <= 0.0f) {
            p->FallTimer = 0.0f;
            p->FallDelay = 0.0f;
            SetFallState(ai, p, FALL_NONE);
        }
        p->Offset[1] = FallOffset(object, p);
        return;
    case FALL_SHAKING:
        // Each axis gets a new random offset on every tick.
        for (float& o : p->Offset) o = RandomFloatRange(-SHAKE_REACH, SHAKE_REACH);
        p->FallTimer += g_FrameTicks;
        if (p->FallTimer > SHAKE_TICKS) {
            p->FallTimer = 0.0f;
            // Offsets are cleared so the fall or sink starts from rest.
            p->Offset[0] = p->Offset[1] = p->Offset[2] = 0.0f;
            SetFallState(ai, p, (f & F_FALLS) ? FALL_FALLING : FALL_SUNK);
        }
        return;
    // FALL_SUNK goes down once and stays there, since no path leads back to FALL_NONE.
    default:
        p->FallTimer += g_FrameTicks;
        if (p->FallTimer >= fallTime) {
            p->FallTimer = fallTime;
            if (f & F_VANISHES) object->flags &= ~ACTOR_ACTIVE;
        }
        p->Offset[1] = FallOffset(object, p);
        return;
    }
}

// Rows for states 0 start, 1 out, 2 end and 3 back; the waiting rows carry ROW_TURN_FIRST, which
// turn mode 1 checks in ai->RowFlags so that it turns only while travelling.
constexpr StateEntry kRows[] = {
    {0, PlatformEnterStart, PlatformUpdateStart, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(PlatformAnim), 1.0f, 0,
     ROW_TURN_FIRST},
    {1, PlatformEnterOut, PlatformUpdateOut, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(PlatformAnim), 1.0f, 0, 0},
    {2, PlatformEnterEnd, PlatformUpdateEnd, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(PlatformAnim), 1.0f, 0,
     ROW_TURN_FIRST},
    {3, PlatformEnterBack, PlatformUpdateBack, WORLD_OBJECT_MOVEMENT, RoutineFieldRoutine(PlatformAnim), 1.0f, 0, 0},
    StateRowsEnd(),
};
const StateTable kTable = StateNode(nullptr, kRows);

void PlatformTick(ActorRecord* object, ActorAI* ai)
{
    if (!PersistentBit(object)) {
        // Parked: neither updated nor solid.
        object->flags &= ~(ACTOR_IN_PLAY | ACTOR_COLLIDES);
        return;
    }
    // Restores the solidity that a Run reaction leaves off.
    object->flags |= ACTOR_COLLIDES;
    // Order matters: the state update moves StateTimer, bob and fall set their values, and
    // PlatformPlace then reads all three.
    RunRowUpdate(object, ai);
    // The bob angle grows by frame ticks times bob speed and is never wrapped.
    Area(ai)->BobAngle += g_FrameTicks * Attr(object, P_BOB_SPEED);
    PlatformFall(object, ai);
    PlatformPlace(object, ai);
}

void PlatformPose(ActorRecord* object, ActorAI* ai)
{
    const PlatformArea* p = Area(ai);
    // Yaw as a quaternion about y, using half angles, combined with groundQuat.
    const float y[4] = {0.0f, std::sin(object->yaw * 0.5f), 0.0f, std::cos(object->yaw * 0.5f)};
    float turned[4];
    QuatMultiply(turned, y, object->groundQuat);
    float m[16];
    QuatToMatrix(turned, m);
    float tilt[16];
    // Tilt about z by Tilt[1], then about x by Tilt[0], laid over the turned ground rotation.
    MatRotationZ(tilt, p->Tilt[1]);
    MatPostRotateX(tilt, p->Tilt[0]);
    MatMultiply(object->matrix, tilt, m);
    FinishObjectMatrix(object);
}

void PlatformInit(ActorRecord* object, ActorAI* ai)
{
    ai->StateChain = &kTable;
    ai->Update = PlatformTick;
    ai->Pose = PlatformPose;
    PlatformArea* p = Area(ai);
    *p = PlatformArea{};
    // Phase sets both the starting point on the path and the bob angle: phase 0.25 starts a
    // quarter of the way along, with a bob angle of 90 times MATH_DEGREE.
    const float phase = Attr(object, P_PHASE);
    ai->StateTimer = phase;
    p->BobAngle = phase * 360.0f * MATH_DEGREE;
    // The invisible draw flag starts the platform inactive.
    if (AttrByte(object->header.attributes, P_DRAW_FLAGS) & P_INVISIBLE) object->flags &= ~ACTOR_ACTIVE;
}

void PlatformPostLoad(ActorRecord* object, ActorAI* ai)
{
    PlatformArea* p = Area(ai);
    // The fall state is cleared and the platform is put back in its start state.
    p->FallState = FALL_NONE;
    ActorSetState(object, ai, 0);
    if (!PersistentBit(object)) object->flags &= ~ACTOR_IN_PLAY;
    // Only platforms that travel, having a rise or a distance, get a world-object entry, and only
    // in a session; PlatformEnterOut and PlatformEnterBack report their states through it.
    if (g_NetSessionOpen && (Attr(object, P_RISE) != 0.0f || Attr(object, P_DISTANCE) != 0.0f))
        p->Entry = WorldObjectRegister(&object->header, ai, CLASS_PLATFORM);
}

} // namespace

// The init hook installs the state table, tick and pose, and the post-load hook resets the state
// and registers the platform.
const ObjectClassOps g_PlatformClass = {PlatformInit, PlatformPostLoad};

void PlatformPlace(ActorRecord* object, ActorAI* ai)
{
    const PlatformArea* p = Area(ai);
    const TypeAttributes* a = object->header.attributes;
    float t = std::clamp(ai->StateTimer, 0.0f, 1.0f);
    // A cosine ease is applied unless the linear byte is set.
    if (AttrByte(a, P_LINEAR) == 0) t = CosineEase(t);
    const float* start = ai->SpawnPosition;
    float end[3] = {start[0], start[1], start[2]};
    const bool solid = AttrShort(a, P_SOLID_KIND) != 0;
    // Heading travel sets the end at sin and cos of the heading times the distance, e.g. heading 0
    // and distance 10 moves 10 along +z; otherwise x and z stay at the spawn point.
    if (solid) {
        const float heading = Attr(object, P_HEADING);
        const float distance = Attr(object, P_DISTANCE);
        end[0] = start[0] + std::sin(heading) * distance;
        end[2] = start[2] + std::cos(heading) * distance;
    }
    // The rise follows the same eased t, so y reaches start plus rise at the end.
    float at[3] = {start[0] + (end[0] - start[0]) * t, start[1] + t * Attr(object, P_RISE),
                   start[2] + (end[2] - start[2]) * t};
    const float amplitude = Attr(object, P_BOB_AMPLITUDE);
    const float b = p->BobAngle;
    switch (AttrByte(a, P_BOB_MODE)) {
    case 0: at[1] += std::sin(b) * amplitude; break;
    // Averages four sines at slightly different rates, giving an uneven bob that never exceeds the
    // amplitude either way.
    case 1: at[1] += 0.25f * amplitude * (std::sin(b) + std::sin(1.1f * b) + std::sin(1.2f * b) + std::sin(1.3f * b)); break;
    default: break;
    }
    // Adds the fall and shake offsets from PlatformFall.
    for (int32_t i = 0; i < 3; ++i) at[i] += p->Offset[i];
    const float turn = Attr(object, P_TURN);
    switch (AttrByte(a, P_TURN_MODE)) {
    // Yaw follows the eased travel from the spawn yaw and reaches SpawnYaw + turn at the end.
    case 0: object->yaw = ai->SpawnYaw + t * turn; break;
    // The per-tick turns do not follow the frame length.
    case 1:
        if (!(ai->RowFlags & ROW_TURN_FIRST)) object->yaw += turn * TURN_PER_TICK;
        break;
    case 2: object->yaw += turn * TURN_PER_TICK; break;
    default: break;
    }
    // A platform that doesn't travel by heading shifts its region group's floor by the coming y
    // change, measured from the floor under its current position.
    if (!solid && object->header.region) {
        const float floor = RegionFloorHeight(object->header.region, object->header.position[0], object->header.position[2]);
        RegionGroupSetFloor(object->header.region, floor + (at[1] - object->header.position[1]));
    }
    // The result goes to MoveBase; position itself is not changed here.
    for (int32_t i = 0; i < 3; ++i) ai->MoveBase[i] = at[i];
}

void PlatformReactGo(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    // Shows the platform, sets the request and starts outward at once, skipping any wait at the
    // start.
    ObjectShow(target);
    ai->Flags |= AI_GO;
    ActorSetState(target, ai, 1);
}

void PlatformReactGoBack(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    // Shows the platform, sets the request and starts back at once, skipping any wait at the end.
    ObjectShow(target);
    ai->Flags |= AI_GO_BACK;
    ActorSetState(target, ai, 3);
}

// A parked platform is not ticked, so it stops being solid here rather than in its tick.
void PlatformReactPark(ActorRecord* target, ActorAI*, LevelEvent*)
{
    SetPersistentBit(target, 0);
    target->flags &= ~(ACTOR_IN_PLAY | ACTOR_COLLIDES);
}

void PlatformReactRun(ActorRecord* target, ActorAI*, LevelEvent*)
{
    // Solidity returns on the next tick, which sets ACTOR_COLLIDES.
    SetPersistentBit(target, 1);
    target->flags |= ACTOR_IN_PLAY;
}

void PlatformReactShow(ActorRecord* target, ActorAI*, LevelEvent*) { ObjectShow(target); }

void PlatformReactRequestGo(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    // Unlike a Go reaction, this only sets the request; the platform leaves when its start wait
    // allows.
    ai->Flags |= AI_GO;
    ObjectShow(target);
}

void PlatformReactRequestBack(ActorRecord* target, ActorAI* ai, LevelEvent*)
{
    // Only sets the request; the platform leaves when its end wait allows.
    ai->Flags |= AI_GO_BACK;
    ObjectShow(target);
}

// Clears only ACTOR_ACTIVE; the persistent bit and the state are left untouched.
void PlatformReactHide(ActorRecord* target, ActorAI*, LevelEvent*) { target->flags &= ~ACTOR_ACTIVE; }
