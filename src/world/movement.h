// movement.h -- movement with collision: the movement classes, the collision result record, the
// collide-and-slide mover with its contact responses and region pass, and the probes, traces,
// currents, step sounds and region paths built on it.
#pragma once

#include <cstdint>

#include "data/tables.h"

struct ActorRecord;
struct CacheBlock;
struct CollisionRegion;
struct ObjectHeader;
struct RegionInfo;
struct WorldState;

// ---- Movement classes -----------------------------------------------------------------------
inline constexpr int32_t MOVEMENT_CLASS_COUNT = 34;
// The row of the line-of-sight traces (creatures' sight, particles' clear-line checks).
inline constexpr int32_t MOVEMENT_ROW_SIGHT = 26;

// Response kinds of a contact.
inline constexpr uint8_t RESPONSE_IGNORE = 0;
inline constexpr uint8_t RESPONSE_STOP = 1;
inline constexpr uint8_t RESPONSE_SLIDE = 2;
inline constexpr uint8_t RESPONSE_BOUNCE = 3;
inline constexpr uint8_t RESPONSE_SLIDE_KEEP_SPEED = 4;
inline constexpr uint8_t RESPONSE_BLEND = 5;
inline constexpr uint8_t RESPONSE_BOUNCE_OR_SLIDE = 6;   // slides while following a slope
inline constexpr uint8_t RESPONSE_PASS = 7;

// Class flag bits the mover tests.
inline constexpr uint32_t MOVE_SKIP_DEAD = 0x00000001;
inline constexpr uint32_t MOVE_ONE_CONTACT = 0x00000004;
inline constexpr uint32_t MOVE_RECORD_SPECIAL = 0x00000008;
inline constexpr uint32_t MOVE_IGNORE_DOORS = 0x00000010;
inline constexpr uint32_t MOVE_HITS_SIMPLES = 0x00000020;
inline constexpr uint32_t MOVE_ONLY_INTO_STEEP = 0x00000040;
inline constexpr uint32_t MOVE_IGNORE_SPECIAL_BORDER = 0x00000080;
inline constexpr uint32_t MOVE_GRAVITY = 0x00004000;
inline constexpr uint32_t MOVE_FOLLOW_SLOPE = 0x00008000;
inline constexpr uint32_t MOVE_CLIMBS = 0x00010000;
inline constexpr uint32_t MOVE_ONE_WAY = 0x00020000;
inline constexpr uint32_t MOVE_CAPS = 0x00100000;
inline constexpr uint32_t MOVE_THREE_CONTACTS = 0x00200000;
inline constexpr uint32_t MOVE_CEILING_AT_TOP = 0x00400000;
inline constexpr uint32_t MOVE_END_AT_WALL = 0x00800000;
inline constexpr uint32_t MOVE_STATIC_GEOMETRY = 0x01000000;
inline constexpr uint32_t MOVE_FIRST_SURFACE_ENDS = 0x20000000;
inline constexpr uint32_t MOVE_BOXES = 0x40000000;

struct MovementClass {
    uint32_t flags;
    uint8_t objectResponse;
    uint8_t wallResponse;             // 0 also switches the region pass off
    uint8_t floorResponse;            // 0 also switches floor contacts and settling off
    float gravity;                    // units per second squared, negative down
    float bounce;
    float friction;
    float airDrag;
    float liquidDrag;
};

// The 34 class records. Rows 25, 27, 28 and 32 are recognised by identity: a copy never counts.
extern MovementClass g_MovementClasses[MOVEMENT_CLASS_COUNT];
MovementClass* MovementClassRow(int32_t row);

// Rebuilds the 34 records from the class table (undoing run-time edits). At start-up, on every
// level load and when play restarts.
void CollisionInitClasses();

// ---- The collision result -------------------------------------------------------------------
inline constexpr int32_t NODE_RECORD_SIZE = 112;

