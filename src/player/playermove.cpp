// playermove.cpp -- the player's movement states (observing, standing and walking, jumping and
// falling, hopping, swimming at the surface and under water, wading, sliding, launched, riding,
// playing dead) and the control routines they share: turning and looking, ground movement with
// strokes, swimming, crouching and the view bob.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "audio/audio.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "multiplayer/multiplayer.h"
#include "data/streaming.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/playerstateroutines.h"
#include "player/views.h"
#include "world/world.h"

namespace {

// Runs the player's movement once per frame. Each state has an enter routine and an update
// routine. The update reads the buttons and axes, turns the body through PlayerTurnControl and
// moves moveTarget through GroundMoveWith: speeds are eased, clamped, given stroke impulses and
// turned by the yaw. States change through PlayerSetState, or through Sibling within a still and
// moving pair, so updates recheck p->state after calls that may switch it. The turn and move
// records tune these shared routines per state. The pad's pending turn and look deltas are cleared
// once spent. Riding attaches the player to a creature of MOUNT_TYPE and knocks down the creatures
// it rams.
constexpr float DEG = MATH_PI / 180.0f;

// Buttons as the movement reads them.
constexpr uint32_t B_JUMP = 0x0010;
constexpr uint32_t B_CROUCH = 0x0400;
constexpr uint32_t B_FORWARD = 0x0008;
constexpr uint32_t B_BACKWARD = 0x0004;
constexpr uint32_t B_STRAFE_RIGHT = 0x0001;
constexpr uint32_t B_STRAFE_LEFT = 0x0002;
constexpr uint32_t B_FIRE = 0x2000;
constexpr uint32_t B_WEAPON_UP = 0x8000;
constexpr uint32_t B_WEAPON_DOWN = 0x4000;
constexpr uint32_t B_MAP = 0x0020;

// OR'd into the player's own copy of the movement class once crouch reaches CROUCH_LOW_PROFILE.
constexpr uint32_t MOVE_LOW_PROFILE = 0x80;
// The target that crouch eases toward while crouching. Above CROUCH_RECORDS the crouched turn and
// move records apply, well before CROUCH_LOW_PROFILE sets the low-profile bit.
constexpr float CROUCH_DEPTH = 40.96f;
constexpr float CROUCH_LOW_PROFILE = 30.72f;
constexpr float CROUCH_RECORDS = 5.12f;
// A jump is refused once airTime exceeds this, so it is still allowed for a short time after
// airTime starts counting.
constexpr float JUMP_AIR_TIME = 11.25f;
constexpr float JUMP_SPEED = 389.12f;
constexpr float JUMP_SPEED_7601 = 481.28f;
constexpr int32_t JUMP_SOUND = 15041;
// While the jump button is held and stateTime is below this, the jump's upward speed is set again
// each frame.
constexpr float JUMP_HOLD_TICKS = 3.0f;
// A falling body closer than this to the ground gets the landing animation 2040.
constexpr float FALL_ANIM_HEIGHT = 61.44f;
// Added to impulseCooldown by each stroke. No new stroke is read until the cooldown is back at
// zero.
constexpr float STROKE_COOLDOWN = 7.5f;
constexpr float OUT_OF_LIQUID_TICKS = 2.0f;
// The starting slideRate. Its sign flips with each slide stroke, so the roll swings to alternate
// sides.
constexpr float SLIDE_RATE = 0.0243489f;
constexpr float SLIDE_SPEED = 14.336f;
constexpr float SLIDE_SOUND_TICKS = 11.25f;
constexpr int32_t SLIDE_SOUND_SINGLE = 15031;
constexpr int32_t SLIDE_SOUND_CHOSEN = 10203;
constexpr int32_t LAUNCH_SOUND = 5200;
// Bits of the region info that the launch check and LaunchEnter read, and the items whose
// possession (or the special-objects cheat) cancels a launch.
constexpr uint8_t BYTE83_LAUNCH = 0x10;
constexpr uint8_t BYTE84_LAUNCH_SILENT = 0x10;
constexpr uint32_t GROUP_LAUNCH_GUARDED = 0x800;
constexpr int32_t ITEM_LAUNCH_GUARD_A = 4382;
constexpr int32_t ITEM_LAUNCH_GUARD_B = 4383;
constexpr int32_t MOUNT_TYPE = 310;
// The dash sets forwardSpeed to twice this, 69.12, above RIDING_FORWARD_MOVE's 34.56 limit.
// MoveSpeeds then decays it at half that record's decel, 0.864, instead of accelerating it.
constexpr float MOUNT_DASH_SPEED = 34.56f;
constexpr float MOUNT_SEAT_START = 0.0048f;
constexpr float MOUNT_SEAT = 0.16f;
constexpr float RIDING_EYE = 163.84f;
constexpr int32_t RIDING_WEAPON = 19;
// rideShake gathers speed each frame. Each whole step of this size halves the speeds (unless
// dashing) and shakes the view.
constexpr float RIDE_SHAKE_STEP = 400.0f;
constexpr int32_t RIDE_KNOCK_SOUND = 10125;
constexpr int32_t RIDE_KNOCK_DASH_SOUND = 10126;
constexpr uint32_t CREATURE_KNOCKED_BY_DASH = 0x400000;
constexpr int32_t SHALLOW_SPLASH_SOUND = 939;   // steps in shallow liquid
constexpr int32_t DIVE_SOUND = 2000;
constexpr int32_t GASP_SOUND = 15042;
constexpr int32_t GASP_AFTER_DROWNING = 15043;
constexpr float GASP_BREATH = 52.5f;
// p->speed must exceed this for the splash, surface and under-water stroke sounds to play.
constexpr float MOVING_SPEED = 5.12f;
constexpr int32_t LEVEL_7601 = 7601;

// Turn records: turn scale, turn ease, pitch ease, pitch ease scale, lowest and highest pitch.
struct TurnRecord {
    float turnScale;
    float turnEase;
    float pitchEase;
    float pitchEaseScale;
    float minPitch;
    float maxPitch;
};
constexpr TurnRecord TURN_STANDARD = {0.25f, 0.9f, 0.6f, 0.3f, -1.5708f, 1.5708f};
constexpr TurnRecord TURN_CROUCHED = {0.25f, 0.9f, 0.6f, 0.3f, -0.785398f, 1.5708f};
constexpr TurnRecord TURN_RIDING = {0.0f, 0.0f, 0.5f, 0.25f, -0.0698132f, 1.5708f};
constexpr TurnRecord TURN_UNDER_WATER = {0.4f, 0.5f, 1.0f, 0.25f, -1.5708f, 1.5708f};
constexpr TurnRecord TURN_WADING = {0.2f, 0.25f, 0.5f, 0.125f, -1.5708f, 1.5708f};

// Move records.
struct MoveRecord {
    float accel;
    float maxSpeed;
    float decel;
    float strafeAccel;
    float maxStrafe;
    float strafeDecel;
    float strokeSpeed;
    float strokeDecay;
    int16_t strokeSound;
};
// The record for uncrouched walking and for movement in the air. Unlike the other records it is
// not const.
MoveRecord g_MoveRun = {5.12f, 30.72f, 7.68f, 5.12f, 35.84f, 7.68f, 0.0f, 0.0f, 0};
constexpr MoveRecord CROUCHED_MOVE = {5.12f, 15.36f, 3.84f, 5.12f, 17.92f, 3.84f, 0.0f, 0.0f, 0};
constexpr MoveRecord HOP_MOVE = {10.24f, 30.72f, 7.68f, 10.24f, 35.84f, 0.768f, 0.0f, 0.0f, 0};
constexpr MoveRecord SURFACE_MOVE = {7.68f, 23.04f, 5.76f, 7.68f, 26.88f, 5.76f, 10.24f, 0.768f, 2001};
constexpr MoveRecord UNDER_WATER_MOVE = {2.048f, 15.36f, 1.024f, 20.48f, 1.536f, 20.48f, 153.6f, 102.4f, 2002};
constexpr MoveRecord WADING_MOVE = {1.024f, 7.68f, 0.512f, 10.24f, 0.768f, 10.24f, 76.8f, 51.2f, 0};
constexpr MoveRecord RIDING_FORWARD_MOVE = {4.608f, 34.56f, 1.728f, 2.7648f, 20.736f, 1.0368f, 0.0f, 0.0f, 0};
constexpr MoveRecord RIDING_BACKWARD_MOVE = {2.88f, 21.6f, 1.08f, 1.728f, 12.96f, 0.648f, 0.0f, 0.0f, 0};

bool Network() { return g_NetSessionOpen != 0; }
uint32_t Env(const ActorRecord* body) { return body->ai.Flags; }
bool Moving(const PlayerRecord* p) { return p->input.move != 0.0f || p->input.strafe != 0.0f; }
bool Pressed(const PlayerRecord* p, uint32_t b) { return (p->input.pressed & b) != 0; }
bool Held(const PlayerRecord* p, uint32_t b) { return (p->input.held & b) != 0; }
// True once crouch passes 5.12. The crouched records take over early in the ease toward 40.96.
bool Crouched(const PlayerRecord* p) { return p->crouch > CROUCH_RECORDS; }
bool Protected(const PlayerRecord* p, int32_t item)
{
    // The special-objects cheat counts as holding any item.
    return (g_GameState.settings.activeCheats & CHEAT_ALL_SPECIAL_OBJECTS) != 0 || PlayerItemCount(p, item) > 0;
}

// Switches between the two rows of one family (still and moving) without entering again.
void Sibling(PlayerRecord* p, int32_t id)
{
    // A state already current is left alone. No enter routine runs and stateTime is untouched, so
    // a pair's clocks carry across the switch.
    if (p->state == id) return;
    p->state = static_cast<int16_t>(id);
    p->stateFlags = g_PlayerStates[id].flags;
    // A row whose animKey is 0 keeps the animation already playing.
    if (g_PlayerStates[id].animKey != 0) p->animKey = g_PlayerStates[id].animKey;
}

// Closes the wheel, zeroes its timer and openness, and leaves nothing selected (-1).
void CloseWheel(PlayerRecord* p)
{
    p->wheel.wheelState = 0;
    p->wheel.openTimer = 0.0f;
    p->wheel.openness = 0.0f;
    p->wheel.selected = -1;
}

// The world's sense of the yaw: the body faces along yaw + pi, (sin, cos) in x and z, and a growing
// yaw turns that facing from -z toward -x, which the views show as a turn to the left (a view
// facing -z has +x on its right). So the player's right lies along yaw + pi/2, a turn to the right
// (a right turn key, a stick or a mouse moved right: a positive turn) lowers the yaw, and
// TurnedRight measures a change of yaw in that sense.
float Forward(float yaw, int32_t axis) { return axis == 0 ? std::sin(yaw + MATH_PI) : std::cos(yaw + MATH_PI); }
// At yaw 0, Forward gives (0, -1) and Right gives (1, 0): a body facing -z has +x on its right.
float Right(float yaw, int32_t axis) { return axis == 0 ? std::sin(yaw + MATH_HALF_PI) : std::cos(yaw + MATH_HALF_PI); }
// Positive for a right turn. A yaw going from 0.50 to 0.48 gives +0.02.
float TurnedRight(float before, float after) { return before - after; }

float Surface(const ActorRecord* body) { return ObjectLiquidSurface(&body->header); }

// A jump needs no scope, airTime within JUMP_AIR_TIME, headroom and a type that may jump; a body
// without attributes may always jump. In network games it also needs no daze. Then a jump press
// starts it. Callers check p->state afterwards to see whether it did.
void JumpTest(PlayerRecord* p, ActorRecord* body)
{
    const TypeAttributes* a = body->header.attributes;
    const bool canJump = a == nullptr || (a->params[0] & ATTR_CAN_JUMP) != 0;
    if (p->scope != 0 || p->airTime > JUMP_AIR_TIME || (Env(body) & AI_LOW_HEADROOM) || !canJump) return;
    if (Network() && p->daze > 0.0f) return;
    if (Pressed(p, B_JUMP)) PlayerSetState(p, body, PLAYER_STATE_JUMP);
}

const TurnRecord& GroundTurn(const PlayerRecord* p) { return Crouched(p) ? TURN_CROUCHED : TURN_STANDARD; }
const MoveRecord& GroundMove(const PlayerRecord* p) { return Crouched(p) ? CROUCHED_MOVE : g_MoveRun; }

// Speeds within ±1.024 count as still. For example, a forwardSpeed of 0.5 gives animation 20, and
// -2.0 gives 2215.
void SwimAnimation(PlayerRecord* p)
{
    if (p->forwardSpeed >= 1.024f) p->animKey = 2210;
    else if (p->forwardSpeed <= -1.024f) p->animKey = 2215;
    else p->animKey = 20;
}

void PlayerTurnControl(PlayerRecord* p, ActorRecord* body, const TurnRecord& rec);
void GroundMoveWith(PlayerRecord* p, ActorRecord* body, const MoveRecord& rec, bool swim);

} // namespace

