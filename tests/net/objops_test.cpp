// objops_test.cpp -- the public object operations on a connected engine: their check order and
// codes, what each queues, names answered out of order, continuous registrations, iteration and
// sends that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "net/net_session.h"

namespace {

constexpr int32_t SUITE = 14;

// A continuous-update callback that does nothing, used wherever a non-null callback is needed.
void Ignore(int32_t, uint8_t, RtObject*, int32_t) {}

} // namespace

TEST(NetObjects, OperationsNeedAConnection)
{
    // The engine is only created, never brought up, so there is no connection.
    Session s(SUITE, 1);
    ASSERT_EQ(s.Create(), 1);
    RtFilterEntry entry{};
    const std::vector<std::function<int32_t()>> operations = {
        [&] { int32_t id = 0; return rt_ObjectCreate(s.e(), &id, RT_CLASS_DATA, 0, nullptr); },
        [&] { return rt_ObjectDelete(s.e(), 1); },
        [&] { return rt_ObjectSetTransport(s.e(), 1, 2); },
        [&] { return rt_ObjectSuppress(s.e(), 1, 1); },
        [&] { return rt_ObjectName(s.e(), 1, "x", false, 0, 0, nullptr); },
        [&] { return rt_RegisterContinuousUpdate(s.e(), 1, 0, Ignore); },
        [&] { return rt_FilterData(s.e(), 1, 0, 0, 0, 1, &entry); },
        [&] { return rt_ChildObjectAdd(s.e(), 1, 2); },
        [&] { const uint8_t b = 0; return rt_DataObjectUpdate(s.e(), 1, 1, &b); },
        [&] { const float v[3] = {}; return rt_RealObjectUpdate(s.e(), 1, 0, v, v, v, 0, nullptr, nullptr, 2); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        // Every operation returns -1 and sets last error 75, and nothing reaches the sent list.
        EXPECT_EQ(operations[i](), -1);
        EXPECT_EQ(rt_GetLastError(s.e()), 75);
    }
    EXPECT_TRUE(s.h.sent.empty());
}

TEST(NetObjects, ChecksAndTheirCodes)
{
    Session s(SUITE, 2);
    ASSERT_TRUE(s.Up());
    const int32_t data = s.Object(RT_CLASS_DATA);
    const int32_t real = s.Object(RT_CLASS_REAL, 1);
    int32_t idle = 0;
    ASSERT_EQ(rt_ObjectCreate(s.e(), &idle, RT_CLASS_EVENT, 0, nullptr), 1);
    const uint8_t payload[RT_DATA_PAYLOAD_MAX + 1] = {};
    const float v[3] = {};
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t error;
    };
    // One code covers several checks: 34 is a class mismatch in create, update and read; 38 is an
    // inactive target; 36 is a transport refused for that class; 5 is a parameter out of range.
    const std::vector<Case> cases = {
        {"bad class", [&] { int32_t id = 0; return rt_ObjectCreate(s.e(), &id, 5, 0, nullptr); }, 34},
        {"id 0", [&] { return rt_ObjectDelete(s.e(), 0); }, 33},
        {"free id delete", [&] { return rt_ObjectDelete(s.e(), 9); }, 37},
        {"transport 5 for DATA", [&] { return rt_ObjectSetTransport(s.e(), data, 5); }, 36},
        {"transport 6", [&] { return rt_ObjectSetTransport(s.e(), data, 6); }, 36},
        {"transport 2 for EVENT", [&] { return rt_ObjectSetTransport(s.e(), idle, 2); }, 36},
        {"suppress inactive", [&] { return rt_ObjectSuppress(s.e(), idle, 1); }, 38},
        {"suppress kind 2", [&] { return rt_ObjectSuppress(s.e(), data, 2); }, 5},
        {"register inactive", [&] { return rt_RegisterContinuousUpdate(s.e(), idle, 0, Ignore); }, 38},
        {"21 filter entries", [&] { return rt_FilterData(s.e(), data, 0, 0, 0, 21, nullptr); }, 5},
        {"child of DATA", [&] { return rt_ChildObjectAdd(s.e(), data, real); }, 5},
        {"DATA size 221", [&] { return rt_DataObjectUpdate(s.e(), data, 221, payload); }, 40},
        {"DATA update on REAL", [&] { return rt_DataObjectUpdate(s.e(), real, 1, payload); }, 34},
        {"nothing selected", [&] { return rt_RealObjectUpdate(s.e(), real, 0, v, v, v, 0, nullptr, nullptr, 0); }, 5},
        {"gp code 73", [&] { return rt_RealObjectUpdate(s.e(), real, 0, v, v, v, 73, nullptr, nullptr, 0x10); }, 5},
        {"REAL update on DATA", [&] { return rt_RealObjectUpdate(s.e(), data, 0, v, v, v, 0, nullptr, nullptr, 2); }, 34},
        {"read REAL as DATA", [&] { uint8_t* a = nullptr; return rt_DataReadImmediate(s.e(), real, &a, &a); }, 34},
        {"unique id of inactive", [&] { int32_t u = 0; return rt_ObjectGetUniqueId(s.e(), idle, &u); }, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // sent is cleared before each case, so any message a refused call queued would show up
        // here.
        s.h.sent.clear();
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(rt_GetLastError(s.e()), c.error);
        EXPECT_TRUE(s.h.sent.empty());
    }
    RtObject* o = nullptr;
    // An object lookup on a freed id returns -1, sets error 37 and leaves the out pointer null.
    EXPECT_EQ(rt_GetObject(s.e(), 9, &o), -1);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(rt_GetLastError(s.e()), 37);
}

TEST(NetObjects, TwentyCharacterNameIsRefusedAndNothingSent)
{
    Session s(SUITE, 3);
    ASSERT_TRUE(s.Up());
    const int32_t id = s.Object(RT_CLASS_DATA);
    s.h.sent.clear();
    // A 20-character name is refused with error 5 and nothing is sent. A 19-character name is
    // queued and returns 2 when the caller does not wait.
    EXPECT_EQ(rt_ObjectName(s.e(), id, "twenty-characters-xx", false, 0, 0, nullptr), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 5);
    EXPECT_TRUE(s.h.sent.empty());
    EXPECT_EQ(rt_ObjectName(s.e(), id, "nineteen-characters", false, 0, 0, nullptr), 2);
}

TEST(NetObjects, TwoNamesWithoutWaitingEachLand)
{
    Session s(SUITE, 4);
    ASSERT_TRUE(s.Up());
    const int32_t a = s.Object(RT_CLASS_DATA);
    const int32_t b = s.Object(RT_CLASS_DATA);
    struct Call {
        int32_t status, id, context1, context2;
    };
    // The callback must convert to the function-pointer type RtNameRoutine, so it cannot capture
    // and records into a static vector, which is cleared first.
    static std::vector<Call> s_calls;
    s_calls.clear();
    const RtNameRoutine note = [](int32_t status, int32_t id, int32_t c1, int32_t c2) {
        s_calls.push_back(Call{status, id, c1, c2});
    };
    EXPECT_EQ(rt_ObjectName(s.e(), a, "0-11", false, 10, 11, note), 2);
    EXPECT_EQ(rt_ObjectName(s.e(), b, "1-11", false, 20, 21, note), 2);
    EXPECT_EQ(s.Sent(RT_MSG_NAME), 2);
    // The answers come in the other order, then a third nobody asked for.
    std::vector<uint8_t> answers = NameResult(static_cast<uint32_t>(b), 1);
    const std::vector<uint8_t> first = NameResult(static_cast<uint32_t>(a), 1);
    answers.insert(answers.end(), first.begin(), first.end());
    const std::vector<uint8_t> extra = NameResult(static_cast<uint32_t>(a), 1);
    answers.insert(answers.end(), extra.begin(), extra.end());
    s.server.Script(answers);
    s.server.Pump();
    rt_Tick(s.e());
    // Callbacks follow the order of the answers, not the requests, and each one carries its own
    // request's contexts. The extra answer, with no request waiting, only adds a log line.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].id, b);
    EXPECT_EQ(s_calls[0].context1, 20);
    EXPECT_EQ(s_calls[1].id, a);
    EXPECT_EQ(s_calls[1].context2, 11);
    RtObject* o = nullptr;
    rt_GetObject(s.e(), a, &o);
    EXPECT_STREQ(o->name, "0-11");
    rt_GetObject(s.e(), b, &o);
    EXPECT_STREQ(o->name, "1-11");
    EXPECT_EQ(s.h.CountLines("which no request waits for"), 1);
}

TEST(NetObjects, NameWaitedForSucceedsOrTimesOut)
{
    Session s(SUITE, 5);
    ASSERT_TRUE(s.Up());
    const int32_t id = s.Object(RT_CLASS_DATA);
    // The scripted answer has status 0, so the waited name fails with error 17.
    s.server.Script(NameResult(static_cast<uint32_t>(id), 0));
    EXPECT_EQ(rt_ObjectName(s.e(), id, "taken", true, 0, 0, nullptr), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 17);
    const uint32_t start = s.h.time.ms;
    // The second waited name gets no answer and fails with error 12 after at least 10 s of harness
    // time. It logs the timeout once and clears the pending mark.
    EXPECT_EQ(rt_ObjectName(s.e(), id, "late", true, 0, 0, nullptr), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 12);
    EXPECT_GE(s.h.time.ms - start, 10000u);
    EXPECT_EQ(s.h.CountLines("Name Object timed out!\n"), 1);
    EXPECT_FALSE(s.e()->ctl.names[static_cast<size_t>(id)].pending);
}

TEST(NetObjects, ContinuousRegistrationsTableAndRemoval)
{
    Session s(SUITE, 6);
    ASSERT_TRUE(s.Up());
    const int32_t a = s.Object(RT_CLASS_DATA);
    const int32_t b = s.Object(RT_CLASS_DATA);
    // a takes the first three table slots and b fills the rest up to RT_CONTINUOUS_MAX, so a
    // further registration fails with error 16.
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(rt_RegisterContinuousUpdate(s.e(), a, i, Ignore), 1);
    }
    for (int32_t i = 3; i < RT_CONTINUOUS_MAX; ++i) {
        ASSERT_EQ(rt_RegisterContinuousUpdate(s.e(), b, i, Ignore), 1);
    }
    EXPECT_EQ(rt_RegisterContinuousUpdate(s.e(), b, 50, Ignore), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 16);
    s.h.sent.clear();
    // Three registrations of one id, neighbours in the table: three stops, none left.
    EXPECT_EQ(rt_RegisterContinuousUpdate(s.e(), a, 0, nullptr), 1);
    EXPECT_EQ(s.Sent(RT_MSG_TX_REQUEST), 3);
    EXPECT_EQ(s.e()->client.continuousCount, RT_CONTINUOUS_MAX - 3);
    for (int32_t i = 0; i < s.e()->client.continuousCount; ++i) {
        EXPECT_EQ(s.e()->client.continuous[i].id, b);
    }
}

