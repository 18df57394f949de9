// recovery_test.cpp -- the update link's receive window, the repair of gaps by RETRANSMIT, the
// recovery look-up and resending what the server asks for, and a lossy, reordering channel over
// which every message is parsed exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

#include "net/net_harness.h"
#include "net/net_session.h"

namespace {

struct Repairing {
    Repairing()
    {
        h.CreateModules();
        msg_CreateModule(h.engine);
        h.engine->client.update.open = true;
        link = &h.engine->client.update;
        h.sent.clear();
    }
    bool Arrive(uint8_t sequence) { return msg_CheckOverdue(h.engine, link, sequence); }
    // The n-th message the sender sent: its number n % 256, and a signature of its own.
    bool ArriveMessage(int32_t n)
    {
        const uint8_t bytes[5] = {0x5A, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        return msg_CheckOverdue(h.engine, link, static_cast<uint8_t>(n), msg_Signature(bytes));
    }
    RtReceiveHistory& History() { return *msg_ReceiveHistory(h.engine, link); }
    std::vector<std::vector<uint8_t>> Requests() const
    {
        std::vector<std::vector<uint8_t>> out;
        for (const std::vector<uint8_t>& m : h.sent) {
            if (m[3] == RT_MSG_RETRANSMIT) {
                out.push_back(m);
            }
        }
        return out;
    }
    NetHarness h;
    RtLink* link = nullptr;
};

} // namespace

TEST(NetRecovery, GapIsAskedForOnceItsLaterArrivalIsOneIntervalOld)
{
    struct Case {
        const char* name;
        int32_t latency;
        int32_t quietMs;   // from the arrival of 4 to that of 5
        int32_t asked;
    };
    const Case cases[] = {
        {"latency 0, 49 ms", 0, 49, 0},
        {"latency 0, 50 ms", 0, 50, 1},
        {"latency 60, 179 ms", 60, 179, 0},
        {"latency 60, 180 ms", 60, 180, 1},
        // However long the latency measured at the start, a gap is asked for within 250 ms: it
        // has to be asked for several times before its number comes round.
        {"latency 100, 249 ms", 100, 249, 0},
        {"latency 100, 250 ms", 100, 250, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repairing r;
        r.h.engine->clock.latency = c.latency;
        for (uint8_t s : {0, 1, 2, 4}) {
            EXPECT_TRUE(r.Arrive(s));
        }
        EXPECT_EQ(r.History().low, 2);
        EXPECT_EQ(r.History().high, 5);
        EXPECT_TRUE(r.Requests().empty());
        r.h.Step(c.quietMs);
        EXPECT_TRUE(r.Arrive(5));
        ASSERT_EQ(static_cast<int32_t>(r.Requests().size()), c.asked);
        if (c.asked == 1) {
            const std::vector<std::vector<uint8_t>> requests = r.Requests();
            const std::vector<uint8_t>& m = requests[0];
            EXPECT_EQ(m[3], RT_MSG_RETRANSMIT);
            EXPECT_EQ(m[6], 3);
            EXPECT_EQ(m[7], 3);
            EXPECT_EQ(r.h.sentLinks.back(), r.link);
        }
    }
}

TEST(NetRecovery, GapIsAskedForAgainEachIntervalUntilItComes)
{
    Repairing r;
    for (uint8_t s : {0, 1, 2, 4}) {
        r.Arrive(s);
    }
    r.h.Step(50);
    r.Arrive(5);
    r.h.Step(49);
    msg_RepairGaps(r.h.engine, r.link);
    EXPECT_EQ(r.Requests().size(), 1u);
    r.h.Step(1);
    msg_RepairGaps(r.h.engine, r.link);
    ASSERT_EQ(r.Requests().size(), 2u);
    EXPECT_NE(r.Requests()[0][2], r.Requests()[1][2]);   // each request has its own number
    // The late 3 is parsed once and closes the gap; a second 3 is a duplicate.
    EXPECT_TRUE(r.Arrive(3));
    EXPECT_EQ(r.h.CountLines("out-of-order sequence 3, socket 0, between 2 and 6\n"), 1);
    EXPECT_EQ(r.History().low, 5);
    EXPECT_FALSE(r.Arrive(3));
    EXPECT_EQ(r.History().duplicates, 1);
    r.h.Step(500);
    msg_RepairGaps(r.h.engine, r.link);
    EXPECT_EQ(r.Requests().size(), 2u);
    // A number behind the window leaves it as it is.
    EXPECT_FALSE(r.Arrive(1));
    EXPECT_EQ(r.History().low, 5);
    EXPECT_EQ(r.History().high, 6);
}

TEST(NetRecovery, WindowCountsRoundTheNumbers)
{
    Repairing r;
    RtReceiveHistory& h = r.History();
    h.low = 254;
    h.high = 1;
    EXPECT_TRUE(msg_InWindow(h, 255));
    EXPECT_TRUE(msg_InWindow(h, 0));
    EXPECT_FALSE(msg_InWindow(h, 254));
    EXPECT_FALSE(msg_InWindow(h, 1));
    // Arrivals across the wrap: 253, 254, 0 leave 255 as the gap.
    Repairing w;
    for (int32_t s = 0; s <= 254; ++s) {
        w.Arrive(static_cast<uint8_t>(s));
        w.h.Step(1);
    }
    EXPECT_TRUE(w.Arrive(0));
    EXPECT_EQ(w.History().low, 254);
    EXPECT_EQ(w.History().high, 1);
    w.h.Step(60);
    msg_RepairGaps(w.h.engine, w.link);
    ASSERT_EQ(w.Requests().size(), 1u);
    EXPECT_EQ(w.Requests()[0][6], 255);
}

TEST(NetRecovery, GapGivenUpOnce192NumbersBehind)
{
    Repairing r;
    r.Arrive(0);
    for (int32_t s = 2; s <= 192; ++s) {
        r.h.Step(1);
        r.Arrive(static_cast<uint8_t>(s));
    }
    EXPECT_EQ(r.History().low, 0);
    EXPECT_FALSE(r.Requests().empty());
    r.h.Step(1);
    r.Arrive(193);   // 1 is now 192 behind the newest
    EXPECT_EQ(r.History().low, 193);
    EXPECT_EQ(r.History().given, 1);
    EXPECT_EQ(r.h.CountLines("sequence 1, socket 0 given up\n"), 1);
}

// One lost datagram can carry more messages than the 64 numbers ahead of the window: the next
// number to arrive then lies "behind" it. A sender uses a number again only after the hold time,
// so a number last seen longer ago than half of it, under another message, is the newest: it and
// everything after it is parsed, and the lost run is asked for and repaired.
TEST(NetRecovery, RunLostPastTheWindowIsRepairedAndWhatFollowsIsParsed)
{
    struct Case {
        const char* name;
        int32_t before;   // messages through in order first (300: the numbers have gone round)
        int32_t lost;
    };
    const Case cases[] = {
        {"first round, 70 lost", 10, 70},
        {"after going round, 70 lost", 300, 70},
        {"after going round, 180 lost", 300, 180},
        {"after going round, 200 lost", 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Repairing r;
        // One message each 6 ms: 256 numbers take longer than the hold time.
        for (int32_t n = 0; n < c.before; ++n) {
            ASSERT_TRUE(r.ArriveMessage(n)) << n;
            r.h.Step(6);
        }
        r.h.Step(6 * c.lost);
        const int32_t resume = c.before + c.lost;
        for (int32_t n = resume; n < resume + 20; ++n) {
            EXPECT_TRUE(r.ArriveMessage(n)) << n;
        }
        EXPECT_EQ(r.History().high, static_cast<uint8_t>(resume + 20));
        // What of the lost run lies 192 or more behind the newest of the 20 is given up.
        const int32_t given = std::max(0, c.lost + 20 - RT_HISTORY_GIVE_UP);
        EXPECT_EQ(r.History().given, given);
        EXPECT_EQ(r.h.CountLines("went round"), 1);
        // A copy of an arrival, and of one from before the loss while it lies within the 192
        // numbers behind the newest, are still copies.
        EXPECT_FALSE(r.ArriveMessage(resume + 3));
        const bool oldCopy = resume + 19 - (c.before - 1) < RT_HISTORY_GIVE_UP;
        if (oldCopy) {
            EXPECT_FALSE(r.ArriveMessage(c.before - 1));
        }
        r.h.Step(60);
        msg_RepairGaps(r.h.engine, r.link);
        ASSERT_FALSE(r.Requests().empty());
        EXPECT_EQ(r.Requests()[0][6], static_cast<uint8_t>(c.before + given));
        for (int32_t n = c.before + given; n < resume; ++n) {
            EXPECT_TRUE(r.ArriveMessage(n)) << n;
        }
        EXPECT_EQ(r.History().low, static_cast<uint8_t>(resume + 19));
        EXPECT_EQ(r.History().duplicates, oldCopy ? 2 : 1);
    }
}

TEST(NetRecovery, NoGapAfterTheLinkOpensAgain)
{
    Repairing r;
    for (uint8_t s : {0, 1, 2, 3, 4, 5}) {
        r.Arrive(s);
    }
    msg_ResetHistories(r.h.engine, r.link);
    EXPECT_TRUE(r.Arrive(0));
    EXPECT_TRUE(r.Arrive(1));
    r.h.Step(1000);
    msg_RepairGaps(r.h.engine, r.link);
    EXPECT_TRUE(r.Requests().empty());
    EXPECT_EQ(r.History().low, 1);
}

TEST(NetRecovery, RetransmitLooksUpEachNumberAndResendsWhatIsHeld)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    // Empty history: ten look-ups across the wrap, all IGNORE.
    clt_ProcessRetransmit(e, RtRetransmitMsg{250, 3});
    EXPECT_EQ(r.h.CountLines("msg recovery plan: IGNORE MSG\n"), 10);
    EXPECT_TRUE(r.h.sent.empty());

    RtDataUpdateMsg data{};
    data.timestamp = 0x0102;
    data.objectId = 9;
    data.size = 2;
    data.payload[0] = 0xAA;
    ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
    const std::vector<uint8_t> original = r.h.sent.back();
    RtRealUpdateMsg real{};
    real.objectId = 10;
    real.ivalSelect = 0x02;
    ASSERT_EQ(msg_SendRealUpdate(e, r.link, real), 1);
    ASSERT_EQ(msg_SendObjDelete(e, &e->client.control, RtObjDeleteMsg{11}), 1);   // streams keep none
    r.h.sent.clear();
    clt_ProcessRetransmit(e, RtRetransmitMsg{0, 1});
    ASSERT_EQ(r.h.sent.size(), 2u);
    EXPECT_EQ(r.h.sent[0], original);   // byte for byte, its sequence number included
    EXPECT_EQ(r.h.sentLinks[0], r.link);
    EXPECT_EQ(r.h.CountLines("msg recovery plan: RESEND UPDATE\n"), 1);
    EXPECT_EQ(r.link->sendSequence, 2);
    EXPECT_EQ(e->messages.resent, 2);
    const RtMessageMetric* m = msg_Metric(e, RT_METRIC_ROW_ENGINE, RT_MSG_DATA_UPDATE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sent, 1);
}

TEST(NetRecovery, PlanTableRows)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    struct Case {
        uint8_t lost;
        uint8_t later;
        int32_t plan;
    };
    const Case cases[] = {
        {RT_MSG_OBJ_CREATE, RT_MSG_NONE, 2},  {RT_MSG_OBJ_CREATE, RT_MSG_REAL_UPDATE, 3},
        {RT_MSG_REAL_UPDATE, RT_MSG_NONE, 4}, {RT_MSG_REAL_UPDATE, RT_MSG_OBJ_CREATE, 1},
        {RT_MSG_OBJ_DELETE, RT_MSG_NONE, 5},  {RT_MSG_OBJ_DELETE, RT_MSG_OBJ_DELETE, 1},
        {RT_MSG_DATA_UPDATE, RT_MSG_NONE, 0},
    };
    for (const Case& c : cases) {
        msg_ClearHistory(e, r.link);
        const uint8_t bytes[12] = {12, 0, 0, c.lost};
        msg_RecordHistory(e, r.link, 7, c.lost, 44, bytes, 12);
        if (c.later != RT_MSG_NONE) {
            msg_RecordHistory(e, r.link, 8, RT_MSG_OBJ_CREATE, 45, bytes, 12);   // another object
            msg_RecordHistory(e, r.link, 9, c.later, 44, bytes, 12);
        }
        EXPECT_EQ(msg_Recover(e, r.link, 7, 10), c.plan) << int(c.lost) << " " << int(c.later);
    }
}

TEST(NetRecovery, LossyReorderingChannelParsesEveryMessageOnce)
{
    Repairing r;
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    std::uniform_int_distribution<int32_t> delay(0, 30);
    struct Flight {
        uint32_t due;
        int32_t index;
    };
    std::vector<Flight> air;
    // One in five datagrams is lost, one in twenty arrives twice, each after 0 to 30 ms.
    const auto post = [&](int32_t index, uint32_t now) {
        if (chance(random) >= 0.2) {
            air.push_back(Flight{now + static_cast<uint32_t>(delay(random)), index});
            if (chance(random) < 0.05) {
                air.push_back(Flight{now + static_cast<uint32_t>(delay(random)), index});
            }
        }
    };
    constexpr int32_t MESSAGES = 3000;
    constexpr int32_t TAIL = 60;   // sent after the counted ones, so the last gaps are seen
    std::vector<int32_t> parsed(MESSAGES + TAIL, 0);
    int32_t sentSoFar = 0;
    size_t requestsSeen = 0;
    for (uint32_t t = 0; t < (MESSAGES + TAIL) * 6 + 5000; ++t) {
        r.h.Step(1);
        // One message each 6 ms: the sender uses a number again only after the hold time.
        if (t % 6 == 0 && sentSoFar < MESSAGES + TAIL) {
            post(sentSoFar++, t);
        }
        std::sort(air.begin(), air.end(), [](const Flight& a, const Flight& b) { return a.due < b.due; });
        while (!air.empty() && air.front().due <= t) {
            const int32_t index = air.front().index;
            air.erase(air.begin());
            if (r.Arrive(static_cast<uint8_t>(index))) {
                ++parsed[static_cast<size_t>(index)];
            }
        }
        if (t % 16 == 0) {
            msg_RepairGaps(r.h.engine, r.link);
        }
        // The server answers each request (which may itself be lost) with the newest message of
        // each number it names.
        for (; requestsSeen < r.h.sent.size(); ++requestsSeen) {
            const std::vector<uint8_t>& m = r.h.sent[requestsSeen];
            if (m[3] != RT_MSG_RETRANSMIT || chance(random) < 0.2) {
                continue;
            }
            for (int32_t number = m[6]; number <= (m[7] < m[6] ? m[7] + 256 : m[7]); ++number) {
                for (int32_t i = sentSoFar - 1; i >= 0; --i) {
                    if (static_cast<uint8_t>(i) == static_cast<uint8_t>(number)) {
                        post(i, t);
                        break;
                    }
                }
            }
        }
    }
    for (int32_t i = 0; i < MESSAGES; ++i) {
        ASSERT_EQ(parsed[static_cast<size_t>(i)], 1) << "message " << i;
    }
    EXPECT_GT(r.History().duplicates, 0);
}

TEST(NetRecovery, ServerRetransmitOverTheWireResendsTheDatagramAsItWas)
{
    Session s(18, 1);
    ASSERT_TRUE(s.Up());
    ASSERT_EQ(rt_SetNetProtocol(s.e(), 1), 1);
    const int32_t id = s.Object(RT_CLASS_DATA);
    const uint8_t payload[3] = {7, 8, 9};
    ASSERT_EQ(rt_DataObjectUpdate(s.e(), id, 3, payload), 1);
    const std::vector<std::vector<uint8_t>> first = s.server.ReadDatagrams();
    ASSERT_EQ(first.size(), 1u);
    const uint8_t sequence = first[0][2];
    s.server.Script(ServerMessage(RT_MSG_RETRANSMIT, {sequence, sequence}));
    s.server.Pump();
    EXPECT_EQ(rt_Tick(s.e()), 1);
    std::vector<std::vector<uint8_t>> again = s.server.ReadDatagrams();
    // The tick's own NET TIME may go out too; the resent update is among what came.
    const auto found = std::find(again.begin(), again.end(), first[0]);
    EXPECT_NE(found, again.end());
    EXPECT_EQ(s.h.CountLines("msg recovery plan: IGNORE MSG\n"), 1);
}

// On a quiet link a gap shows only when a later number comes, long after its own send: what is
// held under the number goes out again however old it is.
TEST(NetRecovery, HeldMessageIsResentHoweverLongAgoItWentOut)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    RtDataUpdateMsg data{};
    data.objectId = 9;
    data.size = 1;
    ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
    const std::vector<uint8_t> original = r.h.sent.back();
    r.h.Step(static_cast<int32_t>(RT_SEQUENCE_HOLD_MS) * 4);
    ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
    r.h.sent.clear();
    clt_ProcessRetransmit(e, RtRetransmitMsg{0, 0});
    ASSERT_EQ(r.h.sent.size(), 1u);
    EXPECT_EQ(r.h.sent[0], original);
}

