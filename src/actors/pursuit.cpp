// pursuit.cpp -- target choice and pursuit: the target kinds, the choice of whom to attack and
// where to go (made on the object's think frame only), the next waypoint, the sight cone, the
// obstacle steering, and the two vectors the state routines steer by.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/creatures.h"
#include "actors/pursuit.h"
#include "base/framestate.h"
#include "base/math.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/world.h"

namespace {

// Each frame PursuitUpdate counts down any forced target and then fills two TargetVectors: Move,
// for where to go, and Aim, for where to face. On think frames only, MoveVector picks
// PerceivedTarget through ChooseTarget in move mode, and AimVector picks Target in attack mode.
// TargetKind sorts each target into flee, bait, owner, path and so on. TargetPoint turns the kind
// into a goal and stores the next waypoint's AimYaw and AimHeight, which MoveVector steers toward
// through SearchPoint, Path.mode and SteerAround between think frames.
constexpr int32_t TYPE_BAIT = 1615;
constexpr int32_t TYPE_FEARLESS = 202;            // flees no fire, nor a fearful player holding weapon 20
constexpr int32_t MARK_MODE_FLEES = 2;
constexpr int32_t CINEMA_KEY_FIRST = 10;          // camera keys during which targets may be chosen
constexpr int32_t CINEMA_KEY_LAST = 60;
// This is extra distance kept from the owner on top of both radii.
constexpr float OWNER_KEEP_OFF = 102.4f;
constexpr float BAIT_CLEARANCE = 51.2f;
// AimHeight is raised by this amount when the waypoint lies outside the viewer's region in XZ.
constexpr float OFF_REGION_RISE = 51.2f;
// This is subtracted from the region's level extent to give the sight range for a player.
constexpr float SIGHT_RANGE_MARGIN = 102.4f;
// Eyes sit at base plus vertical offset plus 0.9 of the height.
constexpr float EYE_FRACTION = 0.9f;
constexpr float STEER_STEP = 0.5235988f;          // 30 degrees
constexpr float STEER_EXTRA = 0.2617994f;         // 15 degrees
// The steering tries up to five 30-degree steps on each side, reaching 150 degrees and ten probes
// in all.
constexpr int32_t STEER_STEPS = 5;
constexpr float WAYPOINT_STEER_FACTOR = 1.5f;
constexpr uint32_t ATTR_PICK_UP_OFFSET = 72;      // pick-up bits: 0x40 ground, 0x80 air, 0x100 water
constexpr uint32_t PICK_UP_GROUND = 0x40;
constexpr uint32_t CF_SIGHT_CONE = 0x8000;        // sees only inside its cone (others all around)
constexpr uint32_t PATH_POINT_HAS_YAW = 0x1;
constexpr int32_t CREATURE_STATE_PATH_TURN = 11;
// A creature with slot 255 never gets a think frame.
constexpr uint8_t THINK_SLOT_NOT_LISTED = 255;

bool IsCreature(const ActorRecord* a)
{
    return ClassOf(&a->header) == CLASS_CREATURE;
}

// The player whose body the object is, or null.
PlayerRecord* BodyPlayer(ObjectHeader* o)
{
    // Non-actors, for which AsActor gives null, and actors without ACTOR_PLAYER_BODY both give
    // null.
    ActorRecord* a = AsActor(o);
    if (!a || !(a->flags & ACTOR_PLAYER_BODY)) return nullptr;
    return PlayerOfBody(o);
}

const MovementClass* RowMovement(const ActorAI* ai)
{
    // A null CurrentRow passes a null movement class on to the region queries.
    return ai->CurrentRow ? ai->CurrentRow->Movement : nullptr;
}

void Copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

// The point behind a bait, away from Target: the flat unit vector from Target to the bait (zero
// without a Target) at both radii plus 51.2, traced from the bait.
void BaitPoint(ActorRecord* viewer, ActorAI* ai, ObjectHeader* bait, float out[3], CollisionRegion** region)
{
    // Without a Target, or with the Target straight above or below, the direction stays zero and
    // the trace goes nowhere. For example, radii of 20 and 30 give a reach of 101.2.
    float dir[2] = {0.0f, 0.0f};
    if (ai->Target) {
        const float dx = bait->position[0] - ai->Target->position[0];
        const float dz = bait->position[2] - ai->Target->position[2];
        const float flat = std::sqrt(dx * dx + dz * dz);
        if (flat > 0.0f) {
            dir[0] = dx / flat;
            dir[1] = dz / flat;
        }
    }
    const float reach = ObjectRadius(bait) + ObjectRadius(&viewer->header) + BAIT_CLEARANCE;
    *region = bait->region;
    Copy3(out, bait->position);
    // out and *region are set to the bait's own position and region before the trace.
    TraceMoveTo(bait, bait->position[0] + dir[0] * reach, bait->position[1], bait->position[2] + dir[1] * reach, out,
                region, 0, 0);
}

// A creature's turn to choose: its place is among those the think counter passed this frame (the
// counter's place and the creatureThinkCount - 1 before it, round the list).
bool ThinkFrame(const ActorAI* ai)
{
    if (ai->ThinkSlot == THINK_SLOT_NOT_LISTED) return false;
    const WorldState& w = g_WorldState;
    // For example, with 10 creatures, a think count of 3, a counter of 1 and slot 9, behind is -8
    // + 10 = 2, below 3, so it thinks. Slot 5 gives 6, so it does not.
    int32_t behind = w.creatureRoundRobin - static_cast<int32_t>(ai->ThinkSlot);
    if (behind < 0) behind += w.creatureCount;
    return behind >= 0 && behind < w.creatureThinkCount;
}

void FillVector(TargetVector* v, const ActorRecord* object, int32_t kind, ObjectHeader* target, float yawDelta,
                const float goal[3])
{
    v->Kind = kind;
    v->Target = target;
    v->YawDelta = yawDelta;
    float d2 = 0.0f;
    for (int32_t i = 0; i < 3; ++i) {
        v->Goal[i] = goal[i];
        v->Delta[i] = goal[i] - object->header.position[i];
        d2 += v->Delta[i] * v->Delta[i];
    }
    v->Distance = std::sqrt(d2);
    Copy3(v->FlatGoal, v->Goal);
    Copy3(v->FlatDelta, v->Delta);
    v->FlatGoal[1] = 0.0f;
    v->FlatDelta[1] = 0.0f;
    // The flat copies drop y. For example, a delta of (3, 10, 4) gives a Distance of about 11.18
    // and a FlatDistance of 5.
    v->FlatDistance = std::sqrt(v->FlatDelta[0] * v->FlatDelta[0] + v->FlatDelta[2] * v->FlatDelta[2]);
}

// Kind 3, no target, the object's own position, zero vectors.
void StayVector(TargetVector* v, const ActorRecord* object)
{
    FillVector(v, object, TARGET_KIND_SEARCH, nullptr, 0.0f, object->header.position);
    std::memset(v->Delta, 0, sizeof v->Delta);
    std::memset(v->FlatDelta, 0, sizeof v->FlatDelta);
    v->Distance = v->FlatDistance = 0.0f;
}

// The nearest player a viewer may choose, with the sight it is looked at with; null for none.
ObjectHeader* PlayerCandidate(ActorRecord* viewer, ActorAI* ai, float* range, float* fieldH, float* fieldV)
{
    if (!g_Players.players) return nullptr;
    const float* p = viewer->header.position;
    PlayerRecord* player = nullptr;
    // A viewer that is a player's body searches with PlayersNearestAlive, passing its own player
    // record. Any other viewer takes PlayersNearest.
    if (PlayerRecord* own = BodyPlayer(&viewer->header)) player = PlayersNearestAlive(&g_Players, p[0], p[1], p[2], own);
    else player = PlayersNearest(&g_Players, p[0], p[1], p[2]);
    // A player with camera mode 0 or in the observe state gives no candidate.
    if (!player || player->cameraMode == 0 || player->state == PLAYER_STATE_OBSERVE) return nullptr;
    // A player the creatures treat as absent.
    if (player->unseenTimer > 0.0f) return nullptr;
    // The range is replaced only when region info exists; otherwise the caller's SIGHT_RANGE
    // stays.
    if (const RegionInfo* info = ObjectRegionInfo(&player->body.header)) *range = info->levelExtent - SIGHT_RANGE_MARGIN;
    const int32_t state = player->state;
    // Only unalerted creatures are affected, and the state is bounds-checked before indexing. For
    // example, a range of 1000 becomes 500 and the vertical field shrinks by a quarter.
    if (IsCreature(viewer) && !ai->Alerted && state >= 0 && state < PLAYER_STATE_COUNT &&
        (g_PlayerStates[state].flags & PSTATE_SURFACE)) {   // the stealth bit: swimming at the surface
        *fieldH = SIGHT_FIELD_H_STEALTH;
        *fieldV *= 0.75f;
        *range *= 0.5f;
    }
    return &player->body.header;
}

// Each candidate carries its own sight values, so the player's reduced stealth values apply to the
// player alone.
struct Candidate {
    ObjectHeader* object;
    float range;
    float fieldH;
    float fieldV;
    // This is the squared distance, which includes the candidate's vertical offset. It is used
    // only for ordering.
    float distance;
};

bool MovePasses(ActorRecord* viewer, ActorAI* ai, ObjectHeader* c)
{
    // An unalerted creature never accepts a move candidate.
    if (IsCreature(viewer) && !ai->Alerted) return false;
    // The override is measured flat from SearchPoint and compared squared.
    if (ObjectHasRangeOverride(&viewer->header)) {
        const float dx = c->position[0] - ai->SearchPoint[0];
        const float dz = c->position[2] - ai->SearchPoint[2];
        const float limit = ObjectRangeOverride(&viewer->header);
        if (dx * dx + dz * dz > limit * limit) return false;
    }
    // TargetPoint also writes AimYaw and AimHeight, so a candidate that passes leaves the aim set
    // toward it.
    return TargetPoint(viewer, ai, c) != 0;
}

bool AttackPasses(ActorRecord* viewer, ActorAI* ai, const Candidate& c)
{
    // A blocked line of sight rejects every viewer, creature or not.
    if (ActorSightBlocked(&viewer->header, nullptr, c.object)) return false;
    if (!IsCreature(viewer)) return true;
    // Creatures without CF_SIGHT_CONE see all around. A candidate that is seen makes the viewer
    // hear a noise of loudness 3 at the candidate's position.
    if (!(CreatureFlags(viewer) & CF_SIGHT_CONE) ||
        ActorInSightCone(viewer, c.object, c.range, c.fieldH, c.fieldV)) {
        CreatureHearNoise(viewer, ai, c.object->position, 3);
        return true;
    }
    // An alerted creature still accepts a candidate outside its cone.
    return ai->Alerted != 0;
}

} // namespace

