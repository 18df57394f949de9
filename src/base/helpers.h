// helpers.h -- small core routines: searches in sorted key tables, the cosine ease, the tagged
// routine field of state rows, and the pending game-state restore.
#pragma once

#include <cstdint>

// ---- Sorted key tables ----------------------------------------------------------------------
// Index of value in an ascending table, or -1 (also for count 0). With repeated keys it finds
// the first position the search narrows to, which is the lowest index holding the value.
int32_t BinarySearch(const uint32_t* values, int32_t count, uint32_t value);
// For an ascending table with repeated keys: 1 with *first and *last the lowest and highest
// index holding value, or 0 (outputs untouched) when it is absent or count is 0.
int32_t FindKeyRange(const uint32_t* values, int32_t count, uint32_t value, int32_t* first,
                     int32_t* last);

// (1 - cos(pi x)) / 2 with x clamped to 0..1.
float CosineEase(float x);

// ---- Routine fields of state rows -----------------------------------------------------------
// A state row's animation field holds a selector routine, a weighted key list (int16 pairs
// (key, weight) ended by key -1), or a plain key. The field carries its kind as a tag rather
// than telling code from data by address.
struct ActorRecord;
struct ActorAI;
using AnimSelector = int32_t (*)(ActorRecord* object, ActorAI* ai);

enum class RoutineTag : uint8_t { Key, Routine, KeyList };

struct RoutineOrTable {
    RoutineTag tag = RoutineTag::Key;
    int32_t key = 0;                       // RoutineTag::Key
    AnimSelector routine = nullptr;        // RoutineTag::Routine
    const int16_t* keyList = nullptr;      // RoutineTag::KeyList
};

// constexpr, so that state rows stay constant data.
constexpr RoutineOrTable RoutineFieldKey(int32_t key)
{
    return RoutineOrTable{RoutineTag::Key, key, nullptr, nullptr};
}
constexpr RoutineOrTable RoutineFieldRoutine(AnimSelector routine)
{
    return RoutineOrTable{RoutineTag::Routine, 0, routine, nullptr};
}
constexpr RoutineOrTable RoutineFieldKeyList(const int16_t* keyList)
{
    return RoutineOrTable{RoutineTag::KeyList, 0, nullptr, keyList};
}

// 1 when the field is a routine to call.
int32_t IsCodeAddress(const RoutineOrTable& field);
// 1 when the field is a data record (a key list) to read.
int32_t IsDataTableAddress(const RoutineOrTable& field);

// ---- Pending game-state restore -------------------------------------------------------------
// A console mechanism whose interface the game loop, gameplay start and player code call but
// which nothing in the program arms: the block stays none, so the restore paths never run.
struct PendingRestore {
    const void* block = nullptr;
    int32_t mode = 0;
    int32_t frames = 0;
    int32_t level = 0;
};

void ClearPendingRestore();
// The pending block, or null (always null here).
const void* GetPendingRestore();
void DropPendingRestoreBlock();
// Counts the frames down; at 0 the mode returns to 0.
void PendingRestoreTick();
// Copies the saved player states back when a block is pending; returns 1 when it did (never).
int32_t ApplyPendingRestore();
// The level to restore, meaningful only while a block is pending.
int32_t GetPendingRestoreLevel();
