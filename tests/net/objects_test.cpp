// objects_test.cpp -- the object table: id order, deletion, setters, child lists, iteration, the
// DATA payload, the server's id range, and the record against its 300-byte image.
#include <gtest/gtest.h>

#include <cstring>

#include "net/net_golden.h"
#include "net/net_harness.h"

namespace {

// With these harness counts, new objects take ids 1 to 10 from the free list and ids 11 to 30 are
// server ids, as the tests below show.
struct Objects : ::testing::Test {
    Objects() : h(10, 20) { h.CreateModules(plat::IPV4_LOOPBACK, 4); }

    int32_t New(int32_t objectClass)
    {
        int32_t id = 0;
        // The helper returns the id only after checking that creation returned 1.
        EXPECT_EQ(obj_NewObject(h.engine, &id, objectClass, 0), 1);
        return id;
    }
    // Setting transport 1 is what these tests use to make an object active. CheckObject reports
    // ACTIVE afterwards.
    void Activate(int32_t id) { obj_SetTransport(h.engine, id, 1); }
    RtObject* Get(int32_t id)
    {
        RtObject* o = nullptr;
        obj_GetObject(h.engine, id, &o);
        return o;
    }
    // Both list walks start from the head's next, so the head itself is never read as an id.
    std::vector<int32_t> InUseIds()
    {
        std::vector<int32_t> ids;
        for (RtIdBuff* b = h.engine->objects.inUse.next; b != nullptr; b = b->next) {
            ids.push_back(b->id);
        }
        return ids;
    }
    std::vector<int32_t> FreeIds()
    {
        std::vector<int32_t> ids;
        for (RtIdBuff* b = h.engine->objects.freeIds.next; b != nullptr; b = b->next) {
            ids.push_back(b->id);
        }
        return ids;
    }

    NetHarness h;
};

} // namespace

// Ids 1 to 5 come off the free list in order.
TEST_F(Objects, FreedIdsAreUsedLastAndIterationIsNewestFirst)
{
    for (int32_t expected = 1; expected <= 5; ++expected) {
        EXPECT_EQ(New(RT_CLASS_DATA), expected);
        Activate(expected);
    }
    // A deleted id goes to the end of the free list, so the next creation still takes 6 and id 2
    // is reused last.
    EXPECT_EQ(obj_DeleteObject(h.engine, 2), 1);
    EXPECT_EQ(New(RT_CLASS_DATA), 6);   // 2 went behind 6 .. 10
    Activate(6);
    EXPECT_EQ(FreeIds(), (std::vector<int32_t>{7, 8, 9, 10, 2}));

    std::vector<int32_t> walked;
    RtObject* o = nullptr;
    // The DATA walk runs newest first, skips the deleted id 2, and ends with 0 and a null object.
    for (int32_t id = obj_FirstData(h.engine, &o); id != 0; id = obj_NextData(h.engine, &o)) {
        walked.push_back(id);
        EXPECT_EQ(o->id, static_cast<uint32_t>(id));
    }
    EXPECT_EQ(walked, (std::vector<int32_t>{6, 5, 4, 3, 1}));
    EXPECT_EQ(o, nullptr);
    // A next call after the end starts again at the newest object.
    EXPECT_EQ(obj_NextData(h.engine, &o), 6);   // the cursor starts from the front again

    obj_RebuildClassLists(h.engine);
    EXPECT_EQ(h.engine->objects.classLists.lists[RT_CURSOR_DATA].size(), 5u);
    EXPECT_EQ(h.engine->objects.classLists.total, 5);
}