// A resend can bring a later use of the number than the one a gap misses; parsed already, it is
// dropped and the gap stays open for its own message. A gap lives longer than a stalled request
// by stream takes.
TEST(NetRecovery, GapIsFilledOnlyByAMessageNotParsedYetEvenLate)
{
    Repairing r;
    const auto signature = [](int32_t n) {
        const uint8_t bytes[5] = {0x5A, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        return msg_Signature(bytes);
    };
    ASSERT_TRUE(r.ArriveMessage(0));
    ASSERT_TRUE(r.ArriveMessage(2));   // 1 is a gap
    EXPECT_FALSE(msg_CheckOverdue(r.h.engine, r.link, 1, signature(0)));
    EXPECT_FALSE(r.History().entries[1].received);
    EXPECT_EQ(r.History().duplicates, 1);
    r.h.Step(2000);
    msg_RepairGaps(r.h.engine, r.link);
    EXPECT_TRUE(r.ArriveMessage(1));
    EXPECT_FALSE(r.ArriveMessage(1));
    EXPECT_EQ(r.History().given, 0);
    EXPECT_EQ(r.History().low, 2);
}

// Asked for by stream, a request spends no number of the datagram link: a gap is asked again every
// interval, without the growing wait of requests by datagram, so its few chances all come.
TEST(NetRecovery, GapAskedForByStreamIsAskedAgainEveryInterval)
{
    Repairing r;
    r.h.engine->client.control.open = true;
    for (uint8_t s : {0, 1, 2, 4}) {
        r.Arrive(s);
    }
    r.h.Step(50);
    r.Arrive(5);
    ASSERT_EQ(r.Requests().size(), 1u);
    EXPECT_EQ(r.h.sentLinks.back(), &r.h.engine->client.control);
    for (size_t asked = 2; asked <= 5; ++asked) {
        r.h.Step(49);
        msg_RepairGaps(r.h.engine, r.link);
        EXPECT_EQ(r.Requests().size(), asked - 1);
        r.h.Step(1);
        msg_RepairGaps(r.h.engine, r.link);
        EXPECT_EQ(r.Requests().size(), asked);
    }
}

// A gap open longer than a gap lives is given up, but when the datagrams or the requests were held
// up on the way its message can still come: it is parsed once, and the window stays where it is
// (taken for the sender's numbers going round, it would give up the numbers after it).
TEST(NetRecovery, MessageOfAGapGivenUpForItsTimeIsParsedOnceWhenItComesLate)
{
    Repairing r;
    for (int32_t n : {0, 1, 2, 4, 5}) {
        ASSERT_TRUE(r.ArriveMessage(n));
    }
    r.h.Step(static_cast<int32_t>(RT_GAP_GIVE_UP_MS));
    msg_RepairGaps(r.h.engine, r.link);
    ASSERT_EQ(r.History().given, 1);
    EXPECT_EQ(r.History().low, 5);
    r.h.Step(400);
    EXPECT_TRUE(r.ArriveMessage(3));
    EXPECT_FALSE(r.ArriveMessage(3));
    EXPECT_EQ(r.h.CountLines("went round"), 0);
    EXPECT_EQ(r.History().low, 5);
    EXPECT_EQ(r.History().high, 6);
    // What follows is parsed as usual.
    EXPECT_TRUE(r.ArriveMessage(6));
    EXPECT_EQ(r.History().low, 6);
    EXPECT_EQ(r.History().given, 1);
}

// The receiver gives a gap up when a number 192 after it arrives: the sender sends that number
// by datagram only once the gap's own number is as old as a gap lives, so a busy link (or one
// whose datagrams were held up on the way) never ends a repair early. Until then the message goes
// by stream.
TEST(NetRecovery, NumberIsFreeOnlyWhenThe192BeforeItIsAsOldAsAGapLives)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    RtDataUpdateMsg data{};
    data.objectId = 9;
    data.size = 1;
    for (int32_t n = 0; n < RT_HISTORY_GIVE_UP; ++n) {
        ASSERT_TRUE(msg_DatagramNumberFree(e, r.link)) << n;
        ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
        r.h.Step(1);
    }
    // Number 192: number 0 went out 192 ms ago.
    EXPECT_FALSE(msg_DatagramNumberFree(e, r.link));
    r.h.Step(static_cast<int32_t>(RT_SEQUENCE_HOLD_MS));
    EXPECT_FALSE(msg_DatagramNumberFree(e, r.link));
    r.h.Step(static_cast<int32_t>(RT_GAP_GIVE_UP_MS - RT_SEQUENCE_HOLD_MS) - RT_HISTORY_GIVE_UP - 1);
    EXPECT_FALSE(msg_DatagramNumberFree(e, r.link));
    r.h.Step(1);
    EXPECT_TRUE(msg_DatagramNumberFree(e, r.link));
}