// ---- Forced target --------------------------------------------------------------------------
void SetForcedTarget(ActorRecord* /*object*/, ActorAI* ai, ObjectHeader* target, float ticks)
{
    // PursuitUpdate counts the ticks down by g_FrameTicks.
    ai->ForcedTarget = target;
    ai->ForcedTargetTime = ticks;
}

// ---- Target kinds -----------------------------------------------------------------------------
int32_t TargetKind(ActorRecord* viewer, ActorAI* ai, ObjectHeader* target)
{
    // A viewer with no health stays, whatever its target.
    if (ai->Health <= 0) return TARGET_KIND_STAY;
    if (!target) return ai->Path.mode != 0 ? TARGET_KIND_PATH : TARGET_KIND_SEARCH;
    if (ai->Owner && target == static_cast<ObjectHeader*>(ai->Owner)) return TARGET_KIND_OWNER;
    if (ClassOf(target) == CLASS_THROWABLE) return TARGET_KIND_THROWABLE;
    if (ObjectTypeId(target) == TYPE_BAIT) return TARGET_KIND_BAIT;
    // On an arena level every remaining target is a plain TARGET, and neither fear nor burning is
    // checked.
    if (g_ArenaLevel) return TARGET_KIND_TARGET;
    if (PlayerRecord* player = BodyPlayer(target)) {
        // A fear timer makes the viewer flee unless it is the fearless type and the player holds
        // the flame thrower. A fear mark in mode 2 that names this viewer makes even the fearless
        // type flee.
        const bool exempt = viewer->typeId == TYPE_FEARLESS && player->currentWeapon == WEAPON_FLAME_THROWER;
        if (player->fearTimer > 0.0f && !exempt) return TARGET_KIND_FLEE;
        if (player->fearObject == &viewer->header && player->fearMode == MARK_MODE_FLEES) return TARGET_KIND_FLEE;
    }
    // Burning makes the viewer flee from any target, not only players, except for the fearless
    // type.
    if ((viewer->effectsMask & EFFECT_BURNING) && viewer->typeId != TYPE_FEARLESS) return TARGET_KIND_FLEE;
    return TARGET_KIND_TARGET;
}

