// rumble.h -- rumble effects: the per-pad effect lists, effect start and stop, curve readers.
#pragma once

#include <cstdint>

#include "base/lists.h"

struct WorldState;

// Walks one rumble curve of the world data from its start.
struct CurveReader {
    const void* curve = nullptr;
    int32_t position = 0;
    float time = 0.0f;
};

// One row of the world data's rumble table: the two curves an effect follows.
struct RumbleEntry {
    uint16_t curveIds[2];
};

// The world data's rumble tables: the type keys in ascending order with one entry per key, and the
// curve records that entries name by id. Empty until the world data provides them.
struct RumbleTables {
    const uint32_t* typeKeys = nullptr;
    const RumbleEntry* entries = nullptr;
    int32_t entryCount = 0;
    const void* const* curves = nullptr;
    int32_t curveCount = 0;
};
extern RumbleTables g_RumbleTables;

struct RumbleEffect {
    ListLinks links = {};
    const RumbleEntry* entry = nullptr;
    uint32_t flags = 0;
    void* ownerData = nullptr;
    float param1 = 0.0f;
    float param2 = 0.0f;
    CurveReader curves[2];
    RumbleEffect** ownerHandle = nullptr;   // the owner's handle to this slot, or none
};

// A pad's effects: free and active slots, linked through the slots' links, and a spare word.
struct RumbleList {
    ListHeader free = {};
    ListHeader active = {};
    uint32_t spare = 0;
};

void InitCurveReader(CurveReader* reader, const void* curve);

// Empties both chains and puts the count slots on the free chain, in array order.
void RumbleListInit(RumbleList* list, RumbleEffect* slots, int32_t count);
// Takes the first free slot onto the active chain and fills it; null when no slot is free. When
// ownerHandle is given, the slot is stored there and remembered so that freeing clears it.
RumbleEffect* RumbleStart(RumbleList* list, const RumbleEntry* entry, uint32_t flags,
                          void* ownerData, float param1, float param2, RumbleEffect** ownerHandle);
// Returns every active slot to the free chain, clearing each owner's handle.
void RumbleStopAll(RumbleList* list);
// Sets (or with null clears) the owner handle that an effect keeps.
void RumbleSetBackRef(RumbleEffect* effect, RumbleEffect** ownerHandle);
// Starts one effect for every entry of the rumble type; returns the number started.
int32_t RumbleStartType(WorldState* world, RumbleList* list, uint32_t type, uint32_t flags,
                        void* ownerData, float param1, float param2);