// A receiver gives a gap up when the number 192 after it comes, and a resend that reaches it after
// that number looks like the sender's next use of the number. So a resend goes out only before
// that number, and holds it back by the longest delay of a datagram; after it, none goes out.
TEST(NetRecovery, AResendLeadsTheNumber192AfterItAndNeverFollowsIt)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    RtDataUpdateMsg data{};
    data.objectId = 9;
    data.size = 1;
    for (int32_t n = 0; n < RT_HISTORY_GIVE_UP; ++n) {
        ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
    }
    // Number 0 is old enough for number 192 to go by datagram; a request for 0 comes first.
    r.h.Step(static_cast<int32_t>(RT_GAP_GIVE_UP_MS) + 500);
    ASSERT_TRUE(msg_DatagramNumberFree(e, r.link));
    r.h.sent.clear();
    msg_ResendHeld(e, 0, 0);
    ASSERT_EQ(r.h.sent.size(), 1u);
    EXPECT_FALSE(msg_DatagramNumberFree(e, r.link));
    r.h.Step(static_cast<int32_t>(RT_RESEND_LEAD_MS) - 1);
    EXPECT_FALSE(msg_DatagramNumberFree(e, r.link));
    r.h.Step(1);
    ASSERT_TRUE(msg_DatagramNumberFree(e, r.link));
    ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
    // Number 192 went out: 0 is not sent again, 1 still is.
    r.h.sent.clear();
    msg_ResendHeld(e, 0, 1);
    ASSERT_EQ(r.h.sent.size(), 1u);
    EXPECT_EQ(r.h.sent[0][2], 1);
    EXPECT_EQ(e->messages.resent, 2);
}