// The tick's class lists hold the active objects of each class and the idle ones, newest first,
// and a walk the game had begun goes on after them where it was.
TEST_F(Objects, TheTicksClassListsHoldEachClassAndLeaveAWalkWhereItWas)
{
    // idle is a REAL object that is never activated, so the rebuild places it in the inactive
    // list.
    const int32_t data1 = New(RT_CLASS_DATA);
    const int32_t data2 = New(RT_CLASS_DATA);
    const int32_t real = New(RT_CLASS_REAL);
    const int32_t event = New(RT_CLASS_EVENT);
    const int32_t text = New(RT_CLASS_TEXT);
    const int32_t idle = New(RT_CLASS_REAL);
    for (int32_t id : {data1, data2, real, event, text}) {
        Activate(id);
    }
    RtObject* o = nullptr;
    // The game's walk is started before the rebuild and stands at data2, the newest DATA object.
    ASSERT_EQ(obj_FirstData(h.engine, &o), data2);

    obj_RebuildClassLists(h.engine);
    const auto ids = [&](RtCursor which) {
        std::vector<int32_t> out;
        for (const RtClassEntry& e : h.engine->objects.classLists.lists[which]) {
            out.push_back(static_cast<int32_t>(e.id));
        }
        return out;
    };
    EXPECT_EQ(ids(RT_CURSOR_DATA), (std::vector<int32_t>{data2, data1}));
    EXPECT_EQ(ids(RT_CURSOR_REAL), (std::vector<int32_t>{real}));
    EXPECT_EQ(ids(RT_CURSOR_EVENT), (std::vector<int32_t>{event}));
    EXPECT_EQ(ids(RT_CURSOR_TEXT), (std::vector<int32_t>{text}));
    EXPECT_EQ(ids(RT_CURSOR_INACTIVE), (std::vector<int32_t>{idle}));
    // The total counts the inactive object as well, giving 6.
    EXPECT_EQ(h.engine->objects.classLists.total, 6);

    // The rebuild leaves the walk's cursor alone, so it goes on to data1 and then ends.
    EXPECT_EQ(obj_NextData(h.engine, &o), data1);
    EXPECT_EQ(obj_NextData(h.engine, &o), 0);
}

TEST_F(Objects, SecondDeleteFindsTheIdFreeAndLeavesTheListsIntact)
{
    // Ids 1 and 2 are created and neither is activated.
    New(RT_CLASS_REAL);
    New(RT_CLASS_REAL);
    EXPECT_EQ(obj_DeleteObject(h.engine, 1), 1);
    const std::vector<int32_t> freeIds = FreeIds();
    // A second delete of the same id returns NOT_IN_USE and leaves the free list and the in-use
    // list as they were.
    EXPECT_EQ(obj_DeleteObject(h.engine, 1), RT_ERR_NOT_IN_USE);
    EXPECT_EQ(FreeIds(), freeIds);
    EXPECT_EQ(InUseIds(), (std::vector<int32_t>{2}));
    // Check codes: a freed id gives NOT_IN_USE, 31 is out of range and gives ID_INVALID, and an
    // object created but not activated gives NOT_ACTIVE.
    EXPECT_EQ(obj_CheckObject(h.engine, 1), RT_ERR_NOT_IN_USE);
    EXPECT_EQ(obj_CheckObject(h.engine, 31), RT_ERR_ID_INVALID);
    EXPECT_EQ(obj_CheckObject(h.engine, 2), RT_ERR_NOT_ACTIVE);
    Activate(2);
    EXPECT_EQ(obj_CheckObject(h.engine, 2), RT_ERR_ACTIVE);
}

TEST_F(Objects, ServerIdsComeOnlyFromTheServersRangeAndOnlyOnce)
{
    EXPECT_EQ(obj_NewObjectWithId(h.engine, 3, RT_CLASS_DATA, 0), RT_ERR_ID_INVALID);    // a client id
    EXPECT_EQ(obj_NewObjectWithId(h.engine, 31, RT_CLASS_DATA, 0), RT_ERR_ID_INVALID);   // past C + S
    EXPECT_EQ(obj_NewObjectWithId(h.engine, 11, RT_CLASS_DATA, 0), 1);
    EXPECT_EQ(obj_NewObjectWithId(h.engine, 11, RT_CLASS_REAL, 0), RT_ERR_ALREADY_DONE);
    EXPECT_EQ(InUseIds(), (std::vector<int32_t>{11}));
    EXPECT_EQ(Get(11)->objectClass, RT_CLASS_DATA);
    EXPECT_EQ(obj_DeleteObject(h.engine, 11), 1);
    EXPECT_TRUE(InUseIds().empty());
    // The free list still holds all 10 client ids.
    EXPECT_EQ(FreeIds().size(), 10u);   // a server id never joins the client's free ids
}