TEST(NetObjects, ChildListsRefuseDuplicatesAndASixth)
{
    Session s(SUITE, 7);
    ASSERT_TRUE(s.Up());
    const int32_t parent = s.Object(RT_CLASS_REAL, 1);
    std::vector<int32_t> children;
    for (int32_t i = 0; i < 6; ++i) {
        children.push_back(s.Object(RT_CLASS_DATA));
    }
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_EQ(rt_ChildObjectAdd(s.e(), parent, children[static_cast<size_t>(i)]), 1);
    }
    // Re-adding each child fails with 44. The sixth child fails with 43 because the list is full.
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rt_ChildObjectAdd(s.e(), parent, children[static_cast<size_t>(i)]), -1);
        EXPECT_EQ(rt_GetLastError(s.e()), 44);
    }
    EXPECT_EQ(rt_ChildObjectAdd(s.e(), parent, children[5]), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 43);
    // The last OBJ ID LIST names all five.
    const std::vector<uint8_t>& list = s.h.sent.back();
    // Only the type byte at offset 3 of the last sent message is checked.
    EXPECT_EQ(list[3], RT_MSG_OBJ_ID_LIST);
}

TEST(NetObjects, IterationPastTheLastStartsAgain)
{
    Session s(SUITE, 8);
    ASSERT_TRUE(s.Up());
    const int32_t a = s.Object(RT_CLASS_DATA);
    const int32_t b = s.Object(RT_CLASS_DATA);
    s.Object(RT_CLASS_REAL, 1);
    // id starts at -1, so a pass shows that GetFirst overwrote it.
    int32_t id = -1;
    RtObject* o = nullptr;
    std::vector<int32_t> seen;
    // The walk covers the two DATA objects and skips the REAL one. It ends with id 0 and a null
    // object, and the order is not checked.
    EXPECT_EQ(rt_DataObjectGetFirst(s.e(), &id, &o), 1);
    while (id != 0) {
        seen.push_back(id);
        EXPECT_EQ(rt_DataObjectGetNext(s.e(), &id, &o), 1);
    }
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
    // A next call after the end starts again at the first object the walk returned.
    EXPECT_EQ(rt_DataObjectGetNext(s.e(), &id, &o), 1);
    EXPECT_EQ(id, seen[0]);
}