// ---- Waypoints --------------------------------------------------------------------------------
int32_t TargetPoint(ActorRecord* viewer, ActorAI* ai, ObjectHeader* target)
{
    const int32_t kind = TargetKind(viewer, ai, target);
    const float* at = viewer->header.position;
    float goal[3];
    CollisionRegion* region = nullptr;
    const MovementClass* movement = RowMovement(ai);
    switch (kind) {
    case TARGET_KIND_FLEE:
        region = RegionFarthestNeighbour(&viewer->header, ai->PreviousRegion, target->position[0], target->position[1],
                                         target->position[2], nullptr, movement, goal);
        // Without a farthest neighbour region, the goal falls back to the target's own position.
        if (!region) {
            Copy3(goal, target->position);
            region = target->region;
        }
        break;
    case TARGET_KIND_SEARCH:
        Copy3(goal, ai->SearchPoint);
        region = ai->SearchRegion;
        break;
    case TARGET_KIND_PATH:
        if (const LevelPathPoint* point = PathFollowPoint(&ai->Path)) {
            Copy3(goal, point->position);
            region = point->region;
        } else {
            Copy3(goal, at);
            region = viewer->header.region;
        }
        break;
    case TARGET_KIND_STAY:
        Copy3(goal, at);
        region = viewer->header.region;
        break;
    case TARGET_KIND_BAIT: BaitPoint(viewer, ai, target, goal, &region); break;
    default:
        Copy3(goal, target->position);
        region = target->region;
        break;
    }
    float waypoint[3];
    if (!RegionPathWaypoint(&viewer->header, goal[0], goal[1], goal[2], region, movement, waypoint)) {
        // With no waypoint only flee still succeeds, by aiming straight at the goal.
        // ActorYawToPoint is relative, so viewer->yaw is added to make AimYaw absolute like
        // VecYawAngle.
        if (kind != TARGET_KIND_FLEE) return 0;
        ai->AimHeight = goal[1];
        ai->AimYaw = viewer->yaw + ActorYawToPoint(viewer, goal[0], goal[1], goal[2]);
        return 1;
    }
    ai->AimHeight = waypoint[1];
    if (!PointInRegionXZ(viewer->header.region, waypoint[0], waypoint[2])) ai->AimHeight += OFF_REGION_RISE;
    const float d[3] = {waypoint[0] - at[0], waypoint[1] - at[1], waypoint[2] - at[2]};
    // The facing yaw of the way to the waypoint (yaw faces (-sin, 0, -cos)).
    ai->AimYaw = VecYawAngle(d);
    return 1;
}

