// reliability_test.cpp -- eight scripted players through the game server for a minute under each
// mix of datagram loss, reordering and duplication, both ways: every object, name and child list
// and every numbered event message arrives exactly once, the points agree within 0.5 units once
// a full delta has had time to come, and nobody leaves but the two whose scripts say so.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "netpeer/peer.h"
#include "net/server_harness.h"

namespace {

constexpr int32_t PLAYERS = 8;
constexpr int32_t LEAVERS = 2;             // the last two leave at 50 s
constexpr int32_t RUN_MS = 60000;
constexpr int32_t SETTLE_MS = 6000;        // a full delta and the last repairs: a loss shows at the next message

// infoChange: every player also changes its info block once, at 2 s (a scripted death).
std::vector<PeerScriptLine> Script(int32_t n, bool infoChange = false)
{
    std::string text = std::string(infoChange ? "2 die cause 5\n" : "") + "0.5 move " + std::to_string(1 + n % 3) + " " + std::to_string(2 - n % 4) + "\n" +
                       "20 stop\n25 move -2 " + std::to_string(n % 2 == 0 ? 1 : -1) + "\n48 stop\n";
    if (n >= PLAYERS - LEAVERS) {
        text += "50 leave\n";
    }
    std::vector<PeerScriptLine> lines;
    std::string error;
    EXPECT_TRUE(ParsePeerScript(text, &lines, &error)) << error;
    return lines;
}

struct Mix {
    int32_t loss;
    int32_t reorder;
    int32_t dup;
};

class Reliability : public testing::TestWithParam<int32_t> {};
class ReliabilityWithInfoChange : public testing::TestWithParam<int32_t> {};

// Each suite's runs have loopback addresses of their own (ctest runs them side by side).
void RunMix(int32_t index, bool infoChange)
{
    static constexpr int32_t LOSS[3] = {0, 5, 20};
    const Mix mix{LOSS[index / 4], (index / 2) % 2 == 0 ? 0 : 25, index % 2 == 0 ? 0 : 5};
    SCOPED_TRACE("loss " + std::to_string(mix.loss) + ", reorder " + std::to_string(mix.reorder) + ", dup " +
                 std::to_string(mix.dup));
    GameServerSetup setup;
    setup.impairment.lossPct = mix.loss;
    setup.impairment.reorderPct = mix.reorder;
    setup.impairment.dupPct = mix.dup;
    setup.impairment.seed = static_cast<uint32_t>(7 + index);
    ServerHarness h((infoChange ? 60 : 40) + index, setup);
    h.serverLines.reserve(1 << 16);
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (int32_t n = 0; n < PLAYERS; ++n) {
        HarnessClient& c = h.Join("player" + std::to_string(n), 140, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS);
        peers.push_back(std::make_unique<ScriptedPeer>(c.e, n + 1, Script(n, infoChange)));
        ASSERT_EQ(peers.back()->Start(h.time.ms), 1);
        ScriptedPeer* peer = peers.back().get();
        c.script = [peer, &h] { peer->Step(h.time.ms); };
    }
    const uint32_t end = h.time.ms + RUN_MS;
    while (static_cast<int32_t>(end - h.time.ms) > 0) {
        h.Frame();
    }
    // What was sent in the minute must have arrived once the settling time is over.
    std::vector<int32_t> sentInTheMinute;
    for (const auto& peer : peers) {
        sentInTheMinute.push_back(peer->EventsSent());
    }
    h.Frame(SETTLE_MS / HARNESS_FRAME_MS);

    const GameServerStats stats = GameServerGetStats(h.server);
    EXPECT_EQ(stats.departures, LEAVERS);
    EXPECT_EQ(stats.players, PLAYERS - LEAVERS);
    for (int32_t r = 0; r < PLAYERS - LEAVERS; ++r) {
        const ScriptedPeer& receiver = *peers[static_cast<size_t>(r)];
        SCOPED_TRACE("receiver " + std::to_string(r));
        EXPECT_EQ(receiver.Deleted(), 3 * LEAVERS);   // the leavers' DATA objects
        const auto objects = receiver.RemoteObjects();
        const auto points = receiver.Points();
        for (int32_t s = 0; s < PLAYERS; ++s) {
            if (s == r) {
                continue;
            }
            const ScriptedPeer& sender = *peers[static_cast<size_t>(s)];
            const bool left = s >= PLAYERS - LEAVERS;
            const auto found = objects.find(sender.Ticks());
            EXPECT_EQ(found == objects.end() ? 0 : found->second, left ? 0 : PEER_OBJECTS) << "sender " << s;
            // Numbered events: exactly once each; a leaver's last messages may die with its objects.
            const auto events = receiver.Events().find(sender.Number());
            ASSERT_NE(events, receiver.Events().end()) << "sender " << s;
            for (const auto& [seq, count] : events->second) {
                EXPECT_EQ(count, 1) << "sender " << s << " message " << seq;
            }
            const int32_t sent = sentInTheMinute[static_cast<size_t>(s)];
            const int32_t owed = left ? sent - 2 : sent;
            for (int32_t seq = 0; seq < owed; ++seq) {
                EXPECT_EQ(events->second.count(static_cast<uint32_t>(seq)), 1u) << "sender " << s << " message " << seq;
            }
            if (!left) {
                const auto point = points.find(sender.Ticks());
                ASSERT_NE(point, points.end()) << "sender " << s;
                EXPECT_NEAR(point->second.x, sender.X(), 0.5f) << "sender " << s;
                EXPECT_NEAR(point->second.z, sender.Z(), 0.5f) << "sender " << s;
            }
        }
    }
    if (mix.loss > 0) {
        EXPECT_GT(stats.resent + stats.asked, 0);
    }
}

} // namespace