struct CollisionResult {
    // Object contact.
    ObjectHeader* object;
    CollisionRegion* objectRegion;
    float objectPoint[3];
    int32_t objectValue;              // -1, or the model node hit
    uint8_t objectNode[NODE_RECORD_SIZE];
    // World-object contact (platforms, doors).
    ObjectHeader* worldObject;
    CollisionRegion* worldObjectRegion;
    float worldObjectPoint[3];
    // Wall contact.
    CollisionRegion* wallRegion;
    float wallPoint[3];
    int32_t wallEdge;                 // 0..2
    // Floor or ceiling contact.
    int32_t floorKind;                // 0 none, 1 floor, 2 ceiling
    CollisionRegion* floorRegion;
    float floorPoint[3];
    // Liquid surface or special static geometry.
    CollisionRegion* liquidRegion;
    float liquidPoint[3];
    int32_t liquidKind;               // 1 liquid, 7 and 8 the group kinds, or a geometry kind
    // The velocity after this frame's gravity and drag, and the last accepted plane normal.
    float velocity[3];
    float normal[3];
};

// Clears the contact slots and sets the object contact's value to -1.
void CollisionResultReset(CollisionResult* result);

// ---- The move context and the contact responses ---------------------------------------------
// What a contact writes when its iteration ends with it.
enum class ContactSlot : uint8_t { None, Object, WorldObject, Wall, Floor, Liquid };

struct ContactShape {
    int32_t kind;                     // 0 none, 1 plane, 2 cylinder
    float vector[3];                  // plane normal or cylinder centre
    float radius;
};

struct MoveContext {
    ObjectHeader* object;
    const MovementClass* movement;
    CollisionResult* result;          // the caller's record the move writes (null outside a move)
    float fraction;                   // earliest contact of this iteration (1 none)
    int32_t kind;                     // 0 none, 1 continue uncounted, 2 stop, 3 slide on
    float velocity[3];
    float newTarget[3];
    float point[3];
    ContactSlot slot;                 // where the contact is recorded
    ObjectHeader* slotObject;
    int32_t slotValue;
    float target[3];
    float move[3];
    ContactShape previous;
    ContactShape shape;
    bool moreContacts;
    bool gravity;
    bool startFloorNotSolid;          // the start region's group floor holds nothing
    bool slope;                       // slope following active
    bool stop;                        // no further pass this iteration
    bool liquidSeen;                  // a liquid surface was recorded in this move
};

// Accepts a plane contact when it is the earliest so far and applies the response of that kind.
// 1 when accepted.
int32_t ContactResolve(MoveContext* ctx, const float normal[3], const float point[3], int32_t oneSided,
                       int32_t kind, float friction, int32_t allowBehind);
// A vertical cylinder to meet: its centre and radius, and the height window [bottom, top] in
// which the entry point must lie (tested when top > bottom).
struct ContactCylinder {
    const float* centre;              // 3 floats
    float radius;
    float top;
    float bottom;
};
// How a cylinder contact is taken: the response kind and friction, and the tests it passes.
struct ContactRule {
    int32_t kind;
    float friction;
    int32_t oneSided;                 // only a move against the contact plane's normal meets it
    int32_t approach;                 // only a move toward the centre meets the cylinder
    int32_t allowBehind;              // a mover already inside (up to a fifth of its move) meets it
};
// Contact with a vertical cylinder: the vertical plane touching it where the move enters it.
int32_t CylinderContact(MoveContext* ctx, const ContactCylinder& cylinder, const ContactRule& rule);
// No contact: fraction 1, kind 0, nothing to record.
void ContactClear(MoveContext* ctx);
// The region the mover enters crossing edge i of from at the point, or null (a wall).
CollisionRegion* RegionCrossAllowed(MoveContext* ctx, CollisionRegion* from, int32_t edge, const float point[3]);

// The five passes of an iteration in order: object cylinders, static geometry, object boxes,
// the move's rectangle, the region mesh. An empty slot is skipped.
using CollisionPass = void (*)(MoveContext* ctx);
inline constexpr int32_t COLLISION_PASS_COUNT = 5;
extern CollisionPass g_CollisionPasses[COLLISION_PASS_COUNT];
void ObjectCylinderPass(MoveContext* ctx);
void StaticGeometryPass(MoveContext* ctx);
void ObjectBoxPass(MoveContext* ctx);
void MoveRectanglePass(MoveContext* ctx);
void RegionPass(MoveContext* ctx);

// ---- Object and static-geometry passes --------------------------------------------------------
inline constexpr int32_t MAX_PASS_CANDIDATES = 128;
// Kinds of a world object's solid (attribute s16 at +24).
inline constexpr int32_t SOLID_SLAB = 0;
inline constexpr int32_t SOLID_CYLINDER = 1;
inline constexpr int32_t SOLID_BOX = 2;
inline constexpr float SOLID_SLAB_HALF = 10240.0f;
inline constexpr float CARRY_CLEARANCE = 0.4096f;

