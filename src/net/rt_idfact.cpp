// rt_idfact.cpp -- the id factory: id buffers on doubly linked lists; freed ids go to the back
// of the free list and are taken from its front, so they are reused last.
#include "net/rt_idfact.h"

#include <new>

#include "net/rt_engine.h"

// Joins the neighbours around the buffer; when it is a list's first member its prev is the head,
// so the head's next moves on. Its own links are cleared, so unlinking a loose buffer again
// changes nothing and still answers 1.
int32_t idf_Unlink(RtIdBuff* buffer)
{
    if (buffer == nullptr) {
        return RT_IDF_BAD_LINK;
    }
    if (buffer->prev != nullptr) {
        buffer->prev->next = buffer->next;
    }
    if (buffer->next != nullptr) {
        buffer->next->prev = buffer->prev;
    }
    buffer->next = nullptr;
    buffer->prev = nullptr;
    return 1;
}

// Overwrites the buffer's own links without unlinking it; a buffer still on a list must go through
// idf_Unlink first, as every caller here does.
int32_t idf_InsertAfter(RtIdBuff* node, RtIdBuff* buffer)
{
    if (node == nullptr || buffer == nullptr) {
        return RT_IDF_BAD_LINK;
    }
    buffer->prev = node;
    buffer->next = node->next;
    if (node->next != nullptr) {
        node->next->prev = buffer;
    }
    node->next = buffer;
    return 1;
}

// Walks from the head to the last member, one step per member; an empty list gets the buffer as
// its first.
int32_t idf_Append(RtIdBuff* list, RtIdBuff* buffer)
{
    if (list == nullptr || buffer == nullptr) {
        return RT_IDF_BAD_LINK;
    }
    RtIdBuff* last = list;
    while (last->next != nullptr) {
        last = last->next;
    }
    return idf_InsertAfter(last, buffer);
}

// Takes the buffer off its list without putting it on another, so no list reaches it afterwards.
int32_t idf_ForgetId(RtIdBuff* buffer)
{
    if (buffer == nullptr) {
        return RT_IDF_NO_FREE_IDS;
    }
    return idf_Unlink(buffer);
}

// Going to the back of the list makes the released id the last one idf_GetFreeId hands out again.
int32_t idf_ReleaseId(RtIdBuff* list, RtIdBuff* buffer)
{
    if (buffer == nullptr) {
        return RT_IDF_NO_FREE_IDS;
    }
    idf_Unlink(buffer);
    return idf_Append(list, buffer);
}

// Moves the front free buffer to the front of the in-use list; an empty free list answers
// RT_IDF_NO_FREE_IDS and changes nothing.
int32_t idf_GetFreeId(RtIdBuff* freeList, RtIdBuff* inUseList, int32_t* idOut)
{
    if (freeList == nullptr || inUseList == nullptr) {
        return RT_IDF_BAD_LINK;
    }
    RtIdBuff* first = freeList->next;
    if (first == nullptr) {
        return RT_IDF_NO_FREE_IDS;
    }
    idf_Unlink(first);
    idf_InsertAfter(inUseList, first);   // the in-use list runs newest first
    if (idOut != nullptr) {
        *idOut = first->id;
    }
    return 1;
}

// Answers 3 when a block exists already, 2 when allocation fails, else 1. A negative count is
// taken as 0, and a count of 0 still allocates one buffer so the block pointer marks the factory
// as made, though none is linked.
int32_t idf_CreateIdFact(RtEngine* engine, int32_t count)
{
    RtIdFactory& factory = engine->idFactory;
    rt_Log(engine, "\nCreating RT ID Factory...\n");
    if (factory.buffers != nullptr) {
        rt_Trace(engine, "IDF AllocateIdBuffs... id buffers already allocated.\n");
        return 3;
    }
    if (count < 0) {
        count = 0;
    }
    RtIdBuff* buffers = new (std::nothrow) RtIdBuff[count > 0 ? count : 1]();
    if (buffers == nullptr) {
        return 2;
    }
    factory.buffers = buffers;
    factory.count = count;
    // The head is reset so no link from an earlier factory survives; the loop then chains
    // buffers[0], buffers[1] and so on behind it in array order, which is the order they are
    // taken.
    factory.freeList = RtIdBuff{};
    factory.outOfBuffersNoted = false;
    RtIdBuff* last = &factory.freeList;
    for (int32_t i = 0; i < count; ++i) {
        idf_InsertAfter(last, &buffers[i]);
        last = &buffers[i];
    }
    rt_Log(engine, "Allocating %d id buffers!\n", count);
    return 1;
}

int32_t idf_DestroyIdFact(RtEngine* engine)
{
    RtIdFactory& factory = engine->idFactory;
    rt_Log(engine, "\nDestroy RT ID Factory...\n");
    if (factory.buffers == nullptr) {
        rt_Trace(engine, "IDF: DestroyIdFact... id buffers already de-allocated.\n");
        return 3;
    }
    int32_t released = 0;
    // Only buffers back on the free list are counted: with 100 made and 3 still taken the line
    // reads 97 of 100.
    for (const RtIdBuff* b = factory.freeList.next; b != nullptr; b = b->next) {
        ++released;
    }
    // Buffers still out on other lists die with the block; their lists must not be used again.
    rt_Log(engine, "ReleaseIdBufs...Deallocated %d of %d buffers\n", released, factory.count);
    delete[] factory.buffers;
    factory.buffers = nullptr;
    factory.count = 0;
    factory.freeList = RtIdBuff{};
    return 1;
}

// Takes the front free buffer for the record and leaves it on no list. The out-of-buffers trace
// shows once per factory, since only idf_CreateIdFact clears the flag.
int32_t idf_GetIdBuff(RtEngine* engine, void* record, RtIdBuff** out)
{
    RtIdFactory& factory = engine->idFactory;
    RtIdBuff* buffer = factory.freeList.next;
    if (buffer == nullptr) {
        if (!factory.outOfBuffersNoted) {
            rt_Trace(engine, "IDF: GetIdBuff...out of id buffers.\n");
            factory.outOfBuffersNoted = true;
        }
        if (out != nullptr) {
            *out = nullptr;
        }
        return RT_IDF_NO_FREE_IDS;
    }
    idf_Unlink(buffer);
    buffer->record = record;
    buffer->useCount = 1;
    if (out != nullptr) {
        *out = buffer;
    }
    return 1;
}

// Only a taken buffer (use count 1) goes back, to the back of the free list; any other count is
// logged and refused before a list is touched.
int32_t idf_FreeIdBuff(RtEngine* engine, RtIdBuff* buffer)
{
    if (buffer == nullptr) {
        return RT_IDF_NO_FREE_IDS;
    }
    if (buffer->useCount != 1) {
        // Appending a buffer that is already free would link it twice and corrupt the free list.
        rt_Log(engine, "use cnt: %d, pri_id: %d, aux: %d\n", buffer->useCount, buffer->id, buffer->aux);
        return RT_IDF_BAD_USE_COUNT;
    }
    buffer->useCount = 0;
    idf_Unlink(buffer);
    return idf_Append(&engine->idFactory.freeList, buffer) == 1 ? 1 : RT_IDF_BAD_LINK;
}
