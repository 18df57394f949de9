// instances_test.cpp -- engine instances share nothing: clocks, send counters, id factories.
#include <gtest/gtest.h>

#include "net/net_harness.h"

// Each engine keeps its own clock, send counter and id factory, so moving one instance's state
// must leave the other's values unchanged.
TEST(NetInstances, TwoInstancesKeepTheirOwnState)
{
    NetHarness a;
    NetHarness b;
    rt_SetNetTime(a.engine, 1000);
    rt_SetNetTime(b.engine, 30000);
    a.Step(5);
    // A starts at 1000 and steps 5, giving 1005, while b stays at 30000 because only a was
    // stepped.
    EXPECT_EQ(rt_GetNetTime(a.engine), 1005u);
    EXPECT_EQ(rt_GetNetTime(b.engine), 30000u);
    rt_FreezeNetTime(a.engine, true);
    b.Step(7);
    EXPECT_EQ(rt_GetNetTime(b.engine), 30007u);

    RtLink linkA;
    RtLink linkB;
    msg_SendPing(a.engine, &linkA);
    msg_SendPing(a.engine, &linkA);
    msg_SendPing(b.engine, &linkB);
    EXPECT_EQ(a.sent.size(), 2u);
    EXPECT_EQ(b.sent.size(), 1u);
    // Byte 2 counts sends per engine: a's second PING carries 1 and b's first carries 0.
    EXPECT_EQ(a.sent[1][2], 1);
    EXPECT_EQ(b.sent[0][2], 0);
    // Byte 5 holds the high byte of the sender's net time: 1005 >> 8 is 3 for a, and 30007 >> 8 is
    // 117 for b.
    EXPECT_EQ(a.sent[1][5], 1005 >> 8);
    EXPECT_EQ(b.sent[0][5], 30007 >> 8);

    ASSERT_EQ(idf_CreateIdFact(a.engine, 1), 1);
    ASSERT_EQ(idf_CreateIdFact(b.engine, 2), 1);
    RtIdBuff* buffer = nullptr;
    EXPECT_EQ(idf_GetIdBuff(a.engine, nullptr, &buffer), 1);
    // A's factory, made with 1, runs dry after one buffer, while b's, made with 2, still hands out
    // two.
    EXPECT_EQ(idf_GetIdBuff(a.engine, nullptr, &buffer), RT_IDF_NO_FREE_IDS);
    EXPECT_EQ(idf_GetIdBuff(b.engine, nullptr, &buffer), 1);
    EXPECT_EQ(idf_GetIdBuff(b.engine, nullptr, &buffer), 1);
    EXPECT_EQ(a.CountLines("out of id buffers"), 1);
    EXPECT_EQ(b.CountLines("out of id buffers"), 0);
}

TEST(NetInstances, ObjectLimitsAreCut)
{
    // Asked-for counts above the engine's limits are cut down to RT_MAX_CLIENT_OBJECTS and
    // RT_MAX_SERVER_OBJECTS.
    NetHarness h(600, 1200);
    EXPECT_EQ(h.engine->clientObjects, RT_MAX_CLIENT_OBJECTS);
    EXPECT_EQ(h.engine->serverObjects, RT_MAX_SERVER_OBJECTS);
    RtReceived out{};
    std::vector<uint8_t> del = {12, 0, 0, RT_MSG_OBJ_DELETE, 0, 0, 0xDC, 0x05, 0, 0, 0, 0};   // id 1500
    Resign(del);
    EXPECT_EQ(msg_Receive(h.engine, del, &out), 1);
    del[6] = 0xDD;   // 1501
    Resign(del);
    EXPECT_EQ(msg_Receive(h.engine, del, &out), -1);
}
