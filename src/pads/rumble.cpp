// rumble.cpp -- rumble effects: the per-pad effect lists, effect start and stop, curve readers.
#include "pads/rumble.h"

#include <cstddef>

#include "base/helpers.h"

// Shared by every pad's rumble list. CurveById and RumbleStartType both read it, and both treat a
// null table or a zero count as nothing to play.
RumbleTables g_RumbleTables;

namespace {

// Byte offsets of the prev and next links inside a RumbleEffect, so the generic list helpers can
// thread effects through their embedded links on both the free and the active list.
constexpr size_t LINK_PREV = offsetof(RumbleEffect, links) + offsetof(ListLinks, prev);
constexpr size_t LINK_NEXT = offsetof(RumbleEffect, links) + offsetof(ListLinks, next);

// A freed slot may be reused at once: the owner must not keep a handle to it.
void ForgetOwner(RumbleEffect* slot)
{
    // Clears the owner's handle only while it still points at this slot, so a handle that has
    // moved on to another effect is left alone.
    if (slot->ownerHandle != nullptr && *slot->ownerHandle == slot) {
        *slot->ownerHandle = nullptr;
    }
    slot->ownerHandle = nullptr;
}

const void* CurveById(uint16_t id)
{
    const RumbleTables& tables = g_RumbleTables;
    // An absent table or an out-of-range id gives a null curve instead of an error.
    if (tables.curves == nullptr || id >= tables.curveCount) {
        return nullptr;
    }
    return tables.curves[id];
}

} // namespace

void InitCurveReader(CurveReader* reader, const void* curve)
{
    reader->curve = curve;
    reader->position = 0;
    reader->time = 0.0f;
}

void RumbleListInit(RumbleList* list, RumbleEffect* slots, int32_t count)
{
    ListInit(&list->free, LINK_PREV, LINK_NEXT);
    ListInit(&list->active, LINK_PREV, LINK_NEXT);
    // Every slot starts on the free list, so the list never holds more effects at once than the
    // slots it was given.
    for (int32_t i = 0; i < count; ++i) {
        slots[i].ownerHandle = nullptr;
        ListPushTail(&list->free, &slots[i]);
    }
    list->spare = 0;
}

RumbleEffect* RumbleStart(RumbleList* list, const RumbleEntry* entry, uint32_t flags,
                          void* ownerData, float param1, float param2, RumbleEffect** ownerHandle)
{
    // Takes the oldest free slot. With none free the start fails and returns null.
    auto* slot = static_cast<RumbleEffect*>(list->free.head);
    if (slot == nullptr) {
        return nullptr;
    }
    ListRemove(&list->free, slot);
    ListPushTail(&list->active, slot);
    slot->entry = entry;
    slot->flags = flags;
    slot->ownerData = ownerData;
    slot->param1 = param1;
    slot->param2 = param2;
    slot->ownerHandle = ownerHandle;
    if (ownerHandle != nullptr) {
        *ownerHandle = slot;
    }
    // Both curve readers restart at position 0 and time 0. A null entry leaves them with no curve.
    for (int32_t i = 0; i < 2; ++i) {
        InitCurveReader(&slot->curves[i], entry != nullptr ? CurveById(entry->curveIds[i]) : nullptr);
    }
    return slot;
}

void RumbleStopAll(RumbleList* list)
{
    // Drains the active list into the free list and drops each owner handle, so no owner keeps a
    // pointer to a slot that may be reused.
    while (list->active.head != nullptr) {
        auto* slot = static_cast<RumbleEffect*>(list->active.head);
        ListRemove(&list->active, slot);
        ForgetOwner(slot);
        ListPushTail(&list->free, slot);
    }
}

void RumbleSetBackRef(RumbleEffect* effect, RumbleEffect** ownerHandle)
{
    if (effect != nullptr) {
        effect->ownerHandle = ownerHandle;
    }
}

// The world's rumble tables are g_RumbleTables, which the world data fills when it loads.
int32_t RumbleStartType(WorldState* /*world*/, RumbleList* list, uint32_t type, uint32_t flags,
                        void* ownerData, float param1, float param2)
{
    const RumbleTables& tables = g_RumbleTables;
    if (tables.typeKeys == nullptr || tables.entries == nullptr || tables.entryCount <= 0) {
        return 0;
    }
    int32_t first = 0;
    int32_t last = -1;
    // Gets the inclusive index range of entries keyed by type. For example, first 2 and last 4 try
    // three starts.
    if (FindKeyRange(tables.typeKeys, tables.entryCount, type, &first, &last) == 0) {
        return 0;
    }
    int32_t started = 0;
    for (int32_t i = first; i <= last; ++i) {
        // Effects started here have no owner handle. Once free slots run out the remaining entries
        // are skipped, and only the effects that did start are counted.
        if (RumbleStart(list, &tables.entries[i], flags, ownerData, param1, param2, nullptr) != nullptr) {
            started += 1;
        }
    }
    return started;
}
