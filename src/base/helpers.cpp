// helpers.cpp -- searches in sorted key tables, the cosine ease, tagged routine fields and the
// (never armed) pending game-state restore.
#include "base/helpers.h"

#include <algorithm>
#include <cmath>

#include "base/math.h"

namespace {
PendingRestore g_PendingRestore;
}

int32_t BinarySearch(const uint32_t* values, int32_t count, uint32_t value)
{
    if (count <= 0) {
        return -1;
    }
    // The last key is never probed: when every other key is below value, only it can match.
    const uint32_t* at = std::lower_bound(values, values + count - 1, value);
    return *at == value ? static_cast<int32_t>(at - values) : -1;
}

int32_t FindKeyRange(const uint32_t* values, int32_t count, uint32_t value, int32_t* first,
                     int32_t* last)
{
    if (count <= 0) {
        return 0;
    }
    const uint32_t* end = values + count;
    const uint32_t* low = std::lower_bound(values, end, value);
    if (low == end || *low != value) {
        return 0;
    }
    const uint32_t* high = std::upper_bound(low, end, value);
    *first = static_cast<int32_t>(low - values);
    *last = static_cast<int32_t>(high - values) - 1;
    return 1;
}

float CosineEase(float x)
{
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    return (1.0f - std::cos(MATH_PI * x)) * 0.5f;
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