// The 8 corners of a world object's solid (bottom ring then top ring), widened for the other
// object when one is given. 0 when the object has no solid of a known kind.
int32_t WorldObjectSolid(const ObjectHeader* worldObject, float corners[8][3], const ObjectHeader* other);
// The height of the top of the object's own solid at (x, z).
float SolidTopHeightAt(const ObjectHeader* worldObject, float x, float z);
// Slab tests of the move against a box {min x, y, z, max x, y, z} and an x-z rectangle {min x,
// min z, max x, max z}: 1 with the entry fraction (0 when the start is inside) when the move
// enters within its length.
int32_t RayBoxEntry(const MoveContext* ctx, const float box[6], float* fraction);
int32_t RayRectEntry(const MoveContext* ctx, const float rect[4], float* fraction);

// Pass 2's walk of one static object's collision lists over its expanded "stat geometry"
// bytes: 1 when every list was sound, 0 when one was bad (and skipped).
struct StaticObject;
int32_t StaticCollisionListsWalk(MoveContext* ctx, StaticObject* object, ByteView geometry);
// Pass 2 reads an object's geometry through this (default: the cache's; tests may hand their own).
using StaticGeometrySource = ByteView (*)(StaticObject* object, CacheBlock** held);
void StaticGeometrySourceSet(StaticGeometrySource source);

// ---- Moving -----------------------------------------------------------------------------------
// Moves the object toward (x, y, z) under the class; the number of counted contacts (at most 1,
// 2 or 3 by the class). Movers that move by velocity pass their own position. The move's contacts
// go to the caller's result (null when only the count matters): its contact slots are cleared
// first; the velocity is written only under gravity and the normal only when a contact was met,
// so a caller that reads those keeps one record for its moves (or seeds it).
int32_t MoveWithCollision(ObjectHeader* object, float x, float y, float z, const MovementClass* movement,
                          CollisionResult* result);

// A trial move under the class chosen for the object (rows 21-24); the object's header, velocity,
// push and stood-on object are given back. The contact count; the class used; the trial's result
// when asked for.
int32_t ObjectProbeMove(ObjectHeader* object, float x, float y, float z, const MovementClass** used,
                        CollisionResult* result = nullptr);
// 1 when a trial move under a copy of the class (object response 0, wall response 1) touches
// neither an object nor a wall; the object is given back as by ObjectProbeMove.
int32_t ObjectCanMoveTo(ObjectHeader* object, float x, float y, float z, const MovementClass* movement,
                        CollisionResult* result = nullptr);
// Traces the object toward the point under row 27 with the given floor and object responses and
// a private result, then gives back its header. reached = (x, y as asked, z) of where it got.
int32_t TraceMoveTo(ObjectHeader* object, float x, float y, float z, float reached[3], CollisionRegion** region,
                    int32_t floorResponse, int32_t objectResponse);

// A region group's current on the object: push, yaw, position and vertical speed.
void ObjectApplyRegionCurrent(ObjectHeader* object, const RegionInfo* info, float position[3], int32_t directional);
// The footstep of the ground under the object, heard by the creatures as a noise of kind 1.
void ObjectPlayStepSound(ObjectHeader* object);
// The footstep effect of a surface kind (-1 none).
int32_t StepSoundForSurface(int32_t kind);

// ---- Region paths -----------------------------------------------------------------------------
inline constexpr int32_t PATH_SEARCH_NODES = 150;
inline constexpr float PATH_SEARCH_BOX = 5120.0f;

// The next point toward the target region along the region graph; 0 when no path exists.
int32_t RegionPathWaypoint(ObjectHeader* object, float x, float y, float z, CollisionRegion* target,
                           const MovementClass* movement, float out[3]);
// The reachable neighbour of the object's region whose centroid lies farthest from the point.
CollisionRegion* RegionFarthestNeighbour(ObjectHeader* object, CollisionRegion* excluded, float x, float y, float z,
                                         CollisionRegion* fallback, const MovementClass* movement, float out[3]);

// ---- Noise --------------------------------------------------------------------------------------
// Every creature of the frame's creatures list hears a noise of the kind at the point.
void AlertActorsToNoise(WorldState* world, int32_t kind, const float point[3]);
