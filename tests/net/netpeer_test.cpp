// netpeer_test.cpp -- the scripted peer's event lines: the script's deaths, chat lines and taunts,
// the reading of event messages section by section, and two peers through the game server
// hearing each other's events once each, the killer named by its player name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/server_harness.h"
#include "support/fuzz_cases.h"
#include "netpeer/peer.h"

namespace {

// Parsing turns each line's seconds into milliseconds (3.5 becomes 3500) and trims the chat text's
// trailing space while keeping its inner double space. A die line's killer is optional: without it
// the text is empty and only the cause number is kept.
TEST(NetPeerScript, EventLinesParseAndBadOnesAreRefusedWithTheirLine)
{
    std::vector<PeerScriptLine> lines;
    std::string error;
    ASSERT_TRUE(ParsePeerScript("1 die killer Host cause 5\n2 die cause 3\n3.5 chat hello  there \n4 taunt 12\n", &lines,
                                &error))
        << error;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].action, PeerAction::Die);
    EXPECT_EQ(lines[0].text, "Host");
    EXPECT_EQ(lines[0].number, 5);
    EXPECT_EQ(lines[1].action, PeerAction::Die);
    EXPECT_EQ(lines[1].text, "");
    EXPECT_EQ(lines[1].number, 3);
    EXPECT_EQ(lines[2].action, PeerAction::Chat);
    EXPECT_EQ(lines[2].text, "hello  there");
    EXPECT_EQ(lines[2].atMs, 3500u);
    EXPECT_EQ(lines[3].action, PeerAction::Taunt);
    EXPECT_EQ(lines[3].number, 12);

    struct Bad {
        const char* text;
        const char* error;
    };
    // Refused cases: a die missing its cause, a negative cause, a cause of 70000, an unknown word
    // such as victim, a chat with no text, a taunt of 0 or of a non-number, and a token left over
    // after a complete line.
    const Bad bad[] = {
        {"1 die killer Host\n", "line 1: die needs"},
        {"1 die cause -1\n", "line 1: die needs"},
        {"1 die killer Host cause 70000\n", "line 1: die needs"},
        {"1 die victim Host cause 5\n", "line 1: die needs"},
        {"1 stop\n2 chat\n", "line 2: chat needs"},
        {"1 taunt 0\n", "line 1: taunt needs"},
        {"1 taunt many\n", "line 1: taunt needs"},
        {"1 taunt 3 4\n", "line 1: unexpected \"4\""},
    };
    for (const Bad& b : bad) {
        // The same lines and error are reused across every call, so only the return value and the
        // error's opening are checked here, not what the failed parse left in lines.
        EXPECT_FALSE(ParsePeerScript(b.text, &lines, &error)) << b.text;
        // rfind with position 0 returns 0 only when the error begins with the expected text, so
        // this is a prefix test.
        EXPECT_EQ(error.rfind(b.error, 0), 0u) << b.text << ": " << error;
    }
    // Chat text is accepted up to 190 characters and refused at 191.
    EXPECT_FALSE(ParsePeerScript("1 chat " + std::string(191, 'x') + "\n", &lines, &error));
    EXPECT_TRUE(ParsePeerScript("1 chat " + std::string(190, 'x') + "\n", &lines, &error)) << error;
}

// A wait names its signal, a plain file name: no folder, no hidden or parent name.
TEST(NetPeerScript, AWaitNamesItsSignalAndNothingElse)
{
    std::vector<PeerScriptLine> lines;
    std::string error;
    // Letters, digits, dash, dot and underscore are all accepted in a signal name. A line that
    // shares the wait's time, such as this leave at 2, is still parsed as a later line.
    ASSERT_TRUE(ParsePeerScript("2 wait first-gone.1_x\n2 leave\n", &lines, &error)) << error;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].action, PeerAction::Wait);
    EXPECT_EQ(lines[0].text, "first-gone.1_x");
    EXPECT_EQ(lines[0].atMs, 2000u);
    for (const char* bad : {"1 wait\n", "1 wait ../gone\n", "1 wait a/b\n", "1 wait .gone\n", "1 wait /tmp/gone\n",
                            "1 wait gone now\n"}) {
        EXPECT_FALSE(ParsePeerScript(bad, &lines, &error)) << bad;
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << bad << ": " << error;
    }
    // A signal name of 65 characters is refused.
    EXPECT_FALSE(ParsePeerScript("1 wait " + std::string(65, 'x') + "\n", &lines, &error));
}