TEST_F(Objects, DeadReckoningMethodAndSetters)
{
    const int32_t real = New(RT_CLASS_REAL);
    const int32_t data = New(RT_CLASS_DATA);
    // Setting 0x20 on a REAL object leaves the flags' high nibble at 0x30. A conflicting 0x90 is
    // refused without touching it, and DATA objects refuse the call by class.
    EXPECT_EQ(obj_SetDRMethod(h.engine, real, 0x20), 1);
    EXPECT_EQ(Get(real)->flags & 0xF0, 0x30);
    EXPECT_EQ(obj_SetDRMethod(h.engine, real, 0x90), RT_ERR_DR_CONFLICT);
    EXPECT_EQ(Get(real)->flags & 0xF0, 0x30);
    EXPECT_EQ(obj_SetDRMethod(h.engine, data, 0x10), RT_ERR_CLASS_INVALID);
    // A long name is cut to RT_NAME_SIZE characters. Here that keeps the first 20,
    // "a-very-long-name-of-", and sets the named flag.
    EXPECT_EQ(obj_SetName(h.engine, real, "a-very-long-name-of-more-than-20"), 1);
    EXPECT_EQ(std::string(Get(real)->name, RT_NAME_SIZE), "a-very-long-name-of-");
    EXPECT_TRUE(Get(real)->flags & RT_OBJ_FLAG_NAMED);
    const int32_t text = New(RT_CLASS_TEXT);
    // Giving the TEXT object a REAL parent is refused with CLASS_INVALID.
    EXPECT_EQ(obj_SetParent(h.engine, text, real), RT_ERR_CLASS_INVALID);
    uint32_t unique = 0;
    // An object that was never activated has no unique id yet, so the call returns NOT_ACTIVE.
    EXPECT_EQ(obj_GetUniqueId(h.engine, real, &unique), RT_ERR_NOT_ACTIVE);
}

TEST_F(Objects, ChildListsKeepTheirOrder)
{
    const int32_t parent = New(RT_CLASS_REAL);
    int32_t children[5];
    for (int32_t& child : children) {
        child = New(RT_CLASS_REAL);
    }
    // The parent gets children 1 to 4. The fifth child is held back for the fullness check at the
    // end.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(obj_ChildAdd(h.engine, parent, children[i]), 1);
    }
    // A child already present is a duplicate. Id 25 is in range but unused and gives PARAMETER,
    // while 31 is out of range and gives ID_INVALID.
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, children[2]), RT_ERR_LIST_DUPLICATE);
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, 25), RT_ERR_PARAMETER);    // in range, not in use
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, 31), RT_ERR_ID_INVALID);   // out of range
    // Removing the first child shifts the rest forward and leaves zeros in the freed slots.
    EXPECT_EQ(obj_ChildRemove(h.engine, parent, children[0]), 1);
    const RtRealClassData& r = Get(parent)->cls.real;
    EXPECT_EQ(r.childCount, 3);
    EXPECT_EQ(std::vector<uint32_t>(r.children, r.children + 5),
              (std::vector<uint32_t>{static_cast<uint32_t>(children[1]), static_cast<uint32_t>(children[2]),
                                     static_cast<uint32_t>(children[3]), 0, 0}));
    // Removal clears the child's parentId, and adding sets it to the parent.
    EXPECT_EQ(Get(children[0])->parentId, 0u);
    EXPECT_EQ(Get(children[1])->parentId, static_cast<uint32_t>(parent));
    EXPECT_EQ(obj_ChildRemove(h.engine, parent, children[0]), RT_ERR_LIST_NOT_FOUND);
    // Re-adding the removed child and adding the fifth fill all five slots, so the sixth is
    // refused with LIST_FULL.
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, children[0]), 1);
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, children[4]), 1);
    const int32_t sixth = New(RT_CLASS_DATA);
    EXPECT_EQ(obj_ChildAdd(h.engine, parent, sixth), RT_ERR_LIST_FULL);
}