TEST(NetObjects, FailedSendsAreReported)
{
    Session s(SUITE, 9);
    ASSERT_TRUE(s.Up());
    const int32_t kept = s.Object(RT_CLASS_DATA);
    RtObjectCounts before;
    obj_CountObjects(s.e(), &before);
    // Making every transmit fail turns the create's OBJ_CREATE send into error 61. The new object
    // is removed again, so the counts match, and the failure is logged once.
    s.h.transmitResult = -1;
    int32_t id = 0;
    EXPECT_EQ(rt_ObjectCreate(s.e(), &id, RT_CLASS_DATA, 0, nullptr), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 61);
    RtObjectCounts after;
    obj_CountObjects(s.e(), &after);
    EXPECT_EQ(after.total, before.total);   // the unannounced object is gone again
    EXPECT_EQ(s.h.CountLines("CLT: Failed to queue OBJECT CREATE to RTLINK.\n"), 1);
    // A delete whose send fails still returns 61, yet the object is already gone locally.
    EXPECT_EQ(rt_ObjectDelete(s.e(), kept), -1);
    EXPECT_EQ(rt_GetLastError(s.e()), 61);
    RtObject* o = nullptr;
    EXPECT_EQ(obj_GetObject(s.e(), kept, &o), RT_ERR_NOT_IN_USE);
}