// ---- Sight --------------------------------------------------------------------------------------
int32_t ActorInSightCone(const ActorRecord* viewer, const ObjectHeader* target, float range, float fieldH, float fieldV)
{
    const ObjectHeader* v = &viewer->header;
    // Both eyes are measured as base plus vertical offset plus 0.9 of the height, and the range
    // test uses the 3D distance between them.
    const float viewerEye = v->position[1] + ObjectVerticalOffset(v) + EYE_FRACTION * ObjectHeight(v);
    const float targetEye = target->position[1] + ObjectVerticalOffset(target) + EYE_FRACTION * ObjectHeight(target);
    const float d[3] = {target->position[0] - v->position[0], targetEye - viewerEye, target->position[2] - v->position[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length > range) return 0;
    // The facing: the model's +z turned by the facing quaternion.
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    float f[3];
    ActorRotateVector(f, viewer, ahead);
    const float dFlat = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    const float fFlat = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    auto angle = [](float ax, float ay, float bx, float by) {
        const float la = std::sqrt(ax * ax + ay * ay);
        const float lb = std::sqrt(bx * bx + by * by);
        // A zero-length vector counts as angle 0, so a target straight above passes the horizontal
        // test.
        if (la == 0.0f || lb == 0.0f) return 0.0f;
        return std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0f, 1.0f));
    };
    // The fields are full widths, so only half of each is compared. For example, a fieldH of 120
    // degrees admits targets up to 60 degrees either side.
    if (angle(d[0], d[2], f[0], f[2]) > fieldH * 0.5f) return 0;
    // The vertical angle is taken between (flat length, height) pairs.
    if (angle(dFlat, d[1], fFlat, f[1]) > fieldV * 0.5f) return 0;
    return 1;
}