// A packing sender sends a second copy of a resend after a flush: the same bytes again, across
// the wrap, and nothing for numbers it holds nothing under.
TEST(NetRecovery, ResendHeldSendsWhatIsHeldAgainWithoutALookUp)
{
    Repairing r;
    RtEngine* e = r.h.engine;
    RtDataUpdateMsg data{};
    data.objectId = 9;
    data.size = 1;
    r.link->sendSequence = 254;
    std::vector<std::vector<uint8_t>> originals;
    for (int32_t n = 0; n < 3; ++n) {
        data.payload[0] = static_cast<uint8_t>(n);
        ASSERT_EQ(msg_SendDataUpdate(e, r.link, data), 1);
        originals.push_back(r.h.sent.back());
    }
    r.h.sent.clear();
    msg_ResendHeld(e, 254, 1);   // 254, 255, 0 held; 1 not
    EXPECT_EQ(r.h.sent, originals);
    EXPECT_EQ(r.h.CountLines("recovery plan"), 0);
    EXPECT_EQ(e->messages.resent, 3);
}

// A parsed message sent again under another number, its checksum made good (a forged copy): the
// same message, dropped wherever its number falls, and the window does not move for it.
TEST(NetRecovery, ACopyUnderAnotherNumberIsDroppedAndMovesNothing)
{
    Repairing r;
    for (int32_t n = 0; n < 6; ++n) {
        ASSERT_TRUE(r.ArriveMessage(n));
    }
    const auto copyOf = [&](int32_t n, uint8_t sequence) {
        uint8_t bytes[5] = {0x5A, 0, 0, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        bytes[1] = static_cast<uint8_t>(0x77 + sequence);   // another checksum, another number
        bytes[2] = sequence;
        return msg_CheckOverdue(r.h.engine, r.link, sequence, msg_Signature(bytes));
    };
    for (const uint8_t sequence : {6, 40, 100, 200, 250}) {
        EXPECT_FALSE(copyOf(3, sequence)) << static_cast<int32_t>(sequence);
    }
    EXPECT_EQ(r.History().low, 5);
    EXPECT_EQ(r.History().high, 6);
    EXPECT_EQ(r.History().given, 0);
    EXPECT_TRUE(r.ArriveMessage(6));
    EXPECT_TRUE(r.ArriveMessage(7));
    EXPECT_EQ(r.History().given, 0);
}
