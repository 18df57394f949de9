// unpack.h -- RNC unpacking inside the data cache's post-load routines: a packed block is
// replaced by its unpacked form before a routine converts it further.
#pragma once

#include <cstdint>

#include "data/cache.h"

// Unpacks the request's current block when it holds RNC packed data (decompressor thread).
//  - packed: the output goes to a new block, at the heap top and locked when toTop is set (an
//    intermediate that the calling routine replaces), else with the request's flags; it is
//    committed in place of the packed block. 1.
//  - not packed, toTop set: nothing changes. 1.
//  - not packed, toTop clear: the data is copied to a block with the request's flags and
//    committed, so it leaves the heap top. 1.
//  - no room for the output now: null commit, so the request yields null and the caller asks
//    again later. 0.
//  - bad packed data, or an unpacked size that can never fit the heap: the request is rejected
//    ("Bad data block at 0x%08X: RNC <reason>", once) and its key is never loaded again. 0.
int32_t UnpackIfRnc(CacheRequestRecord* request, int32_t toTop);

// The plain unpacking post-load routine, UnpackIfRnc (request, 0): game data and level loading
// attach it to table entries that need nothing but unpacking.
void UnpackIfRncRoutine(void* context, CacheRequestRecord* request);
