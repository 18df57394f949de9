// netevents_test.cpp -- event messages as the local player writes them and as a sender's are
// applied: the section forms, the collection time, what reaches whom, refused sections and the
// exactly-once guard.
#include <vector>

#include "multiplayer/messagelog.h"
#include "rules_fixture.h"

namespace {

using NetEvents = RulesSession;

struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& U16(uint32_t v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& Text(const char* t)
    {
        for (const char* c = t; *c != '\0'; ++c) U8(static_cast<uint8_t>(*c));
        return *this;
    }
};

uint16_t MaskOf(const uint8_t* m) { return static_cast<uint16_t>(m[0] | (m[1] << 8)); }

TEST_F(NetEvents, AFullScoreIsSentOneLowerAndTheCarrierBitAloneIsTwoBytes)
{
    uint8_t out[EVENT_MESSAGE_MAX];
    local_->info.points = 0xFFFF;
    local_->flags |= NETP_SEND_POINTS;
    state_->frameTicks = 4.0f;
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // points alone ride along with the next message
    local_->flags |= NETP_KEEP_ALIVE;
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // collecting for 7.5 ticks
    ASSERT_EQ(BuildEventMessage(local_, out), 4);
    EXPECT_EQ(MaskOf(out), EVENT_POINTS);
    EXPECT_EQ(out[2] | (out[3] << 8), 0xFFFE);
    EXPECT_EQ(local_->flags & NETP_SEND_POINTS, 0u);

    ObjectHeader flag{};
    localRecord_.carriedFlag = &flag;
    local_->flags |= NETP_KEEP_ALIVE;
    state_->frameTicks = 4.0f;
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // collecting for 7.5 ticks
    ASSERT_EQ(BuildEventMessage(local_, out), 2);
    EXPECT_EQ(MaskOf(out), EVENT_CARRIER);
    localRecord_.carriedFlag = nullptr;
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // nothing pending
}

TEST_F(NetEvents, AKillCountsADeathWhenItIsSentAndIsAppliedElsewhere)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    local_->killCause = 5;
    local_->killerId = 5;
    local_->killKind = 1;
    local_->killDropped = 255;
    local_->killPending = 1;
    state_->frameTicks = 8.0f;
    uint8_t out[EVENT_MESSAGE_MAX];
    const int32_t n = BuildEventMessage(local_, out);
    ASSERT_EQ(n, 2 + NET_KILL_RECORD);
    EXPECT_EQ(MaskOf(out), EVENT_KILL);
    EXPECT_EQ(local_->info.deaths, 1);
    EXPECT_EQ(local_->killPending, 0);
    // The same bytes from Bob's side: Bob died, killed by the local player (id 700).
    Bytes msg;
    msg.U16(EVENT_KILL).U16(5).U16(700).U8(1).U8(255);
    ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), 10, 0);
    EXPECT_TRUE(Printed("Bob caught a bullet from Me."));
    EXPECT_EQ(local_->info.frags, 1);
    // Repaired copies of one message apply once.
    ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), 10, 0);
    EXPECT_EQ(local_->info.frags, 1);
    EXPECT_EQ(CountContaining("caught a bullet"), 1);
}

TEST_F(NetEvents, AChatLinePastTwoHundredTwentyBytesWaitsForTheNextMessage)
{
    uint8_t out[EVENT_MESSAGE_MAX];
    state_->frameTicks = 8.0f;
    local_->killPending = 1;
    local_->killerId = -1;
    NetSendChat(local_, std::string(210, 'x').c_str(), -1);
    ASSERT_EQ(BuildEventMessage(local_, out), 2 + NET_KILL_RECORD);
    EXPECT_EQ(MaskOf(out), EVENT_KILL);
    const int32_t n = BuildEventMessage(local_, out);
    EXPECT_EQ(n, 2 + 2 + 210 + 1);
    EXPECT_EQ(MaskOf(out), EVENT_CHAT);
    EXPECT_EQ(out[n - 1], 0);
    // A number that names a taunt goes as that taunt.
    NetSendChat(local_, "12", -1);
    ASSERT_EQ(BuildEventMessage(local_, out), 6);
    EXPECT_EQ(MaskOf(out), EVENT_TAUNT);
    EXPECT_EQ(out[2], 12);
    // The longest line is cut to what a message alone can carry.
    NetSendChat(local_, std::string(400, 'y').c_str(), -1);
    EXPECT_EQ(BuildEventMessage(local_, out), EVENT_MESSAGE_MAX);
}