// ---- Choice -------------------------------------------------------------------------------------
ObjectHeader* ChooseTarget(ActorRecord* viewer, ActorAI* ai, int32_t attackMode, int32_t moveMode)
{
    // A forced target skips every check, including the cinema keys. In move mode TargetPoint still
    // sets the aim, and its result is ignored.
    if (ObjectHeader* forced = ai->ForcedTarget) {
        if (moveMode) TargetPoint(viewer, ai, forced);
        return forced;
    }
    const bool creature = IsCreature(viewer);
    // A creature whose medium mode is not 2 uses the narrower vertical field.
    const float fieldV = creature && ActorMediumMode(viewer, ai) != 2 ? SIGHT_FIELD_V_NARROW : SIGHT_FIELD_V;
    if (CinemaCameraActive()) {
        const int32_t key = CinemaCurrentKey();
        if (key < CINEMA_KEY_FIRST || key > CINEMA_KEY_LAST) return nullptr;
    }

    // The five slots fit the most adds possible: throwable, bait, owner, type 1613 and player.
    Candidate list[5];
    int32_t count = 0;
    auto add = [&](ObjectHeader* o, float range, float h, float v) {
        if (!o || o == &viewer->header) return;
        const float* p = viewer->header.position;
        const float dx = o->position[0] - p[0];
        const float dy = o->position[1] + ObjectVerticalOffset(o) - p[1];
        const float dz = o->position[2] - p[2];
        list[count++] = Candidate{o, range, h, v, dx * dx + dy * dy + dz * dz};
    };
    // Throwables and bait are offered only to creatures that already have an attack Target. The
    // pick-up bit is shifted by the medium; for example, medium 1 tests 0x80.
    if (moveMode && creature && ai->Target) {
        const int32_t medium = CreatureMedium(ai);
        if (AttrWord(viewer->header.attributes, ATTR_PICK_UP_OFFSET) & (PICK_UP_GROUND << medium))
            if (ActorRecord* t = NearestIdleThrowable(&g_WorldState, &viewer->header))
                add(&t->header, SIGHT_RANGE, SIGHT_FIELD_H, fieldV);
        if (CreatureCanDo(viewer, MASK_BAIT, medium))
            add(NearestType1615(&g_WorldState, &viewer->header), SIGHT_RANGE, SIGHT_FIELD_H, fieldV);
    }
    if (moveMode) {
        add(static_cast<ObjectHeader*>(ai->Owner), SIGHT_RANGE, SIGHT_FIELD_H, fieldV);
        add(NearestIdleType1613(&g_WorldState, &viewer->header), SIGHT_RANGE, SIGHT_FIELD_H, fieldV);
    }
    {
        float range = SIGHT_RANGE;
        float h = SIGHT_FIELD_H;
        float v = fieldV;
        if (ObjectHeader* player = PlayerCandidate(viewer, ai, &range, &h, &v)) add(player, range, h, v);
    }
    // Nearest first (equals keep their order); at most five, sorted in place without allocating.
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && list[j].distance < list[j - 1].distance; --j) std::swap(list[j], list[j - 1]);

    ObjectHeader* chosen = nullptr;
    // The nearest candidate that passes every enabled filter wins. With both modes on, it must
    // pass both.
    for (int32_t i = 0; i < count && !chosen; ++i) {
        if (moveMode && !MovePasses(viewer, ai, list[i].object)) continue;
        if (attackMode && !AttackPasses(viewer, ai, list[i])) continue;
        chosen = list[i].object;
    }
    // If nothing is chosen and searching finds no waypoint either, the search point resets to
    // where the object stands.
    if (moveMode && !chosen && !TargetPoint(viewer, ai, nullptr)) {
        Copy3(ai->SearchPoint, viewer->header.position);
        ai->SearchRegion = viewer->header.region;
    }
    return chosen;
}

