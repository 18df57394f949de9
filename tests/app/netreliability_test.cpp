// netreliability_test.cpp -- one Internet game on a lossy loopback: the game server drops a fifth
// of the datagrams each way and holds back a quarter so that later ones pass them (seeded); two
// copies of the program join it from the command line, walk, fire and stand by their pad scripts,
// and two scripted peers play beside them. The traces and logs show that every name, change and
// departure arrives once, every delta is counted once, every shot and hit note of the other
// program is replayed once with its stamp, each remote player ends where and as (state and
// weapon) its own program left it and, through the run, shows a state and weapon its program
// told at most one forced full delta before (on the host clock the traces share), and every
// kill, chat line and level change of the peers' event lines reaches every machine once, and so
// does every pickup a program takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/sample_copy.h"
#include "support/test_addresses.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

std::vector<std::vector<std::string>> ReadWords(const fs::path& path)
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        std::vector<std::string> line;
        for (std::string w; words >> w;) {
            line.push_back(w);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// What one program's trace says.
struct Trace {
    struct Seen {
        float x = 0, y = 0, z = 0;
        int32_t received = 0;
        int32_t lines = 0;
    };
    std::map<std::string, Seen> last;             // the last position line of each remote player
    std::map<std::string, int32_t> found;         // "found NAME" lines
    std::map<std::string, int32_t> left;          // "left NAME received" lines
    std::map<std::string, int32_t> receivedAtLeaving;   // ... and their counts of deltas
    std::vector<std::string> infos;               // "info NAME ..." lines, words after the frame
    std::vector<std::pair<int32_t, std::string>> fired;   // the frame and "stamp kind" of shots fired here
    std::vector<std::string> replayed;            // ... and of shots replayed from the others
    std::vector<std::pair<int32_t, std::string>> notes;   // the frame and "key target damage" of hit notes sent
    std::vector<std::string> hits;                // ... and received
    std::vector<std::string> log;                 // the message-log lines, in order
    std::map<std::string, int32_t> placedAt;      // the frame each remote player was first seen placed
    int32_t joinedAt = -1;                        // the frame the program's own join ended
    std::map<std::string, int32_t> leftAt;        // ... and seen leave
    std::vector<std::pair<int32_t, std::string>> took;   // the frame and world-object entry of each pickup taken here
    std::vector<std::pair<int32_t, std::string>> objects;   // the frame and "level entry value" of world-object changes sent
    std::map<std::string, std::vector<std::string>> heardObjects;   // ... and received, by sender
    std::map<std::string, std::string> state;     // the last "state weapon" each remote player's deltas said
    std::string sends;                            // ... and the last this program's deltas said
    // The same through the run, on the host clock the "clock" lines give (ms).
    struct Change {
        int64_t at = 0;
        int32_t frame = 0;
        std::string value;
    };
    std::map<std::string, std::vector<Change>> stateAt;   // what each remote player's deltas said
    std::vector<Change> sendsAt;                          // what this program's deltas said
    std::vector<std::pair<int32_t, int64_t>> clock;       // (frame, ms) of each "clock" line
    std::map<std::string, int32_t> foundAt;               // the frame each player was first found
    std::vector<uint16_t> deltaTimes;             // the update time of each delta this program sent
    std::map<std::string, uint16_t> boundFrom;    // the update time each remote player's deltas were first taken after
    int32_t sent = -1;                            // the last "sent" line: deltas and position
    float x = 0, y = 0, z = 0;
};

std::string Join(const std::vector<std::string>& w, size_t from)
{
    std::string s;
    for (size_t i = from; i < w.size(); ++i) {
        s += (i > from ? " " : "") + w[i];
    }
    return s;
}

Trace ReadTrace(const fs::path& path)
{
    Trace t;
    bool switched = false;
    int64_t now = 0;
    int32_t frame = 0;
    for (const std::vector<std::string>& w : ReadWords(path)) {
        const std::string& what = w.size() > 1 ? w[1] : std::string();
        if (what == "clock" && w.size() == 3) {
            frame = std::stoi(w[0]);
            now = std::stoll(w[2]);
            t.clock.emplace_back(frame, now);
            continue;
        }
        if (what == "state" && w.size() == 5) {
            t.stateAt[w[2]].push_back({now, frame, w[3] + " " + w[4]});
        } else if (what == "sends" && w.size() == 4) {
            t.sendsAt.push_back({now, frame, w[2] + " " + w[3]});
        } else if (what == "found" && w.size() == 3 && t.foundAt.count(w[2]) == 0) {
            t.foundAt[w[2]] = frame;
        }
        if (what == "delta" && w.size() == 4) {
            t.deltaTimes.push_back(static_cast<uint16_t>(std::stoul(w[3])));
            continue;
        }
        if (what == "bound" && w.size() == 4) {
            t.boundFrom.emplace(w[2], static_cast<uint16_t>(std::stoul(w[3])));
            continue;
        }
        if (what == "log") {
            t.log.push_back(Join(w, 2));
            // A new level finds every player again: the names are counted on the first level.
            switched = switched || t.log.back().rfind("Switching to level", 0) == 0;
        } else if (what == "found" && switched) {
            continue;
        } else if (what == "state" && w.size() == 5) {
            t.state[w[2]] = w[3] + " " + w[4];
        } else if (what == "sends" && w.size() == 4) {
            t.sends = w[2] + " " + w[3];
        } else if (w.size() == 7) {
            Trace::Seen& s = t.last[w[1]];
            s.x = std::stof(w[2]);
            s.y = std::stof(w[3]);
            s.z = std::stof(w[4]);
            s.received = std::stoi(w[5]);
            s.lines += 1;
            // A joining player is parked far away, or seen far out of the level, until it is
            // placed with its join done (the levels lie within a few hundred units).
            if (std::fabs(s.x) < 5000.0f && std::fabs(s.z) < 5000.0f && t.placedAt.count(w[1]) == 0) {
                t.placedAt[w[1]] = std::stoi(w[0]);
            }
        } else if (what == "found" && w.size() == 3) {
            t.found[w[2]] += 1;
        } else if (what == "joined" && w.size() == 2 && t.joinedAt < 0) {
            t.joinedAt = std::stoi(w[0]);
        } else if (what == "left" && w.size() == 4) {
            t.left[w[2]] += 1;
            t.leftAt[w[2]] = std::stoi(w[0]);
            t.receivedAtLeaving[w[2]] = std::stoi(w[3]);
        } else if (what == "info") {
            t.infos.push_back(Join(w, 2));
        } else if (what == "shot" && w.size() == 4) {
            t.fired.emplace_back(std::stoi(w[0]), w[2] + " " + w[3]);
        } else if (what == "shot" && w.size() == 5) {
            t.replayed.push_back(w[2] + " " + w[3]);
        } else if (what == "took" && w.size() == 3) {
            t.took.emplace_back(std::stoi(w[0]), w[2]);
        } else if (what == "object" && w.size() == 5) {
            t.objects.emplace_back(std::stoi(w[0]), Join(w, 2));
        } else if (what == "object" && w.size() == 6) {
            t.heardObjects[w[2]].push_back(Join(w, 3));
        } else if (what == "note" && w.size() == 5) {
            t.notes.emplace_back(std::stoi(w[0]), Join(w, 2));
        } else if (what == "hit" && w.size() == 5) {
            t.hits.push_back(Join(w, 2));
        } else if (what == "sent" && w.size() == 6) {
            t.sent = std::stoi(w[2]);
            t.x = std::stof(w[3]);
            t.y = std::stof(w[4]);
            t.z = std::stof(w[5]);
        }
    }
    return t;
}

// A forced full delta goes out every 75 ticks of its sender's game time: 150 frames at 30 frames
// a second. Under load a program's frames fall behind the host clock, so the sender's own trace
// says when its 150 frames after a change had passed.
constexpr int32_t FULL_DELTA_FRAMES = 150;
// What the network adds: the server holds a datagram back or drops it (then the receiver asks for
// it again once a later one shows the gap, within a few hundred ms while anything flows), and the
// receiver applies it at its next frame. Measured runs stay well under a second; two allow for a
// loaded machine.
constexpr int64_t NETWORK_MARGIN_MS = 2000;

// When a program had played `frames` frames after `frame`, by its trace; -1 past its end.
int64_t ClockAfterFrames(const Trace& trace, int32_t frame, int32_t frames)
{
    for (const auto& [f, ms] : trace.clock) {
        if (f >= frame + frames) {
            return ms;
        }
    }
    return -1;
}

// The host clock (ms) of a program's trace at a frame: its last "clock" line at or before it.
int64_t ClockAt(const Trace& trace, int32_t frame)
{
    int64_t at = trace.clock.empty() ? 0 : trace.clock.front().second;
    for (const auto& [f, ms] : trace.clock) {
        if (f > frame) {
            break;
        }
        at = ms;
    }
    return at;
}

// Every state and weapon the receiver held for the sender through the run was one the sender had
// told within a forced full delta (plus the network's margin) before: at each change the receiver
// saw, and each time a sender's change fell due. Empty when it was so; else the first moment it
// was not.
std::string CheckStateWithinFullDelta(const Trace& sender, const Trace& receiver, const std::string& name)
{
    if (receiver.foundAt.count(name) == 0 || sender.sendsAt.empty() || sender.clock.empty() ||
        receiver.clock.empty()) {
        return "no time line for " + name;
    }
    const std::vector<Trace::Change>& told = sender.sendsAt;
    const std::vector<Trace::Change> none;
    const std::vector<Trace::Change>& seen = receiver.stateAt.count(name) ? receiver.stateAt.at(name) : none;
    // When each change of the sender was due at the receiver: the next forced full delta after it.
    std::vector<int64_t> due;
    for (const Trace::Change& c : told) {
        const int64_t at = ClockAfterFrames(sender, c.frame, FULL_DELTA_FRAMES);
        due.push_back(at < 0 ? -1 : at + NETWORK_MARGIN_MS);
    }
    // Checked from one forced full delta after the receiver found the sender, while both played.
    const int64_t found = ClockAfterFrames(receiver, receiver.foundAt.at(name), FULL_DELTA_FRAMES);
    if (found < 0) {
        return "the run ended within a forced full delta of finding " + name;
    }
    const int64_t from = found + NETWORK_MARGIN_MS;
    const int64_t to = std::min(sender.clock.back().second, receiver.clock.back().second);
    std::vector<int64_t> moments;
    for (const Trace::Change& c : seen) {
        moments.push_back(c.at);
    }
    for (const int64_t d : due) {
        if (d >= 0) {
            moments.push_back(d);
        }
    }
    std::sort(moments.begin(), moments.end());
    int32_t checked = 0;
    for (const int64_t t : moments) {
        if (t < from || t > to) {
            continue;
        }
        // What the receiver held at t ...
        const Trace::Change* held = nullptr;
        for (const Trace::Change& c : seen) {
            if (c.at <= t) {
                held = &c;
            }
        }
        // ... must be the sender's latest change already due at t, or one it told after that.
        size_t first = 0;
        for (size_t i = 0; i < told.size(); ++i) {
            if (due[i] >= 0 && due[i] <= t) {
                first = i;
            }
        }
        bool matched = false;
        for (size_t i = first; i < told.size() && told[i].at <= t; ++i) {
            matched = matched || (held != nullptr && held->value == told[i].value);
        }
        if (!matched) {
            return "at " + std::to_string(t) + " ms " + name + " was seen as \"" + (held ? held->value : "nothing") +
                   "\"; it had told \"" + told[first].value + "\" at " + std::to_string(told[first].at) + " ms";
        }
        checked += 1;
    }
    return checked > 0 ? std::string() : "nothing to check for " + name;
}

class NetReliability : public ::testing::Test {
protected:
    // The programs' own limits; the whole test stays well under two minutes.
    static constexpr int RUN_LIMIT_SECONDS = 90;
    // The peers', started before the programs and told to leave after one has ended.
    static constexpr int PEER_LIMIT_SECONDS = RUN_LIMIT_SECONDS + 30;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-netrel-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_ / "server"));
        for (const char* side : {"one", "two"}) {
            fs::copy(tree_ / "server", tree_ / side, fs::copy_options::recursive);
            fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / side / "ulmar2");
            fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / side / "Video_Null.so");
        }
        fs::create_directories(tree_ / "peers");
        // Loopback addresses of this test's own in the process's range, so that copies of it in
        // other work trees do not meet on the game's fixed ports.
        net_ = TestRangePrefix() + "74.";
    }
    void TearDown() override
    {
        if (!HasFailure()) {
            fs::remove_all(tree_);
        }
    }

    pid_t StartProgram(const std::string& side, const std::string& name, int32_t host, int32_t frames,
                       const std::string& script)
    {
        std::ofstream(tree_ / side / "pad.txt") << script;
        const std::string command = "env ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-netrel-" + side + "-" +
                                    std::to_string(::getpid()) + " ULMAR2_BIND_ADDRESS=" + net_ + std::to_string(host) +
                                    " ULMAR2_FRAMES=" + std::to_string(frames) +
                                    " ULMAR2_PAD_SCRIPT=pad.txt ULMAR2_NET_TRACE=trace.txt timeout -k 5 " +
                                    std::to_string(RUN_LIMIT_SECONDS) + " ./ulmar2 -SkipConfig +connect " + net_ +
                                    "1:12888 +name " + name + " -MaxFramerate 30";
        return StartChild(command, "output.txt", (tree_ / side).string());
    }

    pid_t StartPeer(const std::string& name, int32_t host, const std::string& script)
    {
        std::ofstream(tree_ / "peers" / (name + ".txt")) << script;
        const std::string command = "env ULMAR2_BIND_ADDRESS=" + net_ + std::to_string(host) + " timeout -k 5 " +
                                    std::to_string(PEER_LIMIT_SECONDS) + " " +
                                    (BuildFolder() / "servers" / "ulmar2-netpeer").string() + " --server " + net_ +
                                    "1:12800 --world " + world_ + " --name " + name + " --script " + name + ".txt";
        return StartChild(command, name + ".log", (tree_ / "peers").string());
    }
    // The signal a peer's "wait NAME" line waits for.
    void Signal(const std::string& name) { std::ofstream(tree_ / "peers" / name) << name << "\n"; }

    fs::path tree_;
    std::string net_;
    std::string world_ = "140";   // the one game world the configured server takes
};

