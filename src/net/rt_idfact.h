// rt_idfact.h -- the id factory: fixed id buffers that link object and socket records into
// doubly linked lists (free ids, ids in use).
#pragma once

#include <cstdint>

struct RtEngine;

inline constexpr int32_t RT_IDF_NO_FREE_IDS = 91;   // no free id or buffer, or a null buffer
inline constexpr int32_t RT_IDF_BAD_USE_COUNT = 93; // a buffer freed that was not taken
inline constexpr int32_t RT_IDF_BAD_LINK = 94;      // a null node or list

// An id buffer. A list is a head buffer (carrying no id) whose next is the first member.
struct RtIdBuff {
    RtIdBuff* next = nullptr;
    RtIdBuff* prev = nullptr;
    void* record = nullptr;     // the record the buffer was taken for
    int32_t useCount = 0;       // 0 free, 1 taken
    int32_t id = 0;
    int32_t aux = 0;
};

struct RtIdFactory {
    RtIdBuff freeList{};           // head of the free buffers
    RtIdBuff* buffers = nullptr;   // the block all buffers live in
    int32_t count = 0;             // buffers made
    bool outOfBuffersNoted = false;
};

int32_t idf_CreateIdFact(RtEngine* engine, int32_t count);
int32_t idf_DestroyIdFact(RtEngine* engine);
int32_t idf_GetIdBuff(RtEngine* engine, void* record, RtIdBuff** out);
int32_t idf_FreeIdBuff(RtEngine* engine, RtIdBuff* buffer);

// List routines work on lists the caller owns.
int32_t idf_GetFreeId(RtIdBuff* freeList, RtIdBuff* inUseList, int32_t* idOut);
int32_t idf_ReleaseId(RtIdBuff* list, RtIdBuff* buffer);
int32_t idf_ForgetId(RtIdBuff* buffer);
int32_t idf_InsertAfter(RtIdBuff* node, RtIdBuff* buffer);
int32_t idf_Append(RtIdBuff* list, RtIdBuff* buffer);
int32_t idf_Unlink(RtIdBuff* buffer);