// ---- Steering -----------------------------------------------------------------------------------
namespace {

// A probe is blocked by a wall, a world object or an object other than the target.
bool Blocked(const CollisionResult& r, const ObjectHeader* target)
{
    return r.wallRegion || (r.worldObject && r.worldObject != target) || (r.object && r.object != target);
}

} // namespace

float SteerAround(ActorRecord* viewer, float x, float y, float z, ObjectHeader* target, float factor)
{
    // d is relative to the current yaw. Only posed actors probe; others go straight.
    const float d = ActorYawToPoint(viewer, x, y, z);
    if (!(viewer->flags & ACTOR_POSED)) return d;
    const MovementClass* used = nullptr;
    CollisionResult probe{};
    ObjectProbeMove(&viewer->header, x, y, z, &used, &probe);
    if (!Blocked(probe, target)) return d;
    // The side tried first: a stable bit of the object (its serial counter).
    const float first = ((viewer->serial >> 10) & 1) ? -1.0f : 1.0f;
    const float reach = ObjectRadius(&viewer->header) * factor;
    const float* p = viewer->header.position;
    for (int32_t k = 1; k <= STEER_STEPS; ++k) {
        for (float side : {first, -first}) {
            // The probes alternate sides at each step (k=1 on both sides, then k=2 and so on),
            // each at the probe reach ahead along the tested yaw.
            float yaw = viewer->yaw + d + side * static_cast<float>(k) * STEER_STEP;
            const float tx = p[0] - std::sin(yaw) * reach;
            const float tz = p[2] - std::cos(yaw) * reach;
            CollisionResult r{};
            ObjectProbeMove(&viewer->header, tx, y, tz, &used, &r);
            if (Blocked(r, target)) continue;
            // The returned turn overshoots by 15 degrees. For example, the first free probe at k=2
            // on side +1 gives d plus 75 degrees, wrapped.
            float delta = d + side * (static_cast<float>(k) * STEER_STEP + STEER_EXTRA);
            WrapAngle(&delta);
            return delta;
        }
    }
    // If all ten probes are blocked, the unsteered direction is kept.
    return d;
}