// A peer held at a wait plays on (deltas, numbered events) but runs no later line until its
// signal comes; the lines after the wait then keep their spacing from it, counted from the
// signal: a leave one second after the wait goes one second after the signal, however late.
TEST(NetPeerScript, AWaitHoldsTheScriptUntilItsSignalAndTheRestCountsFromThere)
{
    ServerHarness h(34);
    HarnessClient& c = h.Join("anna", 140, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS);
    std::vector<PeerScriptLine> lines;
    std::string error;
    // The move starts at 1 s and the wait comes at 2 s. Once the signal arrives at time S, the
    // stop should run at S + 0.5 s and the leave at S + 1 s.
    ASSERT_TRUE(ParsePeerScript("1 move 2 0\n2 wait go\n2.5 stop\n3 leave\n", &lines, &error)) << error;
    ScriptedPeer peer(c.e, 1, lines);
    peer.SetName("anna");
    bool go = false;
    std::string asked;
    // The callback records which signal the peer asks about and reports whether it has come.
    // Flipping go below is what releases the wait.
    peer.SetSignal([&go, &asked](const std::string& name) {
        asked = name;
        return go;
    });
    ASSERT_EQ(peer.Start(h.time.ms), 1);
    // The harness calls this script once per frame, and each call steps the peer to the harness
    // clock.
    c.script = [&peer, &h] { peer.Step(h.time.ms); };
    // Long past the leave's own time: still in, and still walking (the stop waits too).
    h.Frame(6000 / HARNESS_FRAME_MS);
    EXPECT_FALSE(peer.Left());
    EXPECT_EQ(asked, "go");
    const float walked = peer.X();
    // More than 9 units walked by now shows that the move kept running while the script was held.
    EXPECT_GT(walked, 9.0f);
    go = true;
    // The stop half a second after the signal, the leave a second after it.
    h.Frame(700 / HARNESS_FRAME_MS);
    EXPECT_FALSE(peer.Left());
    const float stopped = peer.X();
    EXPECT_GT(stopped, walked + 0.8f);
    EXPECT_LT(stopped, walked + 1.6f);
    // At +1000 ms the peer is still in, and X has not changed since the stop.
    h.Frame(300 / HARNESS_FRAME_MS);
    EXPECT_FALSE(peer.Left());
    EXPECT_EQ(peer.X(), stopped);
    // By +1400 ms the leave, due at +1000 ms, has run.
    h.Frame(400 / HARNESS_FRAME_MS);
    EXPECT_TRUE(peer.Left());
}

// Each int is narrowed to one byte, so 255 stays 0xFF and the table can be written as plain
// numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The parts are concatenated in the order they are given.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(NetPeerEvents, EachSectionIsReadInOrderAndOneThatDoesNotFitEndsTheMessage)
{
    // Id 7 resolves to "Host" and any other id to "?" followed by the number. A kill with no
    // killer shows "-" instead of a name.
    auto name = [](uint32_t id) { return id == 7 ? std::string("Host") : "?" + std::to_string(id); };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> lines;
        bool numbered;
    };
    // Each case lists the bytes, the lines expected in order and whether a numbered trailer is
    // present. A message that runs short produces one "refused" line, and lines from sections read
    // before it are kept, as the taunt before the refused pickup shows.
    const Case cases[] = {
        {"a kill by player 7, cause 5", Bytes({0x20, 0, 5, 0, 7, 0, 1, 255}), {"kill Vera Host 5"}, false},
        {"a kill by nobody", Bytes({0x20, 0, 3, 0, 0xFF, 0xFF, 4, 255}), {"kill Vera - 3"}, false},
        {"points, a taunt, a level change of kind 3 and a chat line, in section order",
         Bytes({0x58, 0x10, 9, 0, 12, 0, 0xFF, 0xFF, 3, 0x20, 0x4E, 1, 0, 0xFF, 0xFF, 'h', 'i', 0}),
         {"taunt Vera 12", "level Vera 3 in 20000 ms", "chat Vera:hi"},
         false},
        {"the points of the flag form skip 10 bytes", Bytes({0x28, 0, 0xFF, 0xFF, 1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 7, 0, 1, 255}),
         {"kill Vera Host 3"},
         false},
        {"a flag away from its base carries its position",
         Join({Bytes({0x00, 0x0A, 6, 0, 2, 0}), std::vector<uint8_t>(12, 0), Bytes({1, 7, 0, 4})}),
         {"pickup Vera Host 4"},
         false},
        {"each world change gives its entry and value", Bytes({0x22, 0, 1, 2, 3, 0, 0, 4, 0x10, 0x27, 0, 9, 1, 0, 7, 0, 1, 255}),
         {"object Vera 1 4 3", "object Vera 1 9 10000", "kill Vera Host 1"},
         false},
        {"a world change count past the bytes", Bytes({0x02, 0, 0, 2, 3, 0, 0, 4}), {"refused Vera 1"}, false},
        {"a kill cut short", Bytes({0x20, 0, 5, 0, 7}), {"refused Vera 5"}, false},
        {"a chat line without its end", Bytes({0x00, 0x10, 0xFF, 0xFF, 'h', 'i'}), {"refused Vera 12"}, false},
        {"a pickup count past the bytes, after a taunt",
         Bytes({0x10, 0x08, 2, 0, 0xFF, 0xFF, 3, 7, 0, 4}),
         {"taunt Vera 2", "refused Vera 11"},
         false},
        {"an arena queue past 8", Bytes({0x80, 0, 9, 0, 0, 0}), {"refused Vera 7"}, false},
        {"a world-state chunk says nothing", Bytes({0xFF, 0xFF, 0x20, 0, 5, 0, 7, 0}), {}, false},
        {"a keep-alive with its numbered trailer", Bytes({0, 0, 0xE7, 42, 9, 0, 0, 0}), {}, true},
        {"a trailer after a chat line", Bytes({0, 0x10, 0xFF, 0xFF, 'o', 0, 0xE7, 42, 9, 0, 0, 0}), {"chat Vera:o"}, true},
        {"one byte", Bytes({0x20}), {}, false},
    };
    for (const Case& c : cases) {
        // A fresh PeerEventRead for each case keeps one case's lines from leaking into the next.
        PeerEventRead read;
        ReadPeerEventMessage(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), "Vera", name, &read);
        EXPECT_EQ(read.lines, c.lines) << c.what;
        EXPECT_EQ(read.numbered, c.numbered) << c.what;
        // The number and sequence are checked only when the trailer was found.
        if (c.numbered) {
            EXPECT_EQ(read.number, 42) << c.what;
            EXPECT_EQ(read.sequence, 9u) << c.what;
        }
    }
}

