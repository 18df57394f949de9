// pursuit.h -- target choice and pursuit: whom a thinking object attacks, where it goes, and
// the sight-cone and obstacle tests it decides by. PursuitUpdate and SetForcedTarget, which
// the other folders call, are declared in actors.h.
#pragma once

#include <cstdint>

#include "actors/actors.h"

// Target kinds (TargetKind), in the order they are tested.
inline constexpr int32_t TARGET_KIND_TARGET = 0;     // go for the target
inline constexpr int32_t TARGET_KIND_FLEE = 1;       // a neighbouring region far from it
inline constexpr int32_t TARGET_KIND_OWNER = 2;      // the owner, kept at a distance
inline constexpr int32_t TARGET_KIND_SEARCH = 3;     // SearchPoint
inline constexpr int32_t TARGET_KIND_PATH = 4;       // the current path point
inline constexpr int32_t TARGET_KIND_THROWABLE = 5;  // the throwable itself, to pick it up
inline constexpr int32_t TARGET_KIND_STAY = 6;       // no health: stay
inline constexpr int32_t TARGET_KIND_BAIT = 7;       // a point behind the bait

// Sight of target choice: range 2048, 140 degrees across, 105 (45 outside behaviour kind 2) up.
inline constexpr float SIGHT_RANGE = 2048.0f;
inline constexpr float SIGHT_FIELD_H = 2.4434609f;
inline constexpr float SIGHT_FIELD_V = 1.8325958f;
inline constexpr float SIGHT_FIELD_V_NARROW = 0.7853982f;
inline constexpr float SIGHT_FIELD_H_STEALTH = 1.832596f;

// 0..7: see the target kinds above.
int32_t TargetKind(ActorRecord* viewer, ActorAI* ai, ObjectHeader* target);
// The target the object chooses now (attack mode: whom to aim at; move mode: where to go), or
// none. Move mode also keeps AimYaw and AimHeight toward the choice's next waypoint.
ObjectHeader* ChooseTarget(ActorRecord* viewer, ActorAI* ai, int32_t attackMode, int32_t moveMode);
// Sets AimYaw and AimHeight toward the next waypoint to the goal of the target's kind; 0 when
// no way was found.
int32_t TargetPoint(ActorRecord* viewer, ActorAI* ai, ObjectHeader* target);
// 1 when the target's eye is within range of the viewer's eye and inside both fields (radians,
// full widths) around the viewer's facing.
int32_t ActorInSightCone(const ActorRecord* viewer, const ObjectHeader* target, float range, float fieldH,
                         float fieldV);
// The yaw delta toward the point, turned aside (30 degrees at a time, up to 150, then 15 more)
// when a drawn object's way there is blocked by anything but the target.
float SteerAround(ActorRecord* viewer, float x, float y, float z, ObjectHeader* target, float factor);
