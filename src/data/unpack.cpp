// unpack.cpp -- RNC unpacking of data cache requests on the decompressor thread.
#include "data/unpack.h"

#include "data/cache_state.h"
#include "data/rnc.h"

#include <cstdio>
#include <cstring>

namespace {

// Bytes the cache can give its blocks: the heap past the fixed tables that set-up put at its
// bottom (the hash is the last of them). Fixed from start-up on.
uint32_t BlockSpace()
{
    CacheLock();
    const HashSlot* hash = g_Cache.hash;
    const uint8_t* tablesEnd = hash ? reinterpret_cast<const uint8_t*>(hash + g_Cache.hashSlots) : nullptr;
    const uint8_t* end = g_Cache.heap.end;
    CacheUnlock();
    if (!tablesEnd || tablesEnd >= end) return 0;
    return static_cast<uint32_t>(end - tablesEnd) & ~uint32_t{15};
}

// True when an output of outSize bytes could ever sit beside the raw block it is made from:
// the raw block stays in the heap until the output is committed.
bool CanEverFit(uint32_t rawSize, uint32_t outSize)
{
    const uint64_t need = uint64_t{HeapNeed(outSize)};
    const uint64_t rawNeed = uint64_t{HeapNeed(rawSize)};
    return need != 0 && rawNeed != 0 && need + rawNeed <= BlockSpace();
}

void Reject(CacheRequestRecord* request, RncStatus status)
{
    char reason[48];
    snprintf(reason, sizeof reason, "RNC %s", RncStatusName(status));
    CacheRejectRequest(request, reason);
}

int32_t UnpackPacked(CacheRequestRecord* request, const CacheBlock* raw, const RncHeader& header,
                     int32_t toTop)
{
    if (!CanEverFit(raw->size, header.unpackedSize)) {
        Reject(request, RncStatus::TooLarge);
        return 0;
    }
    CacheBlock* out = toTop ? CacheAllocOutputTop(request, header.unpackedSize)
                            : CacheAllocOutput(request, header.unpackedSize);
    if (!out) {
        // No room now; the caller asks again in a later frame.
        CacheCommit(request, nullptr);
        return 0;
    }
    const RncResult result = RncUnpack(raw->data, raw->size, out->data, out->size);
    if (result.status != RncStatus::Ok) {
        CacheFree(out);
        Reject(request, result.status);
        return 0;
    }
    CacheCommit(request, out);
    return 1;
}

} // namespace

int32_t UnpackIfRnc(CacheRequestRecord* request, int32_t toTop)
{
    const CacheBlock* raw = request->block;
    if (!raw || !raw->data) {
        CacheCommit(request, nullptr);
        return 0;
    }
    RncHeader header;
    const RncStatus status = RncReadHeader(raw->data, raw->size, &header);
    if (status == RncStatus::Ok) return UnpackPacked(request, raw, header, toTop);
    if (status != RncStatus::NotPacked) {
        // Truncated or an unknown method: nothing is allocated for it.
        Reject(request, status);
        return 0;
    }
    if (toTop) return 1;

    // Plain data leaves the heap top for a block with the request's own flags. When a copy
    // could never sit beside the raw block, the raw block stays the result instead of failing
    // the same way every frame.
    if (!CanEverFit(raw->size, raw->size)) return 1;
    CacheBlock* out = CacheAllocOutput(request, raw->size);
    if (!out) {
        CacheCommit(request, nullptr);
        return 0;
    }
    memcpy(out->data, raw->data, raw->size);
    CacheCommit(request, out);
    return 1;
}

void UnpackIfRncRoutine(void* context, CacheRequestRecord* request)
{
    (void)context;
    UnpackIfRnc(request, 0);
}
