// persist.h -- persistent bits: what the player changed in each level (instance, grid-object
// and event bits, link-group counters) and which regions the automap revealed, kept in two
// byte images copied from the data image's templates.
#pragma once

#include <cstdint>

#include "data/tables.h"
#include "world/worldstate.h"

// Template copies (synchronous reads of the data image). A template larger than its image, or
// absent, is refused: reported, the image unchanged, and for A the loaded word 0. 1 when copied.
int32_t CopyPersistentTemplateA(WorldState* world);
int32_t CopyPersistentTemplateB(WorldState* world);

// Unless a saved game waits: reloads both templates. Always: weapon range 0..34 and the
// current cheat mask recorded.
void ResetPersistentState(WorldState* world);
// Each reloads one template unless a saved game waits.
void ResetLevelProgressBits(WorldState* world);
void ResetAutomapBits(WorldState* world);

// Instance bits of level-placed actors (index = position in the level actor array).
void SetInstanceBit(WorldState* world, const ActorRecord* actor, int32_t on);
void SetInstanceBitOfLevel(WorldState* world, int32_t levelSlot, int32_t index, int32_t on);
int32_t TestInstanceBit(const WorldState* world, const ActorRecord* actor);
void SetClass3InstanceBits(WorldState* world);
void ClearClass3InstanceBits(WorldState* world);

// Grid-object bits (index = the grid object's persistent index word) and event bits (index =
// the level event's persistent-bit byte), of the current level.
void SetGridObjectBit(WorldState* world, int32_t index, int32_t on);
int32_t TestGridObjectBit(const WorldState* world, int32_t index);
void SetEventBit(WorldState* world, int32_t index, int32_t on);
int32_t TestEventBit(const WorldState* world, int32_t index);

// Link-group counters, by key (-1 for a key absent from "link group types") or by position.
int32_t LinkGroupCounter(const WorldState* world, int32_t key);
// Subtracts 1, wrapping as a byte (0 becomes 255).
void DecrementLinkGroupCounter(WorldState* world, int32_t position);
int32_t LinkGroupCounterIsZero(const WorldState* world, int32_t position);
// The number of link-group counters of the current game.
int32_t LinkGroupCounterCount(const WorldState* world);

// Automap bits of the current level (index = region index).
void SetAutomapBit(WorldState* world, int32_t index, int32_t on);
int32_t TestAutomapBit(const WorldState* world, int32_t index);
// The automap bit array of a level slot (empty when there is none).
ByteView AutomapBitsOfLevel(const WorldState* world, int32_t levelSlot);

// Bit n of an array: bit n % 8 of byte n / 8. Out-of-range indexes read 0 and write nothing.
int32_t BitArrayTest(ByteView bits, int32_t n);