TEST_F(Objects, DataUpdateFromItsOwnAreaChangesOnlyTheSize)
{
    const int32_t id = New(RT_CLASS_DATA);
    const uint8_t payload[4] = {9, 8, 7, 6};
    ASSERT_EQ(obj_DataUpdate(h.engine, id, 4, payload), 1);
    uint8_t* size = nullptr;
    uint8_t* area = nullptr;
    ASSERT_EQ(obj_GetDataPointers(h.engine, id, &size, &area), 1);
    // An update taken from the object's own area with size 2 changes only the size byte. All four
    // earlier bytes stay in place.
    EXPECT_EQ(obj_DataUpdate(h.engine, id, 2, area), 1);
    EXPECT_EQ(*size, 2);
    EXPECT_EQ(std::memcmp(area, payload, 4), 0);
    // A 221-byte update is refused with PARAMETER, and a DATA update on a REAL object is refused
    // by class.
    EXPECT_EQ(obj_DataUpdate(h.engine, id, 221, payload), RT_ERR_PARAMETER);
    EXPECT_EQ(obj_DataUpdate(h.engine, New(RT_CLASS_REAL), 1, payload), RT_ERR_CLASS_INVALID);
}

TEST_F(Objects, TextRingFillsAndStaysFull)
{
    const int32_t id = New(RT_CLASS_TEXT);
    // Four writes, each with its own attribute, use up the available buffers, so the fifth returns
    // -1 and writeIndex stays at 4.
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(obj_TextWrite(h.engine, id, static_cast<uint8_t>(i), "hello"), 1);
    }
    EXPECT_EQ(obj_TextWrite(h.engine, id, 0, "no buffer left"), -1);   // 4 strings made
    const RtTextClassData& t = Get(id)->cls.text;
    EXPECT_EQ(t.writeIndex, 4u);
    EXPECT_STREQ(t.pairs[3].text, "hello");
    EXPECT_EQ(t.pairs[3].buffer->attribute, 3);
    // Abandoning the objects returns their text buffers to the pool, so a new TEXT object can
    // write again.
    obj_AbandonObjects(h.engine);   // the buffers go back to the pool
    const int32_t again = New(RT_CLASS_TEXT);
    EXPECT_EQ(obj_TextWrite(h.engine, again, 0, "x"), 1);
}

TEST(ObjectImage, GoldenCreateImagesReadIntoTheRecordAndWriteBackEqual)
{
    NetHarness h(2, 30);
    // Net time is set to 0x0100 and frozen, so the bytes this harness sends match the golden
    // messages.
    rt_SetNetTime(h.engine, 0x0100);
    rt_FreezeNetTime(h.engine, true);
    // Each golden create message is read into an image, turned into a record and written back. The
    // image must match byte for byte, and sending it must reproduce the golden bytes.
    for (const char* golden : {G_CREATE_DATA, G_CREATE_DATA_NAMED, G_CREATE_REAL, G_CREATE_EVENT, G_CREATE_TEXT}) {
        SCOPED_TRACE(golden);
        const std::vector<uint8_t> bytes = FromHex(golden);
        RtObjCreateMsg read{};
        ASSERT_EQ(msg_RecvObjCreate(h.engine, &read, bytes), 1);
        RtObject record;
        obj_FromImage(read.image, &record);
        RtObjCreateMsg written{};
        written.objectId = read.objectId;
        obj_ToImage(record, &written.image);
        EXPECT_EQ(ToHex(written.image.bytes, RT_OBJECT_IMAGE_SIZE), ToHex(read.image.bytes, RT_OBJECT_IMAGE_SIZE));
        RtLink link;
        ASSERT_EQ(msg_SendObjCreate(h.engine, &link, written), 1);
        // A TEXT object is read without its text, so its resent message is not compared with the
        // golden bytes.
        if (record.objectClass != RT_CLASS_TEXT) {   // a TEXT object is read empty
            EXPECT_EQ(h.LastSentHex(), ToHex(bytes));
        }
    }
}
