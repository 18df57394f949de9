// idfact_test.cpp -- the id factory: buffer pool, free and in-use lists, reuse order.
#include <gtest/gtest.h>

#include "net/net_harness.h"

namespace {

// Lists a chain by walking forward from the head's next link, so the head acts as a sentinel whose
// own id is never reported; each step also checks that the element's back link points to the node
// just left.
std::vector<int32_t> Ids(const RtIdBuff& list)
{
    std::vector<int32_t> ids;
    for (const RtIdBuff* b = list.next; b != nullptr; b = b->next) {
        ids.push_back(b->id);
        EXPECT_EQ(b->prev->next, b);   // back links agree with forward links
    }
    return ids;
}

int32_t CountFree(const RtEngine* engine)
{
    int32_t n = 0;
    for (const RtIdBuff* b = engine->idFactory.freeList.next; b != nullptr; b = b->next) {
        ++n;
    }
    return n;
}

} // namespace

// Three buffers with ids 1, 2 and 3 go on freeIds in order. GetFreeId takes from the front of
// freeIds into inUse, and ReleaseId puts the id at the back of freeIds. So id 1, released, comes
// out again only after 2 and 3. Once all three are in use, the next call returns
// RT_IDF_NO_FREE_IDS.
TEST(NetIdFactory, FreedIdsAreReusedLast)
{
    NetHarness h;
    ASSERT_EQ(idf_CreateIdFact(h.engine, 3), 1);
    RtIdBuff freeIds;
    RtIdBuff inUse;
    for (int32_t id = 1; id <= 3; ++id) {
        RtIdBuff* b = nullptr;
        ASSERT_EQ(idf_GetIdBuff(h.engine, nullptr, &b), 1);
        b->id = id;
        idf_Append(&freeIds, b);
    }
    int32_t id = 0;
    ASSERT_EQ(idf_GetFreeId(&freeIds, &inUse, &id), 1);
    EXPECT_EQ(id, 1);
    // At this point inUse.next is the only buffer in use: the one holding id 1.
    ASSERT_EQ(idf_ReleaseId(&freeIds, inUse.next), 1);
    EXPECT_EQ(Ids(freeIds), (std::vector<int32_t>{2, 3, 1}));
    idf_GetFreeId(&freeIds, &inUse, &id);
    EXPECT_EQ(id, 2);
    idf_GetFreeId(&freeIds, &inUse, &id);
    EXPECT_EQ(id, 3);
    idf_GetFreeId(&freeIds, &inUse, &id);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(Ids(inUse), (std::vector<int32_t>{1, 3, 2}));   // newest first
    EXPECT_EQ(idf_GetFreeId(&freeIds, &inUse, &id), RT_IDF_NO_FREE_IDS);
}

// With a pool of one buffer, the first take records its owner and sets its use count to 1. A
// failed take sets the out pointer to null. Two failures still leave a single trace line.
TEST(NetIdFactory, RunningOutOfBuffersIsTracedOnce)
{
    NetHarness h;
    ASSERT_EQ(idf_CreateIdFact(h.engine, 1), 1);
    RtIdBuff* b = nullptr;
    ASSERT_EQ(idf_GetIdBuff(h.engine, &h, &b), 1);
    EXPECT_EQ(b->record, &h);
    EXPECT_EQ(b->useCount, 1);
    RtIdBuff* none = b;
    EXPECT_EQ(idf_GetIdBuff(h.engine, &h, &none), RT_IDF_NO_FREE_IDS);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(idf_GetIdBuff(h.engine, &h, &none), RT_IDF_NO_FREE_IDS);
    EXPECT_EQ(h.CountLines("-- DEBUG --\tIDF: GetIdBuff...out of id buffers.\n"), 1);
}

// Four buffers, three taken, leaves one free. Freeing b[1] the second time finds use count 0 and
// changes neither list.
TEST(NetIdFactory, DoubleFreeLeavesBothListsIntact)
{
    NetHarness h;
    ASSERT_EQ(idf_CreateIdFact(h.engine, 4), 1);
    RtIdBuff inUse;
    RtIdBuff* b[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        idf_GetIdBuff(h.engine, nullptr, &b[i]);
        b[i]->id = 10 + i;
        idf_Append(&inUse, b[i]);
    }
    ASSERT_EQ(CountFree(h.engine), 1);
    ASSERT_EQ(idf_FreeIdBuff(h.engine, b[1]), 1);   // leaves the in-use list for the free list
    EXPECT_EQ(Ids(inUse), (std::vector<int32_t>{10, 12}));
    EXPECT_EQ(CountFree(h.engine), 2);

    EXPECT_EQ(idf_FreeIdBuff(h.engine, b[1]), RT_IDF_BAD_USE_COUNT);
    EXPECT_EQ(h.CountLines("use cnt: 0, pri_id: 11, aux: 0\n"), 1);
    EXPECT_EQ(Ids(inUse), (std::vector<int32_t>{10, 12}));
    // The buffer never taken still has id 0 and stays ahead of 11, which was appended at the back.
    EXPECT_EQ(Ids(h.engine->idFactory.freeList), (std::vector<int32_t>{0, 11}));
    EXPECT_EQ(idf_FreeIdBuff(h.engine, nullptr), RT_IDF_NO_FREE_IDS);
}

// Destroy before any create returns 3, and so does a second create. Destroying while one buffer is
// still taken reports 5 of 6 and returns 1.
TEST(NetIdFactory, CreateAndDestroyReportTheirWork)
{
    NetHarness h;
    EXPECT_EQ(idf_DestroyIdFact(h.engine), 3);
    EXPECT_EQ(h.CountLines("IDF: DestroyIdFact... id buffers already de-allocated.\n"), 1);
    ASSERT_EQ(idf_CreateIdFact(h.engine, 6), 1);
    EXPECT_EQ(h.CountLines("Allocating 6 id buffers!\n"), 1);
    EXPECT_EQ(idf_CreateIdFact(h.engine, 6), 3);
    EXPECT_EQ(h.CountLines("IDF AllocateIdBuffs... id buffers already allocated.\n"), 1);
    RtIdBuff* taken = nullptr;
    idf_GetIdBuff(h.engine, nullptr, &taken);
    EXPECT_EQ(idf_DestroyIdFact(h.engine), 1);
    EXPECT_EQ(h.CountLines("ReleaseIdBufs...Deallocated 5 of 6 buffers\n"), 1);
}

TEST(NetIdFactory, NullLinksAreRefused)
{
    RtIdBuff list;
    RtIdBuff b;
    EXPECT_EQ(idf_InsertAfter(nullptr, &b), RT_IDF_BAD_LINK);
    EXPECT_EQ(idf_InsertAfter(&list, nullptr), RT_IDF_BAD_LINK);
    EXPECT_EQ(idf_Append(nullptr, &b), RT_IDF_BAD_LINK);
    EXPECT_EQ(idf_Unlink(nullptr), RT_IDF_BAD_LINK);
    EXPECT_EQ(idf_ReleaseId(&list, nullptr), RT_IDF_NO_FREE_IDS);
    EXPECT_EQ(idf_ForgetId(nullptr), RT_IDF_NO_FREE_IDS);
    // Forgetting the list's only member empties the list and clears the member's back link.
    ASSERT_EQ(idf_Append(&list, &b), 1);
    ASSERT_EQ(idf_ForgetId(&b), 1);
    EXPECT_EQ(list.next, nullptr);
    EXPECT_EQ(b.prev, nullptr);
}