TEST_P(Reliability, EverythingArrivesOnceAndThePointsAgree)
{
    RunMix(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(LossReorderDup, Reliability, testing::Range(0, 12));

// Every player's info block changes at 2 s, while the links are busiest with the start.
TEST_P(ReliabilityWithInfoChange, EverythingArrivesOnceAndThePointsAgree)
{
    RunMix(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(LossReorderDup, ReliabilityWithInfoChange, testing::Range(0, 12));

namespace {

// Sixteen or more players for a minute at a fifth lost, reordering, duplication, corruption, delay
// and jitter, each with five chat lines, taunts and deaths by the next player's hand: the relayed
// updates run round the 256 datagram numbers many times a second, yet every numbered event
// message, chat line, taunt and kill reaches every other player exactly once, the repair asks by
// stream, and the link engines' log lines stay few.
void RunCrowd(int32_t players, int32_t harness)
{
    constexpr int32_t ROUNDS = 5;
    GameServerSetup setup;
    setup.maxPlayers = players;
    setup.impairment.lossPct = 20;
    setup.impairment.reorderPct = 10;
    setup.impairment.dupPct = 5;
    setup.impairment.corruptPct = 2;
    setup.impairment.delayMs = 30;
    setup.impairment.jitterMs = 20;
    setup.impairment.seed = 5;
    ServerHarness h(harness, setup);
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    std::vector<std::vector<std::string>> heard(players);
    for (int32_t n = 0; n < players; ++n) {
        std::string text = "0.5 move " + std::to_string(1 + n % 3) + " " + std::to_string(2 - n % 4) + "\n";
        for (int32_t k = 0; k < ROUNDS; ++k) {
            const int32_t t = 5 + 8 * k + n % 5;
            text += std::to_string(t) + " chat line " + std::to_string(k) + " of peer" + std::to_string(n) + "\n" +
                    std::to_string(t + 2) + " taunt " + std::to_string(k + 1) + "\n" + std::to_string(t + 4) +
                    " die killer peer" + std::to_string((n + 1) % players) + " cause " + std::to_string(k + 1) + "\n";
        }
        std::vector<PeerScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParsePeerScript(text, &lines, &error)) << error;
        HarnessClient& c = h.Join("peer" + std::to_string(n), 140, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS);
        peers.push_back(std::make_unique<ScriptedPeer>(c.e, n + 1, lines));
        peers.back()->SetName("peer" + std::to_string(n));
        ASSERT_EQ(peers.back()->Start(h.time.ms), 1);
        ScriptedPeer* peer = peers.back().get();
        std::vector<std::string>* into = &heard[static_cast<size_t>(n)];
        c.script = [peer, into, &h] {
            peer->Step(h.time.ms);
            for (const std::string& l : peer->TakeHeard()) into->push_back(l);
        };
    }
    h.Frame(RUN_MS / HARNESS_FRAME_MS);
    std::vector<int32_t> sent;
    for (const auto& peer : peers) {
        sent.push_back(peer->EventsSent());
    }
    h.Frame(SETTLE_MS / HARNESS_FRAME_MS);

    int32_t once = 0;
    for (int32_t r = 0; r < players; ++r) {
        SCOPED_TRACE("receiver " + std::to_string(r));
        std::map<std::string, int32_t> lines;
        for (const std::string& l : heard[static_cast<size_t>(r)]) {
            if (l.rfind("chat ", 0) == 0 || l.rfind("taunt ", 0) == 0 || l.rfind("kill ", 0) == 0) {
                ++lines[l];
            }
        }
        for (int32_t s = 0; s < players; ++s) {
            if (s == r) {
                continue;
            }
            const std::string name = "peer" + std::to_string(s);
            const std::string killer = "peer" + std::to_string((s + 1) % players);
            for (int32_t k = 0; k < ROUNDS; ++k) {
                EXPECT_EQ(lines["chat " + name + ":line " + std::to_string(k) + " of " + name], 1) << name << " " << k;
                EXPECT_EQ(lines["taunt " + name + " " + std::to_string(k + 1)], 1) << name << " " << k;
                EXPECT_EQ(lines["kill " + name + " " + killer + " " + std::to_string(k + 1)], 1) << name << " " << k;
            }
            const auto events = peers[static_cast<size_t>(r)]->Events().find(peers[static_cast<size_t>(s)]->Number());
            ASSERT_NE(events, peers[static_cast<size_t>(r)]->Events().end()) << name;
            for (int32_t seq = 0; seq < sent[static_cast<size_t>(s)]; ++seq) {
                const auto found = events->second.find(static_cast<uint32_t>(seq));
                const int32_t count = found == events->second.end() ? 0 : found->second;
                EXPECT_EQ(count, 1) << name << " message " << seq;
                once += count == 1 ? 1 : 0;
            }
        }
        EXPECT_EQ(lines.size(), static_cast<size_t>(3 * ROUNDS * (players - 1)));
        // Each player numbers its messages with its own number, which no other player's carry.
        for (const auto& [number, senders] : peers[static_cast<size_t>(r)]->NumberSenders()) {
            EXPECT_EQ(senders.size(), 1u) << "number " << number;
        }
    }
    EXPECT_GT(once, players * (players - 1) * 50);
    const GameServerStats stats = GameServerGetStats(h.server);
    EXPECT_GT(stats.resent, 0);
    EXPECT_GT(stats.streamed, 0);   // more than the datagram numbers can carry went by stream
    EXPECT_EQ(stats.players, players);
    // Each kind of line at most 20 in 10 s for each link engine, plus its count lines.
    EXPECT_LT(h.serverLines.size(), static_cast<size_t>(1250 * players));
}

} // namespace

TEST(ReliabilitySixteen, EveryEventOnceUnderEveryImpairment)
{
    RunCrowd(16, 90);
}

// The server's most: each player hears 31 others, more than a game program can follow (the event
// objects of all of them fit the engine's table of followed objects, their delta objects too would
// not).
TEST(ReliabilityThirtyTwo, EveryEventOnceUnderEveryImpairment)
{
    RunCrowd(GS_MAX_PLAYERS, 91);
}