// What one machine heard of the lines another sent (shots, world-object changes): none heard more
// often than it was sent, and every one of `owed` (sent while the hearer was surely in) heard.
// Empty when so; else what broke.
std::string CheckHeardOnce(const std::vector<std::string>& sent, const std::vector<std::string>& owed,
                           const std::vector<std::string>& heard)
{
    // Lines can repeat (a generator's pickup taken twice is announced twice alike): each is
    // counted.
    auto counts = [](const std::vector<std::string>& lines) {
        std::map<std::string, int32_t> n;
        for (const std::string& line : lines) n[line] += 1;
        return n;
    };
    const std::map<std::string, int32_t> sentCount = counts(sent);
    const std::map<std::string, int32_t> heardCount = counts(heard);
    for (const auto& [line, n] : heardCount) {
        const auto s = sentCount.find(line);
        if (s == sentCount.end()) {
            return "heard but never sent: " + line;
        }
        if (n > s->second) {
            return "heard " + std::to_string(n) + " times, sent " + std::to_string(s->second) + ": " + line;
        }
    }
    for (const auto& [line, n] : counts(owed)) {
        const auto h = heardCount.find(line);
        if (h == heardCount.end() || h->second < n) {
            return "sent while in and never heard: " + line;
        }
    }
    return std::string();
}

