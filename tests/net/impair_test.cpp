// impair_test.cpp -- the game server's datagram impairment: each kind alone, seeded runs repeat,
// and two scripted players that keep everything whole while a third of their datagrams are
// spoiled in flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "gameserver/impair.h"
#include "netpeer/peer.h"
#include "net/server_harness.h"

namespace {

std::vector<ImpairedDatagram> Pass(Impairer& impairer, int32_t count, uint32_t until)
{
    std::vector<ImpairedDatagram> out;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(i), 1, 2, 3};
        impairer.Submit(static_cast<uint32_t>(i), bytes, 4, 0x7F000001u, 99);
    }
    impairer.Release(until, &out);
    return out;
}

} // namespace

TEST(Impairment, EachKindDoesWhatItSaysAndASeedRepeats)
{
    struct Case {
        GameServerImpairment setup;
        int32_t expected;   // datagrams out of 100, -1: not checked
    };
    GameServerImpairment none;
    GameServerImpairment lose;
    lose.lossPct = 100;
    GameServerImpairment twice;
    twice.dupPct = 100;
    for (const Case& c : {Case{none, 100}, Case{lose, 0}, Case{twice, 200}}) {
        Impairer impairer(c.setup);
        EXPECT_EQ(static_cast<int32_t>(Pass(impairer, 100, 100).size()), c.expected);
    }
    // Delay: nothing before it is due, all after.
    GameServerImpairment slow;
    slow.delayMs = 40;
    Impairer delayed(slow);
    EXPECT_TRUE(Pass(delayed, 1, 39).empty());
    std::vector<ImpairedDatagram> later;
    delayed.Release(40, &later);
    EXPECT_EQ(later.size(), 1u);
    // Reordering: some datagram comes out behind a later one; corruption changes every one.
    GameServerImpairment shuffle;
    shuffle.reorderPct = 50;
    Impairer reorder(shuffle);
    const std::vector<ImpairedDatagram> out = Pass(reorder, 100, 1000);
    ASSERT_EQ(out.size(), 100u);
    bool passed = false;
    for (size_t i = 1; i < out.size(); ++i) {
        passed = passed || out[i].bytes[0] < out[i - 1].bytes[0];
    }
    EXPECT_TRUE(passed);
    GameServerImpairment spoil;
    spoil.corruptPct = 100;
    Impairer corrupt(spoil);
    const std::vector<ImpairedDatagram> spoilt = Pass(corrupt, 50, 50);   // in submission order
    ASSERT_EQ(spoilt.size(), 50u);
    for (size_t i = 0; i < spoilt.size(); ++i) {
        const std::vector<uint8_t> whole = {static_cast<uint8_t>(i), 1, 2, 3};
        EXPECT_NE(spoilt[i].bytes, whole) << i;
    }
    // The same seed gives the same run.
    GameServerImpairment mixed;
    mixed.lossPct = 20;
    mixed.dupPct = 10;
    mixed.corruptPct = 10;
    mixed.seed = 42;
    Impairer first(mixed);
    Impairer second(mixed);
    const std::vector<ImpairedDatagram> a = Pass(first, 200, 200);
    const std::vector<ImpairedDatagram> b = Pass(second, 200, 200);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bytes, b[i].bytes);
    }
}

TEST(Impairment, SpoiledDatagramsCostOnlyThemselves)
{
    GameServerSetup setup;
    setup.impairment.corruptPct = 30;
    setup.impairment.seed = 5;
    ServerHarness h(30, setup);
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    for (int32_t n = 0; n < 2; ++n) {
        HarnessClient& c = h.Join("spoilt" + std::to_string(n), 140, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS);
        std::vector<PeerScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParsePeerScript("0.5 move 1 2\n12 stop\n", &lines, &error)) << error;
        peers.push_back(std::make_unique<ScriptedPeer>(c.e, n + 1, lines));
        ASSERT_EQ(peers.back()->Start(h.time.ms), 1);
        ScriptedPeer* peer = peers.back().get();
        c.script = [peer, &h] { peer->Step(h.time.ms); };
    }
    h.Frame(15000 / HARNESS_FRAME_MS);
    const int32_t sent = peers[1]->EventsSent();
    h.Frame(6000 / HARNESS_FRAME_MS);
    const GameServerStats stats = GameServerGetStats(h.server);
    EXPECT_GT(stats.impairedOut.corrupted + stats.impairedIn.corrupted, 0);
    EXPECT_GT(stats.badDatagrams, 0);
    EXPECT_EQ(stats.players, 2);
    EXPECT_EQ(stats.departures, 0);
    const auto& events = peers[0]->Events().at(peers[1]->Number());
    for (int32_t seq = 0; seq < sent; ++seq) {
        const auto found = events.find(static_cast<uint32_t>(seq));
        EXPECT_TRUE(found != events.end() && found->second == 1) << seq;
    }
    const RemotePoint seen = peers[0]->Points().at(peers[1]->Ticks());
    EXPECT_NEAR(seen.x, peers[1]->X(), 0.5f);
    EXPECT_NEAR(seen.z, peers[1]->Z(), 0.5f);
}

// A spoiled datagram never hands the receiver a damaged message: cut from the start by their size
// bytes as the receiver cuts them, the messages it still takes (size in range, checksum right) are
// the ones that were sent, byte for byte. The message checksum cannot see a byte turned from 0x00
// into 0xFF, nor always a message framed anew by a flipped size byte; such a flip is not made.
TEST(Impairment, NoSpoiledMessagePassesTheReceiveCheck)
{
    MessageWriter writer;
    std::vector<uint8_t> datagram;
    std::vector<uint8_t> payload(48, 0);
    for (size_t i = 0; i < payload.size(); i += 3) {
        payload[i] = 0xFF;
    }
    for (uint32_t id = 1; id <= 3; ++id) {
        const std::vector<uint8_t> m =
            writer.Data(id, 100, payload.data(), static_cast<int32_t>(payload.size()), static_cast<uint16_t>(200 + id));
        datagram.insert(datagram.end(), m.begin(), m.end());
    }
    GameServerImpairment spoil;
    spoil.corruptPct = 100;
    spoil.seed = 9;
    Impairer impairer(spoil);
    std::vector<ImpairedDatagram> out;
    for (uint32_t i = 0; i < 6000; ++i) {
        impairer.Submit(i, datagram.data(), static_cast<int32_t>(datagram.size()), 0x7F000001u, 99);
    }
    impairer.Release(6000, &out);
    ASSERT_EQ(out.size(), 6000u);
    int32_t taken = 0;
    for (const ImpairedDatagram& d : out) {
        ASSERT_NE(d.bytes, datagram);
        size_t at = 0;
        while (at < d.bytes.size()) {
            const size_t size = d.bytes[at];
            if (size < static_cast<size_t>(RT_MSG_HEADER_SIZE) || at + size > d.bytes.size() ||
                msg_ComputeChecksum(std::span<const uint8_t>(d.bytes.data() + at, size), static_cast<uint8_t>(size)) !=
                    d.bytes[at + 1]) {
                break;   // the receiver stops here
            }
            ASSERT_LE(at + size, datagram.size());
            EXPECT_TRUE(std::equal(d.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                   d.bytes.begin() + static_cast<std::ptrdiff_t>(at + size),
                                   datagram.begin() + static_cast<std::ptrdiff_t>(at)))
                << "a damaged message at " << at << " passes the check";
            ++taken;
            at += size;
        }
    }
    EXPECT_GT(taken, 0);   // what lies before the damage still arrives
}
