// statetable.h -- the state tables of the actors: the rows a class's objects switch between
// (enter and update routines, movement class, animation, row flags), the chains of nodes a class
// builds from them, the routine types the rows and the AI record hold, and path following.
#pragma once

#include <cstdint>

#include "base/helpers.h"   // RoutineOrTable: the animation field of state rows

struct ActorRecord;
struct ActorAI;
struct CollisionResult;
struct DamageRecord;
struct MovementClass;

using ActorRoutine = void (*)(ActorRecord* object, ActorAI* ai);
using ActorDrawRoutine = void (*)(ActorRecord* object, ActorAI* ai, void* view);
using ActorDamageRoutine = int32_t (*)(ActorRecord* object, ActorAI* ai, DamageRecord* damage);
using ActorHitRoutine = void (*)(ActorRecord* object, ActorAI* ai, void* hitter);
// What runs after the actor's move, with what the move met.
using ActorAfterMoveRoutine = void (*)(ActorRecord* object, ActorAI* ai, const CollisionResult* met);
// The bone's local matrix as it is posed, before its parent is applied; bone: its index.
using ActorNodeHook = void (*)(float* boneMatrix, ActorAI* ai, int32_t bone);

// ---- State tables -----------------------------------------------------------------------------
// One row of a state table. Rows are constant data shared by every object of a class.
struct StateEntry {
    int32_t Id;                       // -1 ends a node
    ActorRoutine Enter;               // once on entry; may be null
    ActorRoutine RowUpdate;           // each tick, through the class's update; may be null
    const MovementClass* Movement;    // the collision mover's class in this state
    RoutineOrTable Anim;              // key (0 keep, -1 none), selector routine or weighted key list
    float AnimSpeed;                  // negative: keep the previous speed
    int32_t BlendFrames;              // frames before the end at which a pass counts as done
    uint32_t Flags;                   // ROW_* below
};

inline constexpr int32_t STATE_END = -1;
inline constexpr int32_t STATE_NONE = -1;
// A node's id bits when they are not given: every lookup walks its rows.
inline constexpr uint64_t STATE_IDS_UNKNOWN = ~0ull;

// The ids 0..63 of a node's rows as bits, so that a lookup skips the nodes without its id; a row
// outside 0..63 makes the node's bits unknown.
constexpr uint64_t StateIdBits(const StateEntry* rows)
{
    uint64_t bits = 0;
    for (; rows && rows->Id != STATE_END; ++rows) {
        if (rows->Id < 0 || rows->Id > 63) return STATE_IDS_UNKNOWN;
        bits |= 1ull << rows->Id;
    }
    return bits;
}

// 1 when the rows' ids are known bits and strictly ascending: row n is then the n-th id of the
// bits, found without a walk.
constexpr uint8_t StateRowsDirect(const StateEntry* rows)
{
    if (StateIdBits(rows) == STATE_IDS_UNKNOWN) return 0;
    for (int32_t last = -1; rows && rows->Id != STATE_END; ++rows) {
        if (rows->Id <= last) return 0;
        last = rows->Id;
    }
    return 1;
}

// Ids below this are looked up in a chain's own table of rows (StateTable::found).
inline constexpr int32_t STATE_FOUND_IDS = 64;

// A node of a state-table chain: its rows (ended by id -1), the node looked at next, and its id
// bits (StateIdBits of the rows, or unknown) with whether its rows can be indexed by them. A class
// puts its override node in front of a generic one; the first row with an id wins. A node made
// by StateNode also holds, for each id below STATE_FOUND_IDS, the row a lookup from it finds in
// the whole chain (null: none), so such a lookup reads one word.
struct StateTable {
    const StateTable* next;
    const StateEntry* rows;
    uint64_t ids = STATE_IDS_UNKNOWN;
    uint8_t direct = 0;
    uint8_t chained = 0;                              // found is filled
    const StateEntry* found[STATE_FOUND_IDS] = {};
};

// The first row with the id in a chain, walking every node's rows.
constexpr const StateEntry* StateChainWalk(const StateTable* chain, int32_t id)
{
    for (const StateTable* node = chain; node; node = node->next) {
        for (const StateEntry* row = node->rows; row && row->Id != STATE_END; ++row) {
            if (row->Id == id) return row;
        }
    }
    return nullptr;
}

// A node over constant rows with its id bits and its chain's rows filled in. The nodes after it
// must not change once it is made; a lookup walks the chain for an id its table lacks.
constexpr StateTable StateNode(const StateTable* next, const StateEntry* rows)
{
    StateTable node{next, rows, StateIdBits(rows), StateRowsDirect(rows)};
    for (int32_t id = 0; id < STATE_FOUND_IDS; ++id) node.found[id] = StateChainWalk(&node, id);
    node.chained = 1;
    return node;
}

// Row flags.
inline constexpr uint32_t ROW_HEAD_LOOKS = 0x2;
inline constexpr uint32_t ROW_STOPS = 0x4;               // velocity zeroed on entry
inline constexpr uint32_t ROW_OWN_SPEED = 0x10;          // AnimSpeedScale ignored
inline constexpr uint32_t ROW_FORCE_ANIM = 0x20;         // the animation request is forced
inline constexpr uint32_t ROW_TURN_FIRST = 0x400;
inline constexpr uint32_t ROW_NO_PICKUP = 0x1000;
inline constexpr uint32_t ROW_COMBO = 0x2000;
inline constexpr uint32_t ROW_RECOVER = 0x4000;
inline constexpr uint32_t ROW_CARRIED = 0x10000;

// Path-follow record: mode (0 none, 1-2 forward, 3-4 backward), path index (255 none), node
// index (-1 none).
struct PathFollow {
    uint8_t mode;
    uint8_t path;
    int16_t node;
};