TEST(NetObjects, CreatedObjectTravelsWithItsAttributes)
{
    Session s(SUITE, 10);
    ASSERT_TRUE(s.Up());
    RtObjectImage attributes{};
    const float x = 12.5f;
    // The caller's image puts x at the REAL location offset and 3 in the child count.
    std::memcpy(attributes.bytes + RT_OBJ_CLASS_DATA + RT_REAL_LOCATION, &x, 4);
    attributes.bytes[RT_OBJ_CLASS_DATA + RT_REAL_CHILD_COUNT] = 3;   // never taken from the caller
    int32_t id = 0;
    ASSERT_EQ(rt_ObjectCreate(s.e(), &id, RT_CLASS_REAL, 7, &attributes), 1);
    RtObject* o = nullptr;
    ASSERT_EQ(rt_GetObject(s.e(), id, &o), 1);
    // The location is taken from the image, but the child count stays 0 and the object is marked
    // as owned.
    EXPECT_EQ(o->cls.real.location[0], 12.5f);
    EXPECT_EQ(o->cls.real.childCount, 0);
    EXPECT_EQ(o->owned, 1);
    ASSERT_EQ(s.Sent(RT_MSG_OBJ_CREATE), 1);
    const float v[3] = {1.0f, 2.0f, 3.0f};
    ASSERT_EQ(rt_ObjectSetTransport(s.e(), id, 1), 1);
    // With selector 0x02 only the first vector is passed. It becomes the location, and one
    // REAL_UPDATE is sent.
    EXPECT_EQ(rt_RealObjectUpdate(s.e(), id, 0, v, nullptr, nullptr, 0, nullptr, nullptr, 0x02), 1);
    EXPECT_EQ(o->cls.real.location[2], 3.0f);
    EXPECT_EQ(s.Sent(RT_MSG_REAL_UPDATE), 1);
}
