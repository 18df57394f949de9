// helpers.cpp -- searches in sorted key tables, the cosine ease, tagged routine fields and the
// (never armed) pending game-state restore.
#include "core/helpers.h"

#include <cmath>

#include "core/math.h"

namespace {
// The one pending-restore record. Within this file it is only cleared or counted down, so block
// stays null and the getters below report nothing pending.
PendingRestore g_PendingRestore;
}

// Lower-bound search over keys sorted ascending: lo settles on the first index whose key is not
// below value, then equality decides. With {2,5,5,9}, value 5 gives 1, while value 6 ends at index
// 3 (key 9) and gives -1.
int32_t BinarySearch(const uint32_t* values, int32_t count, uint32_t value)
{
    if (count <= 0) {
        return -1;
    }
    int32_t lo = 0, hi = count - 1;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (values[mid] < value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return values[lo] == value ? lo : -1;
}

// Two lower-bound passes find the first key not below value and the first key above it; first and
// last are written only when 1 is returned. With {2,5,5,9} and value 5 the passes end at 1 and 3,
// so first is 1 and last is 2.
int32_t FindKeyRange(const uint32_t* values, int32_t count, uint32_t value, int32_t* first,
                     int32_t* last)
{
    if (count <= 0) {
        return 0;
    }
    // Lowest index whose key is not below value.
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (values[mid] < value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == count || values[lo] != value) {
        return 0;
    }
    int32_t low = lo;
    // Lowest index whose key is above value.
    hi = count;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (values[mid] <= value) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    *first = low;
    *last = lo - 1;
    return 1;
}

// The input is clamped to 0..1, so 0 gives 0, 0.5 gives 0.5 and 1 gives 1, with zero slope at both
// ends.
float CosineEase(float x)
{
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return (1.0f - std::cos(MATH_PI * x)) * 0.5f;
}

RoutineOrTable RoutineFieldKey(int32_t key)
{
    RoutineOrTable field;
    field.tag = RoutineTag::Key;
    field.key = key;
    return field;
}

RoutineOrTable RoutineFieldRoutine(AnimSelector routine)
{
    RoutineOrTable field;
    field.tag = RoutineTag::Routine;
    field.routine = routine;
    return field;
}

RoutineOrTable RoutineFieldKeyList(const int16_t* keyList)
{
    RoutineOrTable field;
    field.tag = RoutineTag::KeyList;
    field.keyList = keyList;
    return field;
}

int32_t IsCodeAddress(const RoutineOrTable& field)
{
    return field.tag == RoutineTag::Routine && field.routine != nullptr ? 1 : 0;
}

int32_t IsDataTableAddress(const RoutineOrTable& field)
{
    return field.tag == RoutineTag::KeyList && field.keyList != nullptr ? 1 : 0;
}

void ClearPendingRestore()
{
    g_PendingRestore.block = nullptr;
    g_PendingRestore.mode = 0;
    g_PendingRestore.frames = 0;
}

const void* GetPendingRestore() { return g_PendingRestore.block; }

void DropPendingRestoreBlock() { g_PendingRestore.block = nullptr; }

// A zero count does nothing; the step that brings the count to zero also clears mode and leaves
// block as it was.
void PendingRestoreTick()
{
    if (g_PendingRestore.frames != 0) {
        g_PendingRestore.frames -= 1;
        if (g_PendingRestore.frames == 0) {
            g_PendingRestore.mode = 0;
        }
    }
}

int32_t ApplyPendingRestore()
{
    // Nothing arms a block, so there is never a saved state to copy back.
    return 0;
}

int32_t GetPendingRestoreLevel() { return g_PendingRestore.block ? g_PendingRestore.level : 0; }