// A pad script from its steps: a key held from one frame to another, frames at 30 a second.
struct Hold {
    int32_t from;
    int32_t to;
    const char* key;   // scan code: C8 forward, CD turn right, 1D fire
};
std::string PadScript(const std::vector<Hold>& holds)
{
    std::vector<std::pair<int32_t, std::string>> lines;
    for (const Hold& h : holds) {
        lines.push_back({h.from, std::string(" key ") + h.key + " down"});
        lines.push_back({h.to, std::string(" key ") + h.key + " up"});
    }
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::ostringstream s;
    for (const auto& [frame, text] : lines) {
        s << frame << text << "\n";
    }
    return s.str();
}

// A key pressed again and again from one frame to another (20 frames down, 10 up), so that a
// player placed or brought back to life at any point of it still gets presses.
std::vector<Hold> Presses(int32_t from, int32_t to, const char* key)
{
    std::vector<Hold> holds;
    for (int32_t at = from; at + 20 <= to; at += 30) {
        holds.push_back({at, at + 20, key});
    }
    return holds;
}

std::vector<Hold> operator+(std::vector<Hold> a, const std::vector<Hold>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first program plays 900 frames (30 s at 30 frames a second) and leaves; the second plays
// on to 1300 frames and sees it go. The first walks off its start point as soon as it is placed,
// taking the pickups on its way; each turns on the spot firing in the middle while both are in,
// and stands still at the end longer than a forced full delta's interval (5 s): the first for
// its last 6 s (frames 720-900), the second for its last 15 s. So a full delta sent while it
// stands reaches the other even when the delta of its last change was lost, and where the
// other sees the first at the end is where it stood. The peers leave by the programs' ends, not
// by the clock, so a slow machine keeps the order: anna once the first program has ended (the
// second, playing on, sees her go), bert once the second has.
TEST_F(NetReliability, AnInternetGameAtOneFifthLossKeepsEveryMessageOnce)
{
    const std::string server = "env ULMAR2_BIND_ADDRESS=" + net_ + "1 timeout -k 5 " + std::to_string(RUN_LIMIT_SECONDS) +
                               " " + (BuildFolder() / "servers" / "ulmar2-server").string() +
                               " --config integrated.cfg --loss 20 --reorder 25 --seed 7 --log server.log";
    const pid_t serverPid = StartChild(server, "server.out", (tree_ / "server").string());
    ASSERT_TRUE(WaitForText(tree_ / "server" / "server.log", "game server on", 60)) << ReadText(tree_ / "server" / "server.out");
    // "game server on ADDR: ..., worlds W..W"
    const std::string log = ReadText(tree_ / "server" / "server.log");
    const size_t worlds = log.find("worlds ");
    ASSERT_NE(worlds, std::string::npos) << log;
    world_ = std::to_string(std::atoi(log.c_str() + worlds + 7));
    // The peers' event lines, held until both programs have joined (a busy machine can take many
    // seconds to start them; on an idle one that is about 7 s after the peers start): First
    // kills anna three times (its frag limit, 3, ends the level; the next starts 20 s later),
    // Second kills bert once, and each peer says something.
    const pid_t anna = StartPeer("anna", 4,
                                 "0.5 move 2 0\n5 stop\n7 wait in\n8 move 0 1\n12 stop\n14 die killer First cause 5\n"
                                 "15 chat hello all\n16 die killer First cause 5\n18 die killer First cause 5\n"
                                 "20 wait first-gone\n20 leave\n");
    const pid_t bert = StartPeer("bert", 5,
                                 "0.5 move 0 -1.5\n6 stop\n6 wait in\n13 die killer Second cause 5\n17 chat bert here\n"
                                 "19 wait second-gone\n19 leave\n");
    // Placed at once, the two programs can draw one start point, and each then dies in the
    // other's teleport zone; a dead player plays on when it fires. So the first presses fire
    // between its steps (its shots before the second is in reach no one), and the second, if
    // dead, plays on when its firing starts. Before that the second takes one step, so that its
    // state changes while both play also in a run where it lives (its weapon changes only as the
    // first program leaves).
    const pid_t one = StartProgram("one", "First", 2, 900,
                                   PadScript(Presses(30, 410, "C8") + Presses(50, 410, "1D") +
                                             std::vector<Hold>{{420, 720, "CD"}, {420, 720, "1D"}}));
    const pid_t two = StartProgram("two", "Second", 3, 1300,
                                   PadScript({{300, 315, "C8"}, {470, 830, "CD"}, {470, 830, "1D"}}));
    // Both programs' joins ended: the peers' events start.
    for (int32_t i = 0; i < RUN_LIMIT_SECONDS * 5; ++i) {
        if (ReadTrace(tree_ / "one" / "trace.txt").joinedAt >= 0 && ReadTrace(tree_ / "two" / "trace.txt").joinedAt >= 0) {
            break;
        }
        ::usleep(200000);
    }
    Signal("in");
    const int oneStatus = FinishChild(one, (RUN_LIMIT_SECONDS + 10) * 1000);
    Signal("first-gone");
    const int twoStatus = FinishChild(two, (RUN_LIMIT_SECONDS + 10) * 1000);
    Signal("second-gone");
    const int annaStatus = FinishChild(anna, (PEER_LIMIT_SECONDS + 10) * 1000);
    const int bertStatus = FinishChild(bert, (PEER_LIMIT_SECONDS + 10) * 1000);
    ::kill(serverPid, SIGTERM);
    FinishChild(serverPid, 20000);

    struct Program {
        const char* side;
        const char* other;
    };
    const Program programs[] = {{"one", "Second"}, {"two", "First"}};
    EXPECT_EQ(oneStatus, 0) << ReadText(tree_ / "one" / "output.txt");
    EXPECT_EQ(twoStatus, 0) << ReadText(tree_ / "two" / "output.txt");
    for (const Program& p : programs) {
        const std::string out = ReadText(tree_ / p.side / "output.txt");
        EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
        EXPECT_EQ(out.find("runtime error:"), std::string::npos) << out;
        EXPECT_NE(ReadText(tree_ / p.side / "connect_log.txt").find("Net is open."), std::string::npos) << p.side;
        EXPECT_FALSE(fs::exists(tree_ / p.side / "errorlog.txt")) << p.side;
    }
    const Trace first = ReadTrace(tree_ / "one" / "trace.txt");
    const Trace second = ReadTrace(tree_ / "two" / "trace.txt");
    const std::string firstText = ReadText(tree_ / "one" / "trace.txt");
    const std::string secondText = ReadText(tree_ / "two" / "trace.txt");

    // Each program finds the others once (the peers play as players); the second sees the first
    // and the first peer leave once (bert only leaves after it has ended); the first sees no one
    // leave.
    EXPECT_EQ(first.found, (std::map<std::string, int32_t>{{"Second", 1}, {"anna", 1}, {"bert", 1}})) << firstText;
    EXPECT_EQ(second.found, (std::map<std::string, int32_t>{{"First", 1}, {"anna", 1}, {"bert", 1}})) << secondText;
    EXPECT_EQ(second.left, (std::map<std::string, int32_t>{{"First", 1}, {"anna", 1}})) << secondText;
    EXPECT_TRUE(first.left.empty()) << firstText;
    // A change of what a player shows arrives once: no change line repeats the one before it.
    for (const Trace* t : {&first, &second}) {
        for (size_t i = 1; i < t->infos.size(); ++i) {
            EXPECT_NE(t->infos[i], t->infos[i - 1]);
        }
    }

    // Every delta the first program sent after the second took it in reached the second once:
    // its last count of them is the number sent since, nothing lost and nothing counted twice;
    // and it stands where its sender left it. The second takes a player in when its info says
    // it has joined (the ping is 0xFFFF while it joins), and starts counting with the deltas
    // sent after the one its delta object held then: the ones sent while the first still
    // joined, and any that came before the info that ended its join, are known to no player.
    ASSERT_GE(first.sent, 0) << firstText;
    ASSERT_EQ(second.last.count("First"), 1u) << secondText;
    const Trace::Seen& seenFirst = second.last.at("First");
    EXPECT_GT(first.sent, 20) << firstText;
    ASSERT_EQ(second.receivedAtLeaving.count("First"), 1u) << secondText;
    ASSERT_EQ(first.deltaTimes.size(), static_cast<size_t>(first.sent)) << firstText;
    ASSERT_EQ(second.boundFrom.count("First"), 1u) << secondText;
    const uint16_t boundFrom = second.boundFrom.at("First");
    const auto owed = static_cast<int32_t>(std::count_if(first.deltaTimes.begin(), first.deltaTimes.end(), [&](uint16_t t) {
        return static_cast<int16_t>(static_cast<uint16_t>(t - boundFrom)) > 0;
    }));
    // Taken in once its join ended: the deltas it sent before that are few.
    EXPECT_GT(owed, first.sent - 20) << firstText << secondText;
    // A lost delta is repaired once a later datagram shows the gap; the last few, sent as their
    // sender quit, have none after them. At one fifth loss the tail loses two in a row about one
    // run in 25, three about one in 125, four one in 625: up to three may go; every earlier one
    // arrives, and none is counted twice.
    EXPECT_GE(second.receivedAtLeaving.at("First"), owed - 3) << secondText;
    EXPECT_LE(second.receivedAtLeaving.at("First"), first.sent) << secondText;
    // It stood for its last 6 s, past a forced full delta (5 s) after its last change, so where
    // the second sees it is where it stands, height too.
    EXPECT_LT(std::fabs(seenFirst.x - first.x) + std::fabs(seenFirst.z - first.z), 1.0f) << secondText << firstText;
    EXPECT_LT(std::fabs(seenFirst.y - first.y), 1.0f) << secondText << firstText;
    // So with its player state and weapon: the last the second heard is the last it sent.
    EXPECT_FALSE(first.sends.empty()) << firstText;
    ASSERT_EQ(second.state.count("First"), 1u) << secondText;
    EXPECT_EQ(second.state.at("First"), first.sends) << secondText << firstText;
    // Through the run, not only at its end: whatever state and weapon each program held for the
    // other was one the other had told at most one forced full delta (and the network's delay)
    // before.
    EXPECT_EQ(CheckStateWithinFullDelta(first, second, "First"), "") << secondText << firstText;
    EXPECT_EQ(CheckStateWithinFullDelta(second, first, "Second"), "") << firstText << secondText;
    // The first program saw the second walk and counted no more deltas than it had sent.
    ASSERT_EQ(first.last.count("Second"), 1u) << firstText;
    EXPECT_GT(first.last.at("Second").received, 10) << firstText;
    EXPECT_LE(first.last.at("Second").received, second.sent) << firstText;

    // Each program replays every shot the other fired while both played, once, with its stamp
    // and kind, and receives each hit note the other sent. (Shots need loaded weapons: the
    // game's start ammunition loads them; without it the fire key swings the long knife.)
    // A delta repaired after a later one has passed it replays its shot after that one's: the
    // lists hold the same lines once each, in either order.
    // A shot or hit note sent before the sender saw the other placed may come before the other
    // is in; and one sent just after the sender's own join ended may meet the other still
    // waiting for the sender's full information (when the info that ends the join comes late,
    // the full delta sent after it came first and counts for nothing), which drops shots and
    // hit notes until a full delta comes after the info. The sender sends one half a second
    // after each of the five repeats of its info, a second apart. So the other hears only lines
    // sent, each once, and surely every one sent two and a half seconds (a repeat, its full
    // delta, and delay and repair) after both the sender saw it placed and the sender's join
    // ended, and before the other quit: the frames run apart on a busy machine, so the second can
    // still fire after the first has ended, which it sees the network's delay later (it saw the
    // other leave; lines sent within the network's margin before that may have met it gone).
    auto checkSent = [](const std::vector<std::pair<int32_t, std::string>>& lines, const Trace& sender,
                        const char* other, const std::vector<std::string>& heard, const std::string& texts) {
        std::vector<std::string> sent;
        std::vector<std::string> owed;
        const auto placed = sender.placedAt.find(other);
        const auto left = sender.leftAt.find(other);
        for (const auto& [frame, line] : lines) {
            sent.push_back(line);
            if (placed != sender.placedAt.end() && sender.joinedAt >= 0 &&
                frame >= std::max(placed->second, sender.joinedAt) + 75 &&
                (left == sender.leftAt.end() ||
                 ClockAt(sender, frame) + NETWORK_MARGIN_MS < ClockAt(sender, left->second))) {
                owed.push_back(line);
            }
        }
        EXPECT_EQ(CheckHeardOnce(sent, owed, heard), "") << texts;
        return owed.size();
    };
    // Each turns on the spot while it fires, so its rounds sweep across the other: between them
    // they fire while both are in, and some round strikes the other.
    const size_t owedToSecond = checkSent(first.fired, first, "Second", second.replayed, secondText + firstText);
    const size_t owedToFirst = checkSent(second.fired, second, "First", first.replayed, firstText + secondText);
    EXPECT_GT(owedToSecond + owedToFirst, 0u) << firstText << secondText;
    EXPECT_FALSE(first.notes.empty() && second.notes.empty()) << firstText << secondText;
    checkSent(first.notes, first, "Second", second.hits, secondText + firstText);
    checkSent(second.notes, second, "First", first.hits, firstText + secondText);

    // The scripted peers: each got in, saw players leave at most once each, and received every
    // event message of the others once.
    EXPECT_EQ(annaStatus, 0);
    EXPECT_EQ(bertStatus, 0);
    for (const char* peer : {"anna", "bert"}) {
        const std::string log = ReadText(tree_ / "peers" / (std::string(peer) + ".log"));
        EXPECT_NE(log.find(": joined "), std::string::npos) << log;
        std::map<std::string, int32_t> gone;
        std::istringstream lines(log);
        for (std::string line; std::getline(lines, line);) {
            const size_t at = line.find(": player ");
            if (at != std::string::npos && line.find(" left") != std::string::npos) {
                gone[line.substr(at)] += 1;
            }
            if (line.find("event messages from player") != std::string::npos) {
                EXPECT_NE(line.find(", 0 more than once"), std::string::npos) << log;
            }
        }
        for (const auto& [line, count] : gone) {
            EXPECT_EQ(count, 1) << line << "\n" << log;
        }
    }
    const std::string bertLog = ReadText(tree_ / "peers" / "bert.log");
    EXPECT_NE(bertLog.find("event messages from player"), std::string::npos) << bertLog;

    // The peers' kills and chat lines reach every machine once: each program prints each
    // obituary and chat line once, and each peer hears the other's once. The first program's
    // three frags end the level on both programs once; the second, playing on, switches to the
    // rotation's next level once, and bert, still in, follows it.
    struct Said {
        const char* line;
        int32_t times;
    };
    const Said said[] = {{"anna caught a bullet from First.", 3},
                         {"bert caught a bullet from Second.", 1},
                         {"anna:hello all", 1},
                         {"bert:bert here", 1},
                         {"Frag limit hit.", 1}};
    for (const Trace* t : {&first, &second}) {
        for (const Said& s : said) {
            EXPECT_EQ(std::count(t->log.begin(), t->log.end(), s.line), s.times)
                << s.line << "\n" << (t == &first ? firstText : secondText);
        }
    }
    int32_t switches = 0;
    for (const std::string& line : second.log) {
        switches += line.rfind("Switching to level 2: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(switches, 1) << secondText;
    const std::string annaLog = ReadText(tree_ / "peers" / "anna.log");
    auto heard = [](const std::string& log, const std::string& what) {
        int32_t n = 0;
        for (size_t at = log.find(": heard " + what + "\n"); at != std::string::npos; at = log.find(": heard " + what + "\n", at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(heard(annaLog, "kill bert Second 5"), 1) << annaLog;
    EXPECT_EQ(heard(annaLog, "chat bert:bert here"), 1) << annaLog;
    EXPECT_EQ(heard(bertLog, "kill anna First 5"), 3) << bertLog;
    EXPECT_EQ(heard(bertLog, "chat anna:hello all"), 1) << bertLog;
    // bert follows at the announced switch, or on seeing the second program's level move.
    EXPECT_EQ(heard(bertLog, "switch to level index 1") + heard(bertLog, "follow Second to level index 1"), 1) << bertLog;

    // Pickups: the start points have them up and down the corridor from them, where the programs
    // walk. A pickup a program takes is announced as its world object's change to "taken" (3); a
    // generator's pickup also, or instead, as the generator's respawn time (its change in the
    // frame of the take replaces the 3 when both go out in one message). Each announcement
    // reaches both peers once, and the other program once while it plays: a machine still
    // joining passes event messages by (its world state tells it what they said), so that is from
    // the frame the taker saw it placed until the taker saw it leave.
    struct Taker {
        const char* name;
        const char* otherName;
        const Trace* trace;
        const Trace* other;
    };
    // An event message goes out at most half a second (15 frames) after a world object changed.
    constexpr int32_t ANNOUNCED_WITHIN_FRAMES = 15;
    for (const Taker& t : {Taker{"First", "Second", &first, &second}, Taker{"Second", "First", &second, &first}}) {
        // The entry whose take a "level entry value" change the taker sent at `frame` announces,
        // or "" for none.
        auto announced = [&t](int32_t frame, const std::string& line) {
            std::istringstream words(line);
            std::string level, index, value;
            words >> level >> index >> value;
            for (const auto& [tookAt, entry] : t.trace->took) {
                if (entry == index &&
                    (value == "3" || (value != "0" && frame >= tookAt && frame <= tookAt + ANNOUNCED_WITHIN_FRAMES))) {
                    return entry;
                }
            }
            return std::string();
        };
        const auto placed = t.trace->placedAt.find(t.otherName);
        const auto left = t.trace->leftAt.find(t.otherName);
        std::vector<std::string> sent;
        std::vector<std::string> sentWhileIn;
        std::set<std::string> texts;
        // As with shots, the other takes the taker's event messages only once it has the taker's
        // information, which can come a repeat later than the end of the taker's join: a change
        // is owed from two and a half seconds after both the taker saw the other placed and its
        // own join ended.
        for (const auto& [frame, line] : t.trace->objects) {
            if (announced(frame, line).empty()) continue;
            sent.push_back(line);
            texts.insert(line);
            if (placed != t.trace->placedAt.end() && t.trace->joinedAt >= 0 &&
                frame >= std::max(placed->second, t.trace->joinedAt) + 75 &&
                (left == t.trace->leftAt.end() || frame < left->second)) {
                sentWhileIn.push_back(line);
            }
        }
        // The announcements among received "level entry value" lines, sorted.
        auto taken = [&texts](const std::vector<std::string>& lines) {
            std::vector<std::string> out;
            for (const std::string& line : lines) {
                if (texts.count(line) != 0) out.push_back(line);
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        // Every take went out.
        for (const auto& [tookAt, entry] : t.trace->took) {
            bool out = false;
            for (const auto& [frame, line] : t.trace->objects) {
                out = out || (frame >= tookAt && frame <= tookAt + ANNOUNCED_WITHIN_FRAMES && announced(frame, line) == entry);
            }
            EXPECT_TRUE(out) << t.name << " took entry " << entry << " at " << tookAt << "\n"
                             << (t.trace == &first ? firstText : secondText);
        }
        // The other may have finished its join before the taker saw it placed, so it can hear
        // more than what was sent while it was seen in: every change heard was sent, none twice,
        // and all sent while it was seen in arrived.
        const auto heard = t.other->heardObjects.find(t.name);
        const std::vector<std::string> heardTaken =
            taken(heard != t.other->heardObjects.end() ? heard->second : std::vector<std::string>{});
        EXPECT_EQ(CheckHeardOnce(taken(sent), taken(sentWhileIn), heardTaken), "")
            << t.name << "'s pickups\n" << firstText << secondText;
        for (const std::string* peerLog : {&annaLog, &bertLog}) {
            const std::string prefix = ": heard object " + std::string(t.name) + " ";
            std::vector<std::string> peerHeard;
            std::istringstream lines(*peerLog);
            for (std::string line; std::getline(lines, line);) {
                const size_t at = line.find(prefix);
                if (at != std::string::npos) peerHeard.push_back(line.substr(at + prefix.size()));
            }
            EXPECT_EQ(taken(peerHeard), taken(sent)) << t.name << "'s pickups\n" << *peerLog;
        }
    }
    // The first walks from its start point along the corridor, past a pickup whichever point it
    // drew, also when it died in the other's teleport zone while it joined (its join's end gives
    // it a new life); the second's step can take that pickup first. Between them they take one.
    EXPECT_FALSE(first.took.empty() && second.took.empty()) << firstText << secondText;
    std::printf("pickups taken: First %zu, Second %zu; hit notes sent: First %zu, Second %zu\n", first.took.size(),
                second.took.size(), first.notes.size(), second.notes.size());
}

} // namespace