// ---- Pursuit ------------------------------------------------------------------------------------
namespace {

void MoveVector(ActorRecord* object, ActorAI* ai, TargetVector* out)
{
    const float* at = object->header.position;
    // On a think frame, AI_CHASE_ATTACKER keeps the perceived target while TargetPoint finds a
    // way, and the flag is dropped once it fails. Otherwise a new target is chosen. Between think
    // frames the last target and aim are reused.
    if (ThinkFrame(ai)) {
        if ((ai->Flags & AI_CHASE_ATTACKER) && !ai->ForcedTarget) {
            if (!TargetPoint(object, ai, ai->PerceivedTarget)) ai->Flags &= ~AI_CHASE_ATTACKER;
        } else {
            ai->PerceivedTarget = ChooseTarget(object, ai, 0, 1);
        }
    }
    ObjectHeader* target = ai->PerceivedTarget;
    const int32_t kind = TargetKind(object, ai, target);
    // Objects without a creature area are treated as ground movers.
    const int32_t medium = CreatureAreaOf(ai) ? CreatureMedium(ai) : MEDIUM_GROUND;
    float goal[3];
    float keepOff = 0.0f;
    bool waypointed = true;
    if (target) {
        if (kind == TARGET_KIND_BAIT) {
            CollisionRegion* region = nullptr;
            BaitPoint(object, ai, target, goal, &region);
        } else {
            Copy3(goal, target->position);
            // In the air, the goal is raised to the target's eye height.
            if (medium == MEDIUM_AIR) goal[1] += EYE_FRACTION * ObjectHeight(target) + ObjectVerticalOffset(target);
        }
        // The keep-off is both radii plus 102.4 for the owner, and zero for a throwable or bait,
        // so those are reached.
        keepOff = ObjectRadius(&object->header) + ObjectRadius(target);
        if (kind == TARGET_KIND_OWNER) keepOff += OWNER_KEEP_OFF;
        if (kind == TARGET_KIND_THROWABLE || kind == TARGET_KIND_BAIT) keepOff = 0.0f;
        // Going for a target leaves the path.
        if (ai->Path.mode == 1) ai->Path.mode = 2;
        else if (ai->Path.mode == 3) ai->Path.mode = 4;
    } else {
        // Staying keeps the object's radius, but with the goal at its own position the flat
        // distance is 0 and no shift happens.
        keepOff = ObjectRadius(&object->header);
        switch (kind) {
        case TARGET_KIND_PATH:
            if (const LevelPathPoint* point = PathFollowPoint(&ai->Path)) Copy3(goal, point->position);
            else Copy3(goal, at);
            // Only path modes 2 and 4, the modes that going for a target switches to, follow
            // waypoints; modes 1 and 3 head straight for the point.
            waypointed = ai->Path.mode == 2 || ai->Path.mode == 4;
            keepOff = 0.0f;
            break;
        case TARGET_KIND_STAY:
            Copy3(goal, at);
            waypointed = false;
            if (medium == MEDIUM_WATER) goal[1] = ObjectLiquidSurface(&object->header);
            break;
        default: Copy3(goal, ai->SearchPoint); break;
        }
    }
    // AimOffset shifts every goal, whatever its kind.
    for (int32_t i = 0; i < 3; ++i) goal[i] += ai->AimOffset[i];
    if (keepOff > 0.0f) {
        const float dx = at[0] - goal[0];
        const float dz = at[2] - goal[2];
        const float flat = std::sqrt(dx * dx + dz * dz);
        // A goal right above or below the object has no flat direction: it stays.
        if (flat > 0.0f) {
            // The goal is pulled back toward the object along the flat line. For example, the
            // object at (0,0,0), the target at (10,0,0) and a keep-off of 4 give a goal of
            // (6,0,0).
            goal[0] += dx / flat * keepOff;
            goal[2] += dz / flat * keepOff;
        }
    }
    // In water the goal is never above the liquid surface.
    if (medium == MEDIUM_WATER) goal[1] = std::min(goal[1], ObjectLiquidSurface(&object->header));
    float yawDelta = 0.0f;
    if (waypointed) {
        const float eye = ObjectEyeHeight(&object->header);
        // The probe point lies one eye-height ahead along AimYaw from TargetPoint. Only the goal's
        // height is replaced, so x and z stay as kept off.
        const float px = at[0] - std::sin(ai->AimYaw) * eye;
        const float pz = at[2] - std::cos(ai->AimYaw) * eye;
        yawDelta = SteerAround(object, px, ai->AimHeight, pz, target, WAYPOINT_STEER_FACTOR);
        goal[1] = ai->AimHeight;
    } else {
        yawDelta = ActorYawToPoint(object, goal[0], goal[1], goal[2]);
    }
    FillVector(out, object, kind, target, yawDelta, goal);
}

void AimVector(ActorRecord* object, ActorAI* ai, TargetVector* out)
{
    // Target is re-chosen on think frames unless AI_TARGET_BY_ATTACK holds it, and a forced target
    // overrides that hold.
    if (ThinkFrame(ai) && (!(ai->Flags & AI_TARGET_BY_ATTACK) || ai->ForcedTarget))
        ai->Target = ChooseTarget(object, ai, 1, 0);
    int32_t kind = 0;
    ObjectHeader* target = ai->Target;
    // A creature in state 11 whose move kind is path faces along the path and ignores its attack
    // target.
    if (IsCreature(object) && ai->State == CREATURE_STATE_PATH_TURN &&
        TargetKind(object, ai, ai->PerceivedTarget) == TARGET_KIND_PATH) {
        kind = TARGET_KIND_PATH;
        target = nullptr;
    } else {
        kind = TargetKind(object, ai, target);
    }
    float goal[3];
    float delta = 0.0f;
    if (target) {
        Copy3(goal, target->position);
        delta = ActorYawToPoint(object, goal[0], goal[1], goal[2]);
    } else if (kind == TARGET_KIND_PATH) {
        const LevelPathPoint* point = PathFollowPoint(&ai->Path);
        if (point) {
            Copy3(goal, point->position);
            // A path point with the yaw bit set gives its own facing; otherwise the object faces
            // the point.
            delta = (static_cast<uint32_t>(point->word5) & PATH_POINT_HAS_YAW)
                        ? point->angle - object->yaw
                        : ActorYawToPoint(object, goal[0], goal[1], goal[2]);
        } else {
            Copy3(goal, object->header.position);
        }
    } else if (kind == TARGET_KIND_STAY) {
        Copy3(goal, object->header.position);
    } else {
        Copy3(goal, ai->SearchPoint);
        // While searching, the object turns back to its spawn yaw.
        delta = ai->SpawnYaw - object->yaw;
    }
    WrapAngle(&delta);
    FillVector(out, object, kind, target, delta, goal);
}

} // namespace

void PursuitUpdate(ActorRecord* object, ActorAI* ai, Pursuit* pursuit, int32_t withMove, int32_t withAim)
{
    if (ai->ForcedTarget) {
        // The timer drops once per call. For example, 30 ticks at 1 tick per frame lasts 30
        // frames, and reaching 0 or below clears the forced target.
        ai->ForcedTargetTime -= g_FrameTicks;
        if (ai->ForcedTargetTime <= 0.0f) {
            ai->ForcedTarget = nullptr;
            ai->ForcedTargetTime = 0.0f;
        }
    }
    // Both vectors are filled on every call, and a disabled one gets the object's own position
    // with zero deltas.
    if (withMove) MoveVector(object, ai, &pursuit->Move);
    else StayVector(&pursuit->Move, object);
    if (withAim) AimVector(object, ai, &pursuit->Aim);
    else StayVector(&pursuit->Aim, object);
}