// Return hands the line to the event message, which collects for half a second; closing the
// console in that time resets the chat entry but the line said in the log still goes out.
TEST_F(NetEvents, AChatLineSentBeforeTheConsoleClosesStillGoesOut)
{
    uint8_t out[EVENT_MESSAGE_MAX];
    state_->frameTicks = 4.0f;
    ChatSendText("hello all");
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // collecting for 7.5 ticks
    ChatSendReset();
    EXPECT_STREQ(ChatOutgoingText(), "");
    const int32_t n = BuildEventMessage(local_, out);
    ASSERT_EQ(n, 2 + 2 + 9 + 1);
    EXPECT_EQ(MaskOf(out), EVENT_CHAT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out + 4)), "hello all");
    EXPECT_EQ(BuildEventMessage(local_, out), 0);   // sent once
}

TEST_F(NetEvents, AwardClaimsAddOnlyTheIncrease)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    const uint32_t me = 700u << 16;
    for (uint32_t amount : {50u, 30u}) {
        Bytes msg;
        msg.U16(EVENT_CLAIM).U32(amount | me);
        ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), static_cast<uint16_t>(amount), 0);
    }
    EXPECT_EQ(local_->info.points, 50);
    // 0xFFFF in the first points word is always the Capture-the-Flag form.
    Bytes ctf;
    ctf.U16(EVENT_POINTS).U16(0xFFFF).U16(300).U16(4).U16(5).U16(6);
    ApplyEventMessage(bob, ctf.b.data(), static_cast<int32_t>(ctf.b.size()), 77, 0);
    EXPECT_EQ(bob->info.points, 300);
    // The three category totals follow the seven per-kind counters.
    EXPECT_EQ(bob->ctfCounters[7], 4u);
    EXPECT_EQ(bob->ctfCounters[9], 6u);
}

TEST_F(NetEvents, ATeamTauntReachesOnlyTeamMatesInEarshot)
{
    g_NetGameType = 1;
    local_->info.team = 1;
    NetPlayer* mate = AddRemote(5, "Mate", 1);
    NetPlayer* far = AddRemote(6, "Far", 1);
    NetPlayer* foe = AddRemote(7, "Foe", 2);
    for (NetPlayer* p : {mate, far, foe}) {
        for (float& f : p->player->body.header.position) f = 0.0f;
    }
    far->player->body.header.position[0] = 4000.0f;
    uint16_t time = 1;
    for (NetPlayer* p : {mate, far, foe}) {
        Bytes msg;
        msg.U16(EVENT_TAUNT).U16(9).U16(0xFFFE);
        ApplyEventMessage(p, msg.b.data(), static_cast<int32_t>(msg.b.size()), time++, 0);
    }
    EXPECT_TRUE(Printed("Mate sends taunt #9"));
    EXPECT_EQ(CountContaining("sends taunt"), 1);
}

TEST_F(NetEvents, WorldChangesForAnotherLevelAreSkippedWhole)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    // Three moving platforms: a change applied to one from a sender marks the sender's contact.
    ObjectHeader objects[3] = {};
    g_NetSessionOpen = 1;
    WorldObjectsReset();
    for (ObjectHeader& o : objects) ASSERT_NE(WorldObjectRegister(&o, nullptr, 2), nullptr);
    bob->contactTimer = 0.0f;
    Bytes other, here;
    other.U16(EVENT_WORLD).U8(2).U8(2).U32(0x01000001).U32(0x02000001);
    here.U16(EVENT_WORLD).U8(0).U8(2).U32(0x01000001).U32(0x02000001);
    ApplyEventMessage(bob, other.b.data(), static_cast<int32_t>(other.b.size()), 1, 0);
    EXPECT_EQ(bob->contactTimer, 0.0f);
    ApplyEventMessage(bob, here.b.data(), static_cast<int32_t>(here.b.size()), 2, 0);
    EXPECT_EQ(bob->contactTimer, 90.0f);
    WorldObjectsReset();
}