TEST(NetPeerEvents, KeptFuzzFindsRunClean)
{
    // The kept inputs are read from the netpeer_cases folder next to this source file.
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "netpeer_cases";
    for (const std::vector<uint8_t>& bytes : FuzzCasesIn(dir)) {
        PeerEventRead read;
        // Every id resolves to "p". The only check is that the reader returns and gives no more
        // lines than there are input bytes.
        ReadPeerEventMessage(bytes.data(), static_cast<int32_t>(bytes.size()), "s", [](uint32_t) { return "p"; }, &read);
        EXPECT_LE(read.lines.size(), bytes.size());
    }
}

// Two peers through the game server at one fifth loss: each hears the other's death (the killer
// named by its player name), chat line and taunt once, and the numbered messages still come once
// each.
TEST(NetPeerEvents, TwoPeersHearEachOthersEventsOnceThroughALossyServer)
{
    // With 20% loss, 25% reordering and a fixed seed, every run sees the same impaired traffic.
    GameServerSetup setup;
    setup.impairment.lossPct = 20;
    setup.impairment.reorderPct = 25;
    setup.impairment.seed = 11;
    ServerHarness h(33, setup);
    // anna dies at 4 s, killed by bert, and chats at 6 s. bert taunts at 3 s, dies with no killer
    // at 5 s, and is killed by anna at 7 s.
    const char* scripts[2] = {"4 die killer bert cause 5\n6 chat hello bert\n",
                              "3 taunt 12\n5 die cause 2\n7 die killer anna cause 6\n"};
    const char* names[2] = {"anna", "bert"};
    std::vector<std::unique_ptr<ScriptedPeer>> peers;
    // heard is sized to 2 before the loop and never grows, so the pointers taken into it below
    // stay valid.
    std::vector<std::vector<std::string>> heard(2);
    for (int32_t n = 0; n < 2; ++n) {
        HarnessClient& c = h.Join(names[n], 140, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS);
        std::vector<PeerScriptLine> lines;
        std::string error;
        ASSERT_TRUE(ParsePeerScript(scripts[n], &lines, &error)) << error;
        // The peers get numbers 1 and 2. The unique_ptr keeps each peer at a fixed address for the
        // raw pointer captured by its script.
        peers.push_back(std::make_unique<ScriptedPeer>(c.e, n + 1, lines));
        peers.back()->SetName(names[n]);
        ASSERT_EQ(peers.back()->Start(h.time.ms), 1);
        ScriptedPeer* peer = peers.back().get();
        std::vector<std::string>* into = &heard[static_cast<size_t>(n)];
        c.script = [peer, into, &h] {
            peer->Step(h.time.ms);
            for (const std::string& l : peer->TakeHeard()) into->push_back(l);
        };
    }
    // 15 s of frames runs well past the last scripted event at 7 s, giving lost messages time to
    // arrive again.
    h.Frame(15000 / HARNESS_FRAME_MS);
    // Each peer hears only the other's events, each exactly once and in script order. The killer
    // is named by player name, or "-" when there is none.
    EXPECT_EQ(heard[0], (std::vector<std::string>{"taunt bert 12", "kill bert - 2", "kill bert anna 6"}));
    EXPECT_EQ(heard[1], (std::vector<std::string>{"kill anna bert 5", "chat anna:hello bert"}));
    // For each receiver r the sender is the other peer. Events() is keyed by the sender's number
    // and then by sequence, giving how many times each one arrived.
    for (int32_t r = 0; r < 2; ++r) {
        const ScriptedPeer& sender = *peers[static_cast<size_t>(1 - r)];
        const auto& events = peers[static_cast<size_t>(r)]->Events().at(sender.Number());
        // Every sequence except the last two the sender produced must have arrived exactly once.
        for (int32_t seq = 0; seq + 2 < sender.EventsSent(); ++seq) {
            const auto found = events.find(static_cast<uint32_t>(seq));
            EXPECT_TRUE(found != events.end() && found->second == 1) << r << " " << seq;
        }
    }
}

} // namespace