// ---- Control routines ---------------------------------------------------------------------------
namespace {

void PlayerTurnControl(PlayerRecord* p, ActorRecord* body, const TurnRecord& rec)
{
    // A held fire button freezes the turn and the look.
    if (p->fireHold != 0) return;
    // The eases: the yaw's from the horizontal sensitivity, the pitch's from the vertical one (fixed
    // for the controls that do not set it), both slowed by the zoom.
    const PlayerControlRecord* c = p->control;
    // Without a control record both sensitivities are 128, where the sensitivity terms vanish, so
    // yawEase becomes zoom × 0.875 × turnEase.
    const float horizontal = c != nullptr ? c->horizontalSensitivity : 128.0f;
    const float vertical = c != nullptr ? c->verticalSensitivity : 128.0f;
    // A fully zoomed view (viewZoom 1) gives 0.01, so the yaw and the computed pitch ease move at
    // 1% of their rate.
    const float zoom = 1.0f - 0.99f * p->viewZoom;
    // With horizontal 255, the standard record and no zoom: (255/128 − 1) × 0.5 + 0.875 = 1.371,
    // then × 0.9 = 1.234. With horizontal 0 it comes to 0.3375.
    const float yawEase = zoom * ((horizontal / 128.0f - 1.0f) * 0.5f + 0.875f) * rec.turnEase;
    float pitchEase;
    // Without a control, or with both reserved fields 0, the pitch ease is fixed at 0.8.
    // reserved268 equal to 1 gives 0.5. Any other setting uses the vertical sensitivity.
    if (c == nullptr || (c->reserved268 == 0 && c->reserved269 == 0)) pitchEase = 0.8f;
    else if (c->reserved268 == 1) pitchEase = 0.5f;
    else pitchEase = zoom * ((vertical / 128.0f - 1.0f) * 0.4f + 0.6f) * rec.pitchEaseScale * rec.pitchEase;
    // The turn input turns the body, except in a region that forbids turning.
    const RegionInfo* info = body->header.region != nullptr ? RegionInfoOf(&g_WorldState, body->header.region) : nullptr;
    // Turning is blocked only when bit 0x20 is set and bit 0x40 is clear.
    const bool noTurning = info != nullptr && (info->kindByte82 & 0x20) && !(info->kindByte82 & 0x40);
    if (!noTurning && rec.turnScale != 0.0f) {
        float yaw = body->yaw;
        // The target lies turnScale × turn × 80° below the current yaw. A full right turn input on
        // the standard record aims 20° lower, reached at the yawEase rate.
        EaseToward(&yaw, body->yaw - rec.turnScale * p->input.turn * 80.0f * DEG, yawEase);
        body->yaw = yaw;
    }
    // A pending mouse turn is taken at once (slowed through a scope); the pad's turn is spent only
    // while no demo plays and no menu is open.
    PadRecord* pad = p->input.pad;
    const bool consume = g_DemoPlaying == 0 && g_MenuPages.header.count == 0;
    if (pad != nullptr && pad->ext.turnActive != 0) {
        float delta = pad->ext.turnDelta;
        // Through a scope the delta is scaled by 1 − zoomTarget, but never below a tenth. A
        // zoomTarget of 0.95 gives 0.05, raised to 0.1.
        if (p->scope != 0) delta *= std::max(1.0f - p->zoomTarget, 0.1f);
        body->yaw -= delta;
        // While a demo plays or a menu is open, the delta stays pending and is applied again on
        // the next frame.
        if (consume) {
            pad->ext.turnActive = 0;
            pad->ext.turnDelta = 0.0f;
        }
    }
    // Mouse look takes the pitch itself; otherwise the look input eases it toward its limits.
    if (pad != nullptr && pad->ext.lookActive != 0) {
        // PlayerLookControl spends and clears the look delta itself. Returning here keeps the look
        // input's ease from overriding it.
        PlayerLookControl(p, rec.minPitch, rec.maxPitch);
        return;
    }
    // 80 × 0.7161972 × DEG comes to 1, so a full look input aims exactly at the pitch limit. A
    // look of −1 gives t = 80 and a target of maxPitch; a look of +1 gives minPitch; half input
    // gives half the limit.
    const float t = p->input.look * -80.0f;
    const float target = t >= 0.0f ? t * rec.maxPitch * 0.7161972f * DEG : t * rec.minPitch * -0.7161972f * DEG;
    EaseToward(&p->lookPitch, target, pitchEase);
}

// Each speed accelerates toward its input or decays; a speed above the record's limit (after a
// faster state) decays at half the rate; the propeller drives forward under water. True when the
// propeller drives.
bool MoveSpeeds(PlayerRecord* p, const MoveRecord& rec, bool swim)
{
    const float m = p->input.move;
    const float s = p->input.strafe;
    // The propeller works only while swimming with forward held and weapon 18 or 33 current.
    const bool propeller = swim && Held(p, B_FORWARD) && (p->currentWeapon == 18 || p->currentWeapon == 33);
    if (propeller) {
        // Under UNDER_WATER_MOVE this steps by 11.52 toward 46.08, three times the record's limit.
        // The overspeed decay and GroundMoveWith's length clamp are skipped while it drives.
        p->forwardSpeed = AccelerateToward(p->forwardSpeed, 0.75f * rec.maxSpeed, 3.0f * rec.maxSpeed);
    } else if (std::fabs(p->forwardSpeed) > rec.maxSpeed) {
        p->forwardSpeed = DecayToZero(p->forwardSpeed, rec.decel / 2.0f);
    } else if (m != 0.0f && p->scope != 2) {
        // The limit scales with the stick: half input tops out at half of maxSpeed.
        p->forwardSpeed = AccelerateToward(p->forwardSpeed, m * rec.accel, std::fabs(m) * rec.maxSpeed);
    } else {
        p->forwardSpeed = DecayToZero(p->forwardSpeed, rec.decel);
    }
    if (std::fabs(p->strafeSpeed) > rec.maxStrafe) {
        p->strafeSpeed = DecayToZero(p->strafeSpeed, rec.strafeDecel / 2.0f);
    } else if (s != 0.0f && p->scope != 2) {
        p->strafeSpeed = AccelerateToward(p->strafeSpeed, s * rec.strafeAccel, std::fabs(s) * rec.maxStrafe);
    } else {
        p->strafeSpeed = DecayToZero(p->strafeSpeed, rec.strafeDecel);
    }
    return propeller;
}

// Strokes: a press of forward or backward, or a double press of a strafe button, gives an impulse
// that decays; a stroke waits for the cooldown of the one before. True when a stroke was taken.
bool StrokeImpulses(PlayerRecord* p, const MoveRecord& rec, bool propeller)
{
    bool stroke = false;
    // During the cooldown the impulses neither renew nor decay, so the last stroke keeps adding
    // its full impulse to the motion until the cooldown ends. The propeller freezes them the same
    // way.
    if (p->impulseCooldown > 0.0f) {
        p->impulseCooldown = std::max(p->impulseCooldown - g_FrameTicks, 0.0f);
    } else if (!propeller) {
        if (Pressed(p, B_FORWARD)) {
            p->forwardImpulse = rec.strokeSpeed;
            stroke = true;
        } else if (Pressed(p, B_BACKWARD)) {
            // A backward stroke has half strength and a sideways one three quarters. Under
            // SURFACE_MOVE a stroke gives 10.24 forward, −5.12 backward and ±7.68 to the sides.
            p->forwardImpulse = -rec.strokeSpeed / 2.0f;
            stroke = true;
        } else {
            p->forwardImpulse = DecayToZero(p->forwardImpulse, rec.strokeDecay);
        }
        if (p->input.doublePress & B_STRAFE_RIGHT) {
            p->strafeImpulse = 0.75f * rec.strokeSpeed;
            stroke = true;
        } else if (p->input.doublePress & B_STRAFE_LEFT) {
            p->strafeImpulse = -0.75f * rec.strokeSpeed;
            stroke = true;
        } else {
            p->strafeImpulse = DecayToZero(p->strafeImpulse, 0.75f * rec.strokeDecay);
        }
    }
    return stroke;
}

void GroundMoveWith(PlayerRecord* p, ActorRecord* body, const MoveRecord& rec, bool swim)
{
    // In a cinema, or while dazed in a network game, neither the speeds nor moveTarget change.
    if (CinemaIsPlaying() || (Network() && p->daze > 0.0f)) return;
    const bool propeller = MoveSpeeds(p, rec, swim);
    // The horizontal motion is limited by the larger of the two limits.
    float forward = p->forwardSpeed;
    float strafe = p->strafeSpeed;
    // The limit is maxStrafe only when strafing dominates. With g_MoveRun and both speeds at 30,
    // the length is 42.43; the tie picks maxSpeed, 30.72, so each speed is scaled by 0.724 to
    // about 21.72.
    const float limit = std::fabs(strafe) > std::fabs(forward) ? rec.maxStrafe : rec.maxSpeed;
    const float length = std::sqrt(forward * forward + strafe * strafe);
    if (!propeller && length > limit && length > 0.0f) {
        forward *= limit / length;
        strafe *= limit / length;
    }
    // The impulses are added after the clamp, so a stroke can carry the motion past the record's
    // limit.
    const bool stroke = StrokeImpulses(p, rec, propeller);
    forward += p->forwardImpulse;
    strafe += p->strafeImpulse;
    // The network push comes before the motion moves the target; swimming follows the look.
    ApplyPendingPush(p);
    const float yaw = body->yaw;
    // Ground motion has no vertical part; gravity and jumps act through body->velocity instead.
    float motion[3] = {forward * Forward(yaw, 0) + strafe * Right(yaw, 0), 0.0f,
                       forward * Forward(yaw, 1) + strafe * Right(yaw, 1)};
    if (swim) {
        // Swimming follows the look: looking down swims down.
        const float c = std::cos(p->lookPitch);
        motion[0] = forward * Forward(yaw, 0) * c + strafe * Right(yaw, 0);
        motion[2] = forward * Forward(yaw, 1) * c + strafe * Right(yaw, 1);
        motion[1] = forward * std::sin(p->lookPitch);
        // Holding jump rises at the record's maxSpeed, 15.36 under water, on top of the pitched
        // stroke.
        if (Held(p, B_JUMP)) motion[1] += rec.maxSpeed;
        // Sinking is braked by the stroke.
        if (body->velocity[1] < 0.0f) body->velocity[1] /= 1.0f + 0.01f * std::fabs(forward) * g_FrameTicks;
        // The roll follows the look and the turn to the right.
        const float turnedRight = -ActorTickYawChange(&body->header);
        EaseToward(&p->rollOffset, (p->input.look * 80.0f * 0.2f + turnedRight * 1.8f) * DEG, 0.04f);
    }
    // The motion is scaled by moveTicks, not by g_FrameTicks, and only moves the target.
    for (int32_t i = 0; i < 3; ++i) p->moveTarget[i] += motion[i] * p->moveTicks;
    if (stroke) {
        // StrokeImpulses strokes only at a zero cooldown, so this sets the cooldown to 7.5.
        p->impulseCooldown += STROKE_COOLDOWN;
        if (rec.strokeSound != 0) SoundPlayAt(rec.strokeSound, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
    }
}

void Sway(PlayerRecord* p, float degrees)
{
    // Each axis swings at its own rate, 4, 5 and 6 times stateTime in degrees, with an amplitude
    // given in degrees.
    const float t = p->stateTime * DEG;
    p->viewSway[0] = std::sin(4.0f * t) * degrees * DEG;
    p->viewSway[1] = std::sin(5.0f * t) * degrees * DEG;
    p->viewSway[2] = std::sin(6.0f * t) * degrees * DEG;
}

// Counts the ticks a liquid flag has been missing; true once more than the limit.
bool OutOfLiquid(PlayerRecord* p, bool inLiquid, float ticks)
{
    if (inLiquid) {
        p->outOfLiquidTime = 0.0f;
        return false;
    }
    p->outOfLiquidTime += g_FrameTicks;
    // With one tick per frame, the second frame out of liquid reaches 2.0 and meets
    // OUT_OF_LIQUID_TICKS.
    return p->outOfLiquidTime >= ticks;
}

} // namespace

void PlayerLookControl(PlayerRecord* player, float minPitch, float maxPitch)
{
    PlayerRecord* p = player;
    PadRecord* pad = p->input.pad;
    if (pad == nullptr) return;
    // Centring zeroes the pitch before this frame's delta is added, so a delta in the same frame
    // still moves it.
    if (pad->ext.centreViewRequested != 0) {
        p->lookPitch = 0.0f;
        pad->ext.centreViewRequested = 0;
    }
    const float vertical = p->control != nullptr ? p->control->verticalSensitivity : 128.0f;
    float delta = pad->ext.lookDelta;
    if (p->scope != 0) delta *= std::max(1.0f - p->zoomTarget, 0.1f);
    // At the default sensitivity of 128, each unit of delta moves the pitch by 0.753 radians.
    p->lookPitch += vertical / 255.0f * 1.5f * delta;
    pad->ext.lookDelta = 0.0f;
    pad->ext.lookActive = 0;
    // The clamp comes after the delta, so a large mouse move stops at the state's limit.
    p->lookPitch = std::clamp(p->lookPitch, minPitch, maxPitch);
}

void PlayerIdleBob(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    EaseToward(&p->rollOffset, 0.0f, 0.25f);
    EaseToward(&p->yawOffset, 0.0f, 0.5f);
    // All three sway angles decay here, unlike in the walk bob, which leaves the third to its own
    // ease.
    for (float& s : p->viewSway) s = DecayToZero(s, 0.0872665f);
    // The bob is first capped to its idle maximum and then winds down. From an amplitude of 0.1 it
    // takes 72 ticks to fall to 0.06, when the rate has dropped to 6.3. Both then snap to zero.
    p->bobRate = std::min(p->bobRate, 10.5f);
    p->bobAmplitude = std::min(p->bobAmplitude, 0.1f);
    p->bobRate = std::max(p->bobRate - 0.0583333f * g_FrameTicks, 0.0f);
    p->bobAmplitude = std::max(p->bobAmplitude - 0.000555556f * g_FrameTicks, 0.0f);
    if (p->bobAmplitude < 0.06f) p->bobRate = p->bobAmplitude = 0.0f;
    const float a = p->stateTime * p->bobRate * DEG;
    const float c = std::cos(a) * p->bobAmplitude * 8.192f;
    // The eye rises and falls by up to 10.24 × amplitude. The offsets move it fore and aft along
    // the facing, by up to 8.192 × amplitude.
    EaseToward(&p->eyeHeight, PlayerBaseEyeHeight(p) + std::sin(a) * p->bobAmplitude * 10.24f, 0.5f);
    EaseToward(&p->eyeOffsetX, -std::sin(body->yaw + MATH_PI) * c, 0.5f);
    EaseToward(&p->eyeOffsetZ, -std::cos(body->yaw + MATH_PI) * c, 0.5f);
}

void PlayerWalkBob(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    EaseToward(&p->rollOffset, 0.0f, 0.25f);
    EaseToward(&p->yawOffset, 0.0f, 0.5f);
    p->viewSway[0] = DecayToZero(p->viewSway[0], 0.0872665f);
    p->viewSway[1] = DecayToZero(p->viewSway[1], 0.0872665f);
    // A full run speed of 30.72 gives g = 1; the crouched 15.36 gives 0.5.
    const float g = std::min(std::fabs(p->forwardSpeed) * 0.0325521f, 1.0f);
    const float phase = p->speedFactor * p->stateTime * -30.0f * DEG;
    const float c = std::cos(phase) * g * 7.68f;
    // The eye dips by |sin|, so it bottoms twice per phase cycle, by up to 15.36 at g = 1.
    EaseToward(&p->eyeHeight, PlayerBaseEyeHeight(p) - g * std::fabs(std::sin(phase)) * 15.36f, 0.5f);
    // yaw − π/2 is the player's left, and negating it gives the right. The eye swings sideways
    // along the right, by up to 7.68.
    EaseToward(&p->eyeOffsetX, -std::sin(body->yaw - MATH_HALF_PI) * c, 0.5f);
    EaseToward(&p->eyeOffsetZ, -std::cos(body->yaw - MATH_HALF_PI) * c, 0.5f);
    EaseToward(&p->viewSway[2], -g * 0.0977f * DEG, 0.25f);
}

void PlayerUpdateCrouch(PlayerRecord* player, ActorRecord* /*body*/, uint32_t environment,
                        const MovementClass* movement)
{
    PlayerRecord* p = player;
    // The crouch bit goes on the player's own copy of the row: the shared row serves creatures too.
    p->moveClass = movement != nullptr ? *movement : *MovementClassRow(MOVE_GROUND);
    // Playing dead keeps the fresh copy without the low-profile bit and freezes crouch at its
    // value.
    if (p->state == PLAYER_STATE_PLAY_DEAD) return;
    // Low headroom forces the crouch without touching the toggle, so the player stands up again
    // once headroom returns, unless the toggle is on.
    const bool forced = (environment & AI_LOW_HEADROOM) != 0;
    if (!forced) {
        if (p->state != PLAYER_STATE_STAND && p->state != PLAYER_STATE_WALK) {
            // Leaving standing and walking clears the toggle, so every other state starts upright.
            p->crouchToggle = 0;
        } else if (!SplitScreen() && !(AutomapIsOpen(&g_Automap) && Held(p, B_MAP)) && Pressed(p, B_CROUCH)) {
            p->crouchToggle = p->crouchToggle != 0 ? 0 : 1;
        }
    }
    const float target = forced || p->crouchToggle != 0 ? CROUCH_DEPTH : 0.0f;
    EaseToward(&p->crouch, target, 0.25f);
    // The low-profile bit waits until crouch reaches 30.72, later than the switch to the crouched
    // records at 5.12.
    if (p->crouch >= CROUCH_LOW_PROFILE) p->moveClass.flags |= MOVE_LOW_PROFILE;
}

int32_t PlayerCheckWater(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    const int32_t s = p->state;
    // States 8–11 and 35 count as swimming. Those and states 16–18 are never switched by this
    // check.
    const bool swimming = (s >= 8 && s <= 11) || s == 35;
    if (Env(body) & AI_IN_LIQUID) {
        if (swimming || (s >= 16 && s <= 18)) return 0;
        return PlayerSetState(p, body, PLAYER_STATE_UNDER_WATER_MOVING);
    }
    const float vy = body->velocity[1];
    // The surface is taken only when not standing on something and the body is sinking slower than
    // 20.48 or level. A fall at −30, or any rise, passes through without taking it.
    if ((Env(body) & AI_LIQUID_SURFACE) && !(Env(body) & AI_STANDS_ON) && vy > -20.48f && vy <= 0.0f) {
        if (swimming || (s >= 16 && s <= 18)) return 0;
        return PlayerSetState(p, body, PLAYER_STATE_SURFACE_MOVING);
    }
    return 0;
}

int32_t PlayerCheckLaunch(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    // Only a grounded body (airTime 0) can be launched, and not in an end state or while a launch
    // is already running.
    if (p->airTime > 0.0f || PlayerStateIsEnd(p->state) || p->state == PLAYER_STATE_LAUNCH) return 0;
    const RegionInfo* info = body->header.region != nullptr ? RegionInfoOf(&g_WorldState, body->header.region) : nullptr;
    if (info == nullptr || !(info->currentFlags & BYTE83_LAUNCH)) return 0;
    // Each guard bit is cancelled by its own item, or by the special-objects cheat.
    if ((info->groupFlags & GROUP_LAUNCH_GUARDED) && Protected(p, ITEM_LAUNCH_GUARD_A)) return 0;
    if ((info->kindByte84 & BYTE84_LAUNCH_SILENT) && Protected(p, ITEM_LAUNCH_GUARD_B)) return 0;
    return PlayerSetState(p, body, PLAYER_STATE_LAUNCH);
}

// ---- States -------------------------------------------------------------------------------------
// The routines the state table names (player/playerstateroutines.h), with their file-local helpers.

// Observer states: waiting for the fire and weapon buttons to be released, then flying.
void ObserveEnter(PlayerRecord* p, ActorRecord* body)
{
    // The body starts the observer flight at rest.
    p->forwardSpeed = p->strafeSpeed = 0.0f;
    body->velocity[0] = body->velocity[1] = body->velocity[2] = 0.0f;
}

void ObserveUpdate(PlayerRecord* p, ActorRecord* body)
{
    // The observer neither turns nor flies while a menu page is open.
    if (g_MenuPages.header.count > 0) return;
    // The wait state moves to row 1 only once fire and both weapon buttons are all released.
    if (p->state == PLAYER_STATE_OBSERVE_WAIT && !Held(p, B_FIRE | B_WEAPON_UP | B_WEAPON_DOWN)) Sibling(p, 1);
    p->rollOffset = 0.0f;
    float yaw = body->yaw;
    // A full turn input aims 20° lower at a fixed ease of 0.9, without turn records or a zoom.
    EaseToward(&yaw, body->yaw - p->input.turn * 0.25f * DEG * 80.0f, 0.9f);
    body->yaw = yaw;
    PadRecord* pad = p->input.pad;
    if (pad != nullptr && pad->ext.turnActive != 0) {
        const float horizontal = p->control != nullptr ? p->control->horizontalSensitivity : 128.0f;
        // The observer's mouse turn is scaled by horizontal/255 × 1.5. It is always spent at once,
        // even during a demo or a menu.
        body->yaw -= horizontal / 255.0f * 1.5f * pad->ext.turnDelta;
        pad->ext.turnDelta = 0.0f;
        pad->ext.turnActive = 0;
    }
    if (pad != nullptr && pad->ext.lookActive != 0) PlayerLookControl(p, TURN_STANDARD.minPitch, TURN_STANDARD.maxPitch);
    else EaseToward(&p->lookPitch, p->lookPitch - p->input.look * 0.125f * DEG * 80.0f, 0.9f);
    const auto speedTo = [](float v, float input) {
        // Each axis steps by 8.533 toward 102.4 × |input|, or decays by 17.0667 without input.
        return input != 0.0f ? AccelerateToward(v, input * 8.533f, std::fabs(input) * 102.4f) : DecayToZero(v, 17.0667f);
    };
    p->forwardSpeed = speedTo(p->forwardSpeed, p->input.move);
    p->strafeSpeed = speedTo(p->strafeSpeed, p->input.strafe);
    float& vy = body->velocity[1];
    // Jump flies up, and fire or map flies down, toward ±71.68.
    if (Held(p, B_JUMP)) vy = AccelerateToward(vy, 5.9733f, 71.68f);
    else if (Held(p, B_FIRE | B_MAP)) vy = AccelerateToward(vy, -5.9733f, 71.68f);
    else vy = DecayToZero(vy, 11.9467f);
    const float yaw2 = body->yaw;
    float* at = body->header.position;
    // The position is moved directly, by g_FrameTicks. moveTarget is then set to the same point.
    at[0] += (p->forwardSpeed * Forward(yaw2, 0) + p->strafeSpeed * Right(yaw2, 0)) * g_FrameTicks;
    at[2] += (p->forwardSpeed * Forward(yaw2, 1) + p->strafeSpeed * Right(yaw2, 1)) * g_FrameTicks;
    at[1] += vy * g_FrameTicks;
    std::memcpy(p->moveTarget, at, sizeof p->moveTarget);
    // The region changes only when one is found at the new point; otherwise the old one is kept.
    if (CollisionRegion* r = FindRegionAtPoint(&g_WorldState, at)) body->header.region = r;
}

// Standing and walking.
void StandEnter(PlayerRecord* p, ActorRecord* body)
{
    // A network action request made before standing is dropped, so it cannot start playing dead at
    // once.
    if (p->input.pad != nullptr) p->input.pad->ext.netActionRequest = 0;
    // Movement input passes straight through to walking.
    if (Moving(p)) PlayerSetState(p, body, PLAYER_STATE_WALK);
}

void StandUpdate(PlayerRecord* p, ActorRecord* body)
{
    // The yaw from before the turn is kept so that the turn animation can be chosen below.
    const float yawBefore = body->yaw;
    PlayerIdleBob(p, body);
    PlayerTurnControl(p, body, GroundTurn(p));
    ApplyPendingPush(p);
    JumpTest(p, body);
    // JumpTest may have started a jump.
    if (p->state != PLAYER_STATE_STAND) return;
    // A strafe alone under scope 2 does not start walking, since MoveSpeeds would not accelerate
    // it there.
    if (p->input.move != 0.0f || (p->input.strafe != 0.0f && p->scope != 2)) {
        PlayerSetState(p, body, PLAYER_STATE_WALK);
        return;
    }
    PadRecord* pad = p->input.pad;
    // The request is spent either way. Playing dead also needs no carried flag and no daze.
    if (Network() && pad != nullptr && pad->ext.netActionRequest != 0) {
        pad->ext.netActionRequest = 0;
        if (p->carriedFlag == nullptr && p->daze <= 0.0f) {
            PlayerSetState(p, body, PLAYER_STATE_PLAY_DEAD);
            return;
        }
    }
    // Animations 4400 and 4405 keep playing while body->player.currentIndex is non-negative.
    if (body->player.currentIndex >= 0 && (p->lastAnimKey == 4400 || p->lastAnimKey == 4405)) return;
    // Any turn past 1° picks a turn animation. A yaw from 1.00 to 0.98 turns right by 0.02 rad,
    // more than 0.01745, and gives 2910.
    const float turned = TurnedRight(yawBefore, body->yaw);
    if ((Env(body) & AI_LOW_HEADROOM) || (Env(body) & AI_NET_CROUCH)) p->animKey = 2600;
    else if (turned > DEG) p->animKey = 2910;
    else if (turned < -DEG) p->animKey = 2900;
    else p->animKey = 1;
}

void WalkUpdate(PlayerRecord* p, ActorRecord* body)
{
    PlayerWalkBob(p, body);
    EaseToward(&p->rollOffset, 0.0f, 0.25f);
    PlayerTurnControl(p, body, GroundTurn(p));
    GroundMoveWith(p, body, GroundMove(p), false);
    JumpTest(p, body);
    if (p->state != PLAYER_STATE_WALK) return;
    // Walking ends only when both speeds are exactly zero.
    if (p->forwardSpeed == 0.0f && p->strafeSpeed == 0.0f) {
        PlayerSetState(p, body, PLAYER_STATE_STAND);
        return;
    }
    // While grounded in shallow liquid above MOVING_SPEED, a splash plays every 6 ticks. The clock
    // keeps the remainder.
    if ((Env(body) & AI_LIQUID_SHALLOW) && ObjectIsOnGround(&body->header) && p->speed > MOVING_SPEED) {
        p->swimSoundClock += g_FrameTicks;
        if (p->swimSoundClock >= 6.0f) {
            p->swimSoundClock -= 6.0f;
            SoundPlayAt(SHALLOW_SPLASH_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        }
    }
    const bool low = (Env(body) & AI_LOW_HEADROOM) || (Env(body) & AI_NET_CROUCH);
    if (low) {
        // The dominant axis picks the animation; ties go to the forward one.
        p->animKey = p->forwardSpeed >= 0.0f ? 2610 : 2615;
    } else if (std::fabs(p->forwardSpeed) >= std::fabs(p->strafeSpeed)) {
        p->animKey = p->forwardSpeed >= 0.0f ? 2010 : 2015;
    } else {
        p->animKey = p->strafeSpeed > 0.0f ? 2060 : 2050;
    }
}

// A jump rising while the button is held, then the fall.
void JumpEnter(PlayerRecord* p, ActorRecord* body)
{
    const TypeAttributes* a = body->header.attributes;
    // ATTR_JUMP scales the jump; a body without attributes jumps at full speed. Level 7601 uses
    // the larger base speed.
    const float factor = a != nullptr ? AttrFloat(a, ATTR_JUMP) : 1.0f;
    body->velocity[1] = factor * (g_CurrentLevelId == LEVEL_7601 ? JUMP_SPEED_7601 : JUMP_SPEED);
    // A jump off something moving takes its motion along: a lift carries the jump up with it.
    if (const ObjectHeader* under = ActorPlatformUnder(&body->header)) {
        float motion[3];
        ActorHomeOffsetVector(under, motion);
        // Only the platform's vertical motion is added.
        body->velocity[1] += motion[1];
    }
    // No jump sound in split-screen games, or in network games for characters 1 and 10.
    if (!SplitScreen() && !(Network() && (p->character == 1 || p->character == 10)))
        SoundPlayAt(JUMP_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
    if (Network() && (Env(body) & AI_LIQUID_SURFACE) && !(Env(body) & AI_STANDS_ON)) {
        p->moveTarget[1] += 2.0f;
        // A network jump from the liquid's surface raises the target by 2, to at least 0.54 × the
        // standard player height below the surface.
        p->moveTarget[1] = std::max(p->moveTarget[1], Surface(body) - 0.54f * g_StandardPlayerHeight);
    }
}

namespace {

void AirUpdate(PlayerRecord* p, ActorRecord* body, bool holding)
{
    if (holding) {
        // After JUMP_HOLD_TICKS, or once the button is let go, the jump turns into a fall. The
        // rest of this frame still runs.
        if (Held(p, B_JUMP) && p->stateTime < JUMP_HOLD_TICKS) {
            const TypeAttributes* a = body->header.attributes;
            const float factor = a != nullptr ? AttrFloat(a, ATTR_JUMP) : 1.0f;
            body->velocity[1] = factor * (g_CurrentLevelId == LEVEL_7601 ? JUMP_SPEED_7601 : JUMP_SPEED);
        } else {
            PlayerSetState(p, body, PLAYER_STATE_FALL);
        }
    }
    EaseToward(&p->rollOffset, 0.0f, 0.25f);
    PlayerTurnControl(p, body, TURN_STANDARD);
    // No ground move on the first frame after a riding state, so the throw of PlayerReleaseClimb
    // is not joined by run motion on that frame.
    if (!((p->previousStateFlags & PSTATE_RIDING) && p->stateTime == 0.0f)) GroundMoveWith(p, body, g_MoveRun, false);
    // Landing needs ground contact and a body that is not rising.
    if (ObjectIsOnGround(&body->header) && body->velocity[1] <= 0.0f) {
        PlayerSetState(p, body, PLAYER_STATE_STAND);
        return;
    }
    if (body->velocity[1] < 0.0f && body->header.position[1] - ObjectGroundHeight(&body->header) < FALL_ANIM_HEIGHT)
        p->animKey = 2040;
}

} // namespace

void JumpUpdate(PlayerRecord* p, ActorRecord* body) { AirUpdate(p, body, true); }
void FallUpdate(PlayerRecord* p, ActorRecord* body) { AirUpdate(p, body, false); }

// The sideways hop and its landing.
void HopEnter(PlayerRecord* p, ActorRecord* body)
{
    // A strafe input of zero hops to the right. 30.72 is the run's full speed.
    p->strafeSpeed = p->input.strafe >= 0.0f ? 30.72f : -30.72f;
    body->velocity[1] = 307.2f;
}

void HopUpdate(PlayerRecord* p, ActorRecord* body)
{
    // A strafe against the hop's direction, or a hop older than 1.5 ticks, switches to row 7
    // without entering it. Until then the upward speed is renewed.
    if (p->input.strafe * p->strafeSpeed < 0.0f || p->stateTime > 1.5f) Sibling(p, 7);
    else body->velocity[1] = 307.2f;
    PlayerTurnControl(p, body, TURN_STANDARD);
    GroundMoveWith(p, body, HOP_MOVE, false);
    // Only the falling row lands.
    if (p->state == PLAYER_STATE_HOP_FALL && ObjectIsOnGround(&body->header))
        PlayerSetState(p, body, PLAYER_STATE_STAND);
}

void HopFallUpdate(PlayerRecord* p, ActorRecord* body)
{
    PlayerTurnControl(p, body, TURN_STANDARD);
    GroundMoveWith(p, body, HOP_MOVE, false);
    if (ObjectIsOnGround(&body->header)) PlayerSetState(p, body, PLAYER_STATE_STAND);
}

// Swimming at the surface.
namespace {

void Float(PlayerRecord* p, ActorRecord* body)
{
    // A body standing on something is left to the ground.
    if (Env(body) & AI_STANDS_ON) return;
    body->velocity[1] = 0.0f;
    // The body floats with its eye 0.4 × eyeHeight above the surface.
    EaseToward(&p->moveTarget[1], Surface(body) - 0.6f * p->eyeHeight, 0.5f);
}

} // namespace

void SurfaceEnter(PlayerRecord* p, ActorRecord* body)
{
    p->outOfLiquidTime = 0.0f;
    Float(p, body);
}

void SurfaceUpdate(PlayerRecord* p, ActorRecord* body)
{
    // Row 9 is the moving row and row 8 the still one.
    Sibling(p, Moving(p) ? 9 : 8);
    PlayerTurnControl(p, body, TURN_STANDARD);
    GroundMoveWith(p, body, SURFACE_MOVE, false);
    // Once the surface flag is gone, the player walks with the wheel closed.
    if (!(Env(body) & AI_LIQUID_SURFACE)) {
        CloseWheel(p);
        PlayerSetState(p, body, PLAYER_STATE_WALK);
        return;
    }
    // Looking more than 40° down while pushing forward dives. The target is set so that the eye
    // sits 51.2 below the surface.
    if (p->lookPitch < -40.0f * DEG && p->input.move > 0.0f) {
        p->moveTarget[1] = Surface(body) - p->eyeHeight - 51.2f;
        PlayerSetState(p, body, PLAYER_STATE_UNDER_WATER_MOVING);
        return;
    }
    Float(p, body);
    Sway(p, 2.5f);
    JumpTest(p, body);
    // A jump out of the water ends this frame's surface work.
    if (p->state == PLAYER_STATE_JUMP) return;
    // Animation 4420 is left to finish.
    if (p->lastAnimKey != 4420) SwimAnimation(p);
    if (p->speed > MOVING_SPEED) {
        p->swimSoundClock += g_FrameTicks;
        // A surface stroke sound plays every 11.25 ticks while moving.
        if (p->swimSoundClock >= 11.25f) {
            p->swimSoundClock -= 11.25f;
            SoundPlayAt(SURFACE_MOVE.strokeSound, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        }
    }
}

// Under water.
void DiveEnter(PlayerRecord* p, ActorRecord* body)
{
    const float eye = body->header.position[1] + p->eyeHeight;
    const float surface = Surface(body);
    // An eye at or above the surface is pushed 1 below it. An eye 5 above lowers the target by 6.
    if (eye >= surface) p->moveTarget[1] -= eye - surface + 1.0f;
    p->forwardSpeed *= 0.5f;
    p->strafeSpeed *= 0.5f;
    // The vertical speed keeps three quarters of its value, but sinks no faster than 51.2.
    body->velocity[1] = std::max(body->velocity[1] * 0.75f, -51.2f);
    p->drowning = 0;
    p->outOfLiquidTime = 0.0f;
    if (p->view != nullptr) ViewResetWobble(p->view);
    CloseWheel(p);
    SoundPlayAt(DIVE_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
}

void UnderwaterUpdate(PlayerRecord* p, ActorRecord* body)
{
    // Row 11 is the moving row and row 10 the still one.
    Sibling(p, Moving(p) ? 11 : 10);
    PlayerTurnControl(p, body, TURN_UNDER_WATER);
    Sway(p, 2.0f);
    GroundMoveWith(p, body, UNDER_WATER_MOVE, true);
    // The head counts as in when the eye is below the surface or the body is fully in liquid.
    const bool headIn = body->header.position[1] + p->eyeHeight < Surface(body) || (Env(body) & AI_IN_LIQUID);
    if (OutOfLiquid(p, headIn, OUT_OF_LIQUID_TICKS)) {
        CloseWheel(p);
        body->velocity[1] = 0.0f;
        if (!SplitScreen() && !Network()) {
            // Gasps play only in single local games. Drowning picks its own gasp; otherwise a gasp
            // plays only while breath is above 52.5.
            if (p->drowning != 0) SoundPlayAt(GASP_AFTER_DROWNING, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
            else if (p->breath > GASP_BREATH) SoundPlayAt(GASP_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        }
        // The exit prefers standing on something, then the surface, then walking.
        if (Env(body) & AI_STANDS_ON) PlayerSetState(p, body, PLAYER_STATE_STAND);
        else if (Env(body) & AI_LIQUID_SURFACE) PlayerSetState(p, body, PLAYER_STATE_SURFACE_MOVING);
        else PlayerSetState(p, body, PLAYER_STATE_WALK);
        return;
    }
    SwimAnimation(p);
    if (p->speed > MOVING_SPEED) {
        // The clock counts down. Each stroke sound sets the next one 30 plus RandomFloat(15) ticks
        // away.
        p->swimSoundClock -= g_FrameTicks;
        if (p->swimSoundClock <= 0.0f) {
            p->swimSoundClock = 30.0f + RandomFloat(15.0f);
            SoundPlayAt(UNDER_WATER_MOVE.strokeSound, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        }
    }
}

// Wading.
void WadeEnter(PlayerRecord* p, ActorRecord* body)
{
    // Entering the wade halves the speeds and the vertical velocity.
    p->forwardSpeed *= 0.5f;
    p->strafeSpeed *= 0.5f;
    body->velocity[1] *= 0.5f;
    p->outOfLiquidTime = 0.0f;
}

void WadeUpdate(PlayerRecord* p, ActorRecord* body)
{
    // Row 13 is the moving row and row 12 the still one.
    Sibling(p, Moving(p) ? 13 : 12);
    PlayerTurnControl(p, body, TURN_WADING);
    // Wading moves with swim on, so the look pitch steers vertically as it does under water.
    GroundMoveWith(p, body, WADING_MOVE, true);
    SwimAnimation(p);
    // Wading ends 2 ticks after the wading flag is lost.
    if (OutOfLiquid(p, (Env(body) & AI_WADING) != 0, OUT_OF_LIQUID_TICKS)) PlayerSetState(p, body, PLAYER_STATE_WALK);
}

// Sliding down a steep slope.
namespace {

// The body turns down the slope; the yaw offset follows the turn input.
void SlideSteer(PlayerRecord* p, ActorRecord* body, CollisionRegion* region)
{
    float yaw = body->yaw;
    // The yaw eases at 0.9 toward the slope's angle; AngleDifference supplies the gap.
    EaseToward(&yaw, body->yaw + AngleDifference(RegionSlopeAngle(region), body->yaw), 0.9f);
    body->yaw = yaw;
    // The turn input moves only the view's yaw offset, up to 200° for a full input.
    EaseToward(&p->yawOffset, -p->input.turn * 200.0f * DEG, 0.25f);
}

// The view looks down the slope, less with the look input and the turn, and levels out near the
// slope's top and its end (only the nearer end counts).
void SlideLookPitch(PlayerRecord* p, ActorRecord* body, bool remote)
{
    const float a = remote ? 0.0f : -80.0f * p->input.look;
    // With no input the target is 90, a look 90° down. A full upward look adds 15; a full turn
    // input takes 130 off.
    float target = 90.0f + (a > 0.0f ? 0.1875f * a : 2.25f * a) - 130.0f * std::fabs(p->input.turn);
    const float d = std::max(ObjectDepthBelowRegionHigh(&body->header), 0.0f);
    const float h = std::max(ObjectHeightAboveRegionLow(&body->header), 0.0f);
    const bool nearTop = d <= 184.32f;
    const bool nearEnd = h <= 81.92f && !remote;
    // d and h are clamped at zero. At the top, d = 0 takes off 90 and levels the view; halfway
    // down the top band, d = 92.16 takes off 45. Remote players skip the end band.
    if (nearTop && (!nearEnd || d < h)) target -= 45.0f * (1.0f - std::cos((1.0f - d / 184.32f) * MATH_PI));
    else if (nearEnd) target -= 45.0f * (1.0f - std::cos((1.0f - h / 81.92f) * MATH_PI));
    target = std::max(target, -90.0f);
    EaseToward(&p->lookPitch, -target * DEG, 0.5f);
}

// A jump off the slide keeps the slide's push and takes the yaw offset into the yaw. True when
// the player jumped.
bool SlideJumpedOff(PlayerRecord* p, ActorRecord* body)
{
    JumpTest(p, body);
    if (p->state != PLAYER_STATE_JUMP) return false;
    // The jump gains 384 of horizontal speed.
    body->velocity[0] += 384.0f * std::sin(body->yaw);
    body->velocity[2] += 384.0f * std::cos(body->yaw);
    // The view's yaw offset is folded into the yaw, so the jump heads where the view looked.
    body->yaw += p->yawOffset;
    p->yawOffset = 0.0f;
    const PadRecord* pad = p->input.pad;
    // Mouse look resets the pitch, but not during a demo or a menu.
    if (pad != nullptr && pad->ext.lookActive != 0 && g_DemoPlaying == 0 && g_MenuPages.header.count == 0)
        p->lookPitch = 0.0f;
    return true;
}

// Forward input, or backward input outside split-screen games, speeds the slide up; strafing moves
// across it; without input both speeds decay.
void SlideSpeeds(PlayerRecord* p)
{
    // Network games slide faster, at 20.48 against 14.336. The strafe limit stays at 14.336.
    const float slideSpeed = Network() ? 20.48f : SLIDE_SPEED;
    const float m = p->input.move;
    if (m > 0.0f || (m < 0.0f && !SplitScreen()))
        p->forwardSpeed = AccelerateToward(p->forwardSpeed, 2.048f * m, std::fabs(m) * slideSpeed);
    else p->forwardSpeed = DecayToZero(p->forwardSpeed, 4.096f);
    const float s = p->input.strafe;
    if (s != 0.0f) p->strafeSpeed = AccelerateToward(p->strafeSpeed, 2.048f * s, std::fabs(s) * SLIDE_SPEED);
    else p->strafeSpeed = DecayToZero(p->strafeSpeed, 4.096f);
}

// The slide goes in strokes: standing still restarts the stroke and bobs; a moving slide loses its
// speed, swings its roll the other way and scrapes (the player's, the chosen player's or the
// character's sound) each time a stroke's ticks pass. roll is this frame's roll target.
void SlideStrokes(PlayerRecord* p, ActorRecord* body, float roll)
{
    // At rest, stateTime is held at zero. A nonzero roll target also flips the roll side.
    if (p->forwardSpeed == 0.0f && p->strafeSpeed == 0.0f) {
        p->stateTime = 0.0f;
        if (roll != 0.0f) p->slideRate = -p->slideRate;
        PlayerIdleBob(p, body);
    } else if (p->stateTime > SLIDE_SOUND_TICKS) {
        p->stateTime -= SLIDE_SOUND_TICKS;
        // Each stroke keeps only a tenth of the speeds.
        p->forwardSpeed *= 0.1f;
        p->strafeSpeed *= 0.1f;
        p->slideRate = -p->slideRate;
        // The player's own sound plays in single local games. Otherwise the chosen control's sound
        // plays, or else the character's sound when its table entry is non-negative.
        if (!SplitScreen() && !Network()) {
            SoundPlayAt(SLIDE_SOUND_SINGLE, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        } else if (p->control != nullptr && p->control->chosen != 0) {
            SoundPlayAt(SLIDE_SOUND_CHOSEN, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        } else if (p->character >= 0 && p->character < CHARACTER_COUNT && g_CharacterSlideSounds[p->character] >= 0) {
            SoundPlayAt(g_CharacterSlideSounds[p->character], body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
        }
    }
}

// The movement target moves across and down the slope; sliding backwards lowers it instead (by a
// step not scaled by the ticks). The network push comes after.
void SlideMoveTarget(PlayerRecord* p, ActorRecord* body)
{
    const float yaw2 = body->yaw;
    p->moveTarget[0] += p->strafeSpeed * p->moveTicks * Right(yaw2, 0);
    p->moveTarget[2] += p->strafeSpeed * p->moveTicks * Right(yaw2, 1);
    if (p->forwardSpeed >= 0.0f) {
        p->moveTarget[0] += p->forwardSpeed * p->moveTicks * Forward(yaw2, 0);
        p->moveTarget[2] += p->forwardSpeed * p->moveTicks * Forward(yaw2, 1);
    } else {
        // A backward slide lowers the target by half the (negative) speed.
        p->moveTarget[1] += 0.5f * p->forwardSpeed;
    }
    ApplyPendingPush(p);
}

} // namespace

void SlideEnter(PlayerRecord* p, ActorRecord* body)
{
    p->forwardSpeed = p->strafeSpeed = 0.0f;
    body->velocity[0] = body->velocity[1] = body->velocity[2] = 0.0f;
    // The slide starts at rest, with the roll swing set to its starting rate.
    p->slideRate = SLIDE_RATE;
}

void SlideUpdate(PlayerRecord* p, ActorRecord* body)
{
    CollisionRegion* region = body->header.region;
    // Without a steep region or the sliding flag, the player stands with a level view.
    if (region == nullptr || !RegionIsSteep(region) || !(Env(body) & AI_SLIDING)) {
        p->lookPitch = 0.0f;
        PlayerSetState(p, body, PLAYER_STATE_STAND);
        return;
    }
    const bool remote = PlayerIsRemote(p) != 0;
    SlideSteer(p, body, region);
    SlideLookPitch(p, body, remote);
    if (SlideJumpedOff(p, body)) return;
    // The roll sways with the stroke unless the player pushes forward.
    const float r = std::sin(p->stateTime * 8.0f * DEG) * p->slideRate * p->forwardSpeed;
    if (p->input.move > 0.0f) EaseToward(&p->rollOffset, 0.0f, 0.9f);
    else EaseToward(&p->rollOffset, r, 0.25f);
    SlideSpeeds(p);
    SlideStrokes(p, body, r);
    SlideMoveTarget(p, body);
    p->animKey = p->forwardSpeed > 0.0f ? 2630 : 2620;
}

// Launched by a region toward its target.
namespace {

void LaunchTarget(const RegionInfo* info, float out[3])
{
    // The three floats sit at consecutive 4-byte offsets from REGION_INFO_LAUNCH_TARGET.
    for (int32_t i = 0; i < 3; ++i) out[i] = RegionInfoFloat(info, REGION_INFO_LAUNCH_TARGET + 4 * i);
}

} // namespace

void LaunchEnter(PlayerRecord* p, ActorRecord* body)
{
    p->launchTime = 0.0f;
    // The region info is kept for the whole flight, even after the body leaves the region.
    p->launchRegion = body->header.region != nullptr ? RegionInfoOf(&g_WorldState, body->header.region) : nullptr;
    std::memcpy(p->launchStart, body->header.position, sizeof p->launchStart);
    // Without region info, the first update ends the launch, since v comes to 1.
    if (p->launchRegion == nullptr) return;
    float target[3];
    LaunchTarget(p->launchRegion, target);
    const float d[3] = {target[0] - p->launchStart[0], 0.0f, target[2] - p->launchStart[2]};
    // Only the horizontal direction to the target sets the launch yaw.
    p->launchYaw = VecYawAngle(d);
    if (!(p->launchRegion->kindByte84 & BYTE84_LAUNCH_SILENT)) SoundPlayAt(LAUNCH_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
}

void LaunchUpdate(PlayerRecord* p, ActorRecord* body)
{
    PlayerTurnControl(p, body, TURN_STANDARD);
    // The yaw closes a fifth of its gap to the launch yaw each frame, on top of the normal turn.
    body->yaw += AngleDifference(p->launchYaw, body->yaw) / 5.0f;
    p->launchTime += g_FrameTicks;
    const RegionInfo* info = p->launchRegion;
    // The flight lasts byte94 × 15 ticks. A byte94 of 0 ends it on the first update.
    const float span = info != nullptr ? static_cast<float>(info->byte94) * 15.0f : 0.0f;
    const float v = span > 0.0f ? std::min(p->launchTime / span, 1.0f) : 1.0f;
    if (info != nullptr) {
        float target[3];
        LaunchTarget(info, target);
        const float arc = RegionInfoFloat(info, REGION_INFO_ARC_HEIGHT);
        // The target moves on a straight line from start to target as v goes from 0 to 1.
        for (int32_t i = 0; i < 3; ++i) p->moveTarget[i] = p->launchStart[i] + (target[i] - p->launchStart[i]) * v;
        // 4h(v − v²) peaks at h when v = 0.5 and is zero at both ends.
        p->moveTarget[1] += 4.0f * arc * (v - v * v);
        // The velocity is zeroed each frame, so only the arc moves the body.
        body->velocity[0] = body->velocity[1] = body->velocity[2] = 0.0f;
    }
    if (v >= 1.0f) PlayerSetState(p, body, PLAYER_STATE_STAND);
}

// Riding an object, still or moving.
void RideEnter(PlayerRecord* p, ActorRecord* /*body*/)
{
    CloseWheel(p);
    // PlayerTurnControl does nothing while fireHold is set, so clearing it lets the riding pitch
    // work.
    p->fireHold = 0;
}

void RideIdleUpdate(PlayerRecord* p, ActorRecord* body)
{
    // Any forward speed switches to the moving row, 34; RideMoveUpdate goes back to row 33 at
    // zero.
    if (p->forwardSpeed != 0.0f) Sibling(p, 34);
    PlayerRideMove(p, body);
}

void RideMoveUpdate(PlayerRecord* p, ActorRecord* body)
{
    if (p->forwardSpeed == 0.0f) Sibling(p, 33);
    PlayerRideMove(p, body);
}

// Playing dead in a network game.
void PlayDeadEnter(PlayerRecord* p, ActorRecord* /*body*/)
{
    // The chosen animation is written into the shared state table's row, which all players use.
    g_PlayerStates[PLAYER_STATE_PLAY_DEAD].animKey = p->crouchToggle != 0 ? 7005 : 7000;
}

void PlayDeadUpdate(PlayerRecord* p, ActorRecord* body)
{
    PlayerTurnControl(p, body, TURN_CROUCHED);
    // Remote players only turn and look here.
    if (PlayerIsRemote(p)) return;
    // The roll eases toward 1.309 rad, 75°.
    EaseToward(&p->rollOffset, 1.309f, 0.25f);
    const bool fire = Held(p, B_FIRE);
    // Every held button but fire is cleared. A held fire becomes a jump press for JumpTest.
    p->input.held &= B_FIRE;
    if (fire) p->input.pressed |= B_JUMP;
    JumpTest(p, body);
}


// ---- Riding -------------------------------------------------------------------------------------
int32_t PlayerTryClimb(PlayerRecord* player, ActorRecord* body, ObjectHeader* touched)
{
    PlayerRecord* p = player;
    // No climbing while riding, or from a state that followed riding.
    if ((p->stateFlags & PSTATE_RIDING) || (p->previousStateFlags & PSTATE_RIDING)) return 0;
    if (touched == nullptr || touched->objectClass != OBJECT_ACTOR || touched->attributes == nullptr ||
        touched->attributes->objectClass != CLASS_CREATURE)
        return 0;
    auto* mount = reinterpret_cast<ActorRecord*>(touched);
    if (mount->typeId != MOUNT_TYPE) return 0;
    const float turn = ActorYawToPoint(body, mount->header.position[0], mount->header.position[1],
                                       mount->header.position[2]);
    // The mount must lie within 45° of the body's facing.
    if (std::fabs(turn) > 45.0f * DEG) return 0;
    p->mount = mount;
    p->mountType = MOUNT_TYPE;
    // The seat starts at its small start value; PlayerRideMove sets it to MOUNT_SEAT each frame.
    for (float& s : p->mountSeat) s = MOUNT_SEAT_START;
    // The rider takes the mount's yaw before attaching.
    body->yaw = mount->yaw;
    PlayerResetMotion(p);
    SetSyncLoadFrames(8);
    ClimbableAttach(mount, &mount->ai, body);
    PlayerSetState(p, body, PLAYER_STATE_RIDE_STILL);
    return 1;
}

void PlayerReleaseClimb(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    // Only a rider is released.
    if (!(p->stateFlags & PSTATE_RIDING)) return;
    if (p->mount != nullptr) ClimbableRelease(p->mount, &p->mount->ai, p);
    p->mount = nullptr;
    p->forwardSpeed = p->strafeSpeed = 0.0f;
    // The fall state is set first, and the position and velocity below are written after it.
    PlayerSetState(p, body, PLAYER_STATE_FALL);
    // Off backwards: the back is along the yaw.
    const float bx = std::sin(body->yaw);
    const float bz = std::cos(body->yaw);
    // The rider is thrown 102.4 behind and 163.84 up, with moveTarget matched so the target does
    // not pull it back. It leaves at 358.4 backward and upward.
    body->header.position[0] += bx * 102.4f;
    body->header.position[2] += bz * 102.4f;
    body->header.position[1] += 163.84f;
    std::memcpy(p->moveTarget, body->header.position, sizeof p->moveTarget);
    body->velocity[0] = bx * 358.4f;
    body->velocity[1] = 358.4f;
    body->velocity[2] = bz * 358.4f;
    SetSyncLoadFrames(8);
}

void PlayerRideMove(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    const float before = body->yaw;
    // The turn rate pulses between 0.06 and 0.08 over 22.5 ticks, so a full turn input aims 4.8°
    // to 6.4° lower.
    const float pulse = 0.06f + 0.01f * (1.0f + std::cos(16.0f * DEG * p->rideClock));
    float yaw = body->yaw;
    EaseToward(&yaw, body->yaw - p->input.turn * 80.0f * DEG * pulse, 0.9f);
    body->yaw = yaw;
    p->rideClock += g_FrameTicks;
    EaseToward(&p->rollOffset, (8.0f * p->input.turn - TurnedRight(before, body->yaw)) * DEG, 0.1f);
    // TURN_RIDING has turnScale 0, so only the pending mouse turn and the pitch apply there, with
    // the look limited to 4° down.
    PlayerTurnControl(p, body, TURN_RIDING);
    ActorRecord* mount = p->mount;
    const bool dashing = mount != nullptr && mount->ai.State == CS_CARRIED_ATTACK;
    // At a forward speed of 34.56 a step of 400 builds up in about 11.6 frames. Without a dash the
    // speeds are then halved, to 17.28, and the shake strength comes to 43.2.
    p->rideShake += std::max(std::fabs(p->forwardSpeed), 2.0f * std::fabs(p->strafeSpeed));
    while (p->rideShake > RIDE_SHAKE_STEP) {
        p->rideShake -= RIDE_SHAKE_STEP;
        if (!dashing) {
            p->forwardSpeed *= 0.5f;
            p->strafeSpeed *= 0.5f;
        }
        const float strength = std::min(2.5f * std::fabs(p->forwardSpeed), 50.0f);
        if (p->view != nullptr) ViewSetShake(p->view, {.amplitude = {strength, strength, strength}, .mode = 1});
    }
    // A speed of zero picks the backward record.
    GroundMoveWith(p, body, p->forwardSpeed > 0.0f ? RIDING_FORWARD_MOVE : RIDING_BACKWARD_MOVE, false);
    // A speed above 10.24 keeps effectTimer at 15; a dash sets it to 90 below.
    if (std::fabs(p->forwardSpeed) > 10.24f) p->effectTimer = 15.0f;
    // The dash comes last, so that its speed and timer stand for this frame.
    if (p->input.doublePress & B_FORWARD) {
        if (mount != nullptr) ActorSetState(mount, &mount->ai, CS_CARRIED_ATTACK);
        p->effectTimer = 90.0f;
        p->forwardSpeed = 2.0f * MOUNT_DASH_SPEED;
    }
    // For this mount type, the seat and the eye are set again every frame.
    if (p->mountType == MOUNT_TYPE) {
        for (float& s : p->mountSeat) s = MOUNT_SEAT;
        p->eyeOffsetX = p->eyeOffsetZ = 0.0f;
        p->eyeHeight = RIDING_EYE;
    }
    // Weapon 19 is requested every frame while riding.
    p->pendingWeapon = RIDING_WEAPON;
}

int32_t PlayerRideCollide(PlayerRecord* player, ActorRecord* body, ObjectHeader* touched)
{
    PlayerRecord* p = player;
    // Only a rider collides here. The rider's own body and its mount are skipped.
    if (!(p->stateFlags & PSTATE_RIDING)) return 0;
    if (touched == nullptr || touched == &body->header || touched->objectClass != OBJECT_ACTOR ||
        touched->attributes == nullptr || touched->attributes->objectClass != CLASS_CREATURE)
        return 0;
    auto* creature = reinterpret_cast<ActorRecord*>(touched);
    if (creature == p->mount) return 0;
    // A dead creature only shakes the view.
    if (creature->ai.Health <= 0) {
        if (p->view != nullptr) ViewSetShake(p->view, {.amplitude = {30.0f, 60.0f, 30.0f}, .mode = 1});
        return 0;
    }
    const float f = p->forwardSpeed;
    // The creature is knocked along the rider's facing, at 20 × the speed, and upward at 30 ×
    // |speed|. A speed of 34.56 gives 691.2 and 1036.8. A backward speed knocks it backward but
    // still up.
    creature->velocity[0] = Forward(body->yaw, 0) * f * 20.0f;
    creature->velocity[2] = Forward(body->yaw, 1) * f * 20.0f;
    creature->velocity[1] = std::fabs(f) * 30.0f;
    if (p->view != nullptr) ViewSetShake(p->view, {.amplitude = {50.0f, 100.0f, 50.0f}, .mode = 1});
    const bool dashing = p->mount != nullptr && p->mount->ai.State == CS_CARRIED_ATTACK;
    // A creature hit during a dash is flagged and gets its own knock sound.
    if (dashing) creature->flags |= CREATURE_KNOCKED_BY_DASH;
    SoundPlayAt(dashing ? RIDE_KNOCK_DASH_SOUND : RIDE_KNOCK_SOUND, body->header.position[0], body->header.position[1], body->header.position[2], nullptr, -1);
    ActorSetState(creature, &creature->ai, CS_DYING);   // a living creature rammed by the mount dies
    return 1;
}