TEST_F(NetEvents, AForcedLevelChangeCountsOnlyFromTheHost)
{
    NetPlayer* bob = AddRemote(5, "Bob");
    Bytes msg;
    msg.U16(EVENT_LEVEL).U8(3).U16(20000).U16(2);
    ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), 1, 0);
    EXPECT_EQ(g_NetLevel.over, 0);
    bob->info.reserved |= NET_INFO_HOST;
    ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), 2, 0);
    EXPECT_EQ(g_NetLevel.over, 1);
    EXPECT_EQ(g_NetLevel.reason, LEVEL_END_FORCED);
    EXPECT_EQ(g_NetGame.levelIndex, 2);
    EXPECT_TRUE(Printed("Host forced switch to new level."));
}

TEST_F(NetEvents, ASectionThatDoesNotFitStopsTheMessageThere)
{
    struct Case {
        const char* what;
        Bytes bad;
        uint16_t bit;
    };
    std::vector<Case> cases;
    cases.push_back({"arena count 9", Bytes{}.U16(9).U16(1), EVENT_QUEUE});
    cases.push_back({"world count past the end", Bytes{}.U8(0).U8(3).U32(1), EVENT_WORLD});
    cases.push_back({"world entry 251", Bytes{}.U8(0).U8(1).U32(0xFB000001), EVENT_WORLD});
    cases.push_back({"pickup count 9", Bytes{}.U8(9), EVENT_PICKUPS});
    cases.push_back({"pickup weapon 40", Bytes{}.U8(1).U16(5).U8(40), EVENT_PICKUPS});
    cases.push_back({"kill dropping weapon 40", Bytes{}.U16(5).U16(0xFFFF).U8(4).U8(40), EVENT_KILL});
    cases.push_back({"taunt 0", Bytes{}.U16(0).U16(0xFFFF), EVENT_TAUNT});
    uint16_t time = 1;
    for (Case& c : cases) {
        MessageLogReset(112, 60.0f);
        NetPlayer* bob = AddRemote(5, "Bob");
        ASSERT_NE(bob, nullptr);
        // Points (section 3) come before every refused section except the world objects.
        Bytes msg;
        const bool pointsFirst = c.bit > EVENT_POINTS;
        msg.U16(c.bit | EVENT_CHAT | (pointsFirst ? EVENT_POINTS : 0));
        if (pointsFirst) msg.U16(40);
        msg.b.insert(msg.b.end(), c.bad.b.begin(), c.bad.b.end());
        msg.U16(0xFFFF).Text("hello").U8(0);
        ApplyEventMessage(bob, msg.b.data(), static_cast<int32_t>(msg.b.size()), time++, 0);
        EXPECT_EQ(CountContaining("refused"), 1) << c.what;
        EXPECT_EQ(CountContaining("Bob:hello"), 0) << c.what;
        EXPECT_EQ(CountContaining("died"), 0) << c.what;
        if (pointsFirst) {
            EXPECT_EQ(bob->info.points, 40) << c.what;
        }
        NetRemoveRemotePlayer(&state_->pool, bob);
    }
    // A chat line without its zero.
    MessageLogReset(112, 60.0f);
    NetPlayer* bob = AddRemote(5, "Bob");
    Bytes chat;
    chat.U16(EVENT_CHAT).U16(0xFFFF).Text("hello");
    ApplyEventMessage(bob, chat.b.data(), static_cast<int32_t>(chat.b.size()), time++, 0);
    EXPECT_EQ(CountContaining("refused"), 1);
    EXPECT_EQ(CountContaining("hello"), 0);
    chat.U8(0);
    ApplyEventMessage(bob, chat.b.data(), static_cast<int32_t>(chat.b.size()), time++, 0);
    EXPECT_STREQ(LastColoredMessage(), "Bob:hello");
}

} // namespace
