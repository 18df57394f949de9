// netplay_process_test.cpp -- two copies of the program playing one Internet game on loopback
// (compact deltas, smoothed positions): a host (-Net -Server, the game server in process) and a
// player who joins it from the command line (+connect). Each walks by its pad script for a while
// and then stands, and the host fires; each traces where it sees the other and every shot fired
// and replayed. Both run headless at the game's real frame rate, quit by themselves and leave no crash
// report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/sample_copy.h"
#include "support/test_addresses.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// One line of a trace: "frame name x y z received applied".
struct TraceLine {
    int32_t frame = 0;
    std::string name;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t received = 0, applied = 0;
};

// The position lines of a trace (its shot and hit lines have fewer words).
std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        TraceLine t;
        std::string rest;
        if (words >> t.frame >> t.name >> t.x >> t.y >> t.z >> t.received >> t.applied && !(words >> rest)) {
            lines.push_back(t);
        }
    }
    return lines;
}

// The shots of a trace as "stamp kind": those fired here ("frame shot stamp kind") or those
// replayed from the others ("frame shot stamp kind replayed"), in order.
std::vector<std::string> ReadShots(const fs::path& path, bool replayed)
{
    std::vector<std::string> shots;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream words(text);
        int32_t frame = 0;
        std::string word;
        int32_t stamp = 0;
        int32_t kind = 0;
        std::string mark;
        if (words >> frame >> word >> stamp >> kind && word == "shot") {
            const bool wasReplayed = (words >> mark) && mark == "replayed";
            if (wasReplayed == replayed) {
                shots.push_back(std::to_string(stamp) + " " + std::to_string(kind));
            }
        }
    }
    return shots;
}

// The distance the named player moved on the horizontal between two trace lines.
float Moved(const TraceLine& a, const TraceLine& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return std::sqrt(dx * dx + dz * dz);
}

class NetPlay : public ::testing::Test {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 200;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-netplay-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        ASSERT_TRUE(testsupport::CopyWrittenSampleTree(build, tree_ / "host"));
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "host" / "ulmar2");
        fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / "host" / "Video_Null.so");
        // Each program plays in its own copy of the sample tree (each writes its settings,
        // connection log and network log there).
        fs::copy(tree_ / "host", tree_ / "guest", fs::copy_options::recursive);
        // Loopback addresses of this test's own in the process's range, so that copies of this
        // test run by other work trees at the same time do not meet on the game's fixed ports.
        address_ = TestLoopbackText(73, 1);
        guestAddress_ = TestLoopbackText(73, 2);
    }
    void TearDown() override
    {
        if (!HasFailure()) {
            fs::remove_all(tree_);
        }
    }

    // A pad script that waits, walks backwards for a while and then stands; from fireFrame on it
    // fires (the fire key, left Ctrl, held for half a second) every 60 frames, shots times.
    // stepFrames > 0: first a step of that many frames forward from frame 5 (off the start point).
    void WriteWalk(const std::string& side, int32_t startFrame, int32_t stopFrame, int32_t fireFrame = 0,
                   int32_t shots = 0, int32_t stepFrames = 0)
    {
        std::ofstream script(tree_ / side / "walk.txt");
        script << "# walks backwards, then stands\n";
        if (stepFrames > 0) script << "5 key C8 down\n" << 5 + stepFrames << " key C8 up\n";
        script << startFrame << " key D0 down\n" << stopFrame << " key D0 up\n";
        for (int32_t i = 0; i < shots; ++i) {
            script << fireFrame + i * 60 << " key 1D down\n" << fireFrame + i * 60 + 15 << " key 1D up\n";
        }
    }

    pid_t Start(const std::string& side, const std::string& arguments, int32_t frames)
    {
        const std::string command = "env ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-netplay-" + side + "-" +
                                    std::to_string(::getpid()) + " ULMAR2_BIND_ADDRESS=" +
                                    (side == "host" ? address_ : guestAddress_) + " ULMAR2_FRAMES=" +
                                    std::to_string(frames) + " ULMAR2_PAD_SCRIPT=walk.txt ULMAR2_NET_TRACE=trace.txt timeout -k 5 " +
                                    std::to_string(RUN_LIMIT_SECONDS) + " ./ulmar2 " + arguments;
        return StartChild(command, "output.txt", (tree_ / side).string());
    }

    fs::path tree_;
    std::string address_;
    std::string guestAddress_;
};

// The guest walks during its frames 300-450 (10 s to 15 s after it starts, at 30 frames a
// second); the host walks during its frames 900-1050 (30 s to 35 s), late enough that a guest
// that takes long to start and join on a loaded machine is already there to see it. Both walk
// backwards, down the corridor behind the network starts: ahead of them, 135 units on, stands
// the hub's wall, which the host's first step reaches. Both play on
// long after their walks, so each is seen to stand at the end. The host fires five times from its
// frame 1200 on, when the guest has long joined; the guest, started after the host, plays until
// past the host's frame 1600, so the last shot has long reached it when it quits. The host first
// steps off its start point (frames 5-125): the guest's join ends with its placement on one of the
// level's two, drawn at random, and a player standing within the teleport zone of a placed player
// dies there.
TEST_F(NetPlay, AHostAndAJoinerSeeEachOtherWalkAndTheHostsShots)
{
    WriteWalk("host", 900, 1050, 1200, 5, 120);
    WriteWalk("guest", 300, 450);
    const pid_t host = Start("host", "-SkipConfig -Net -Server +name Host -MaxFramerate 30", 1800);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    if (launched) {
        guest = Start("guest", "-SkipConfig +connect " + address_ + ":12888 +name Guest -MaxFramerate 30", 1600);
    }
    const int hostStatus = FinishChild(host, (RUN_LIMIT_SECONDS + 10) * 1000);
    const int guestStatus = guest > 0 ? FinishChild(guest, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const std::string hostOut = ReadText(tree_ / "host" / "output.txt");
    const std::string guestOut = ReadText(tree_ / "guest" / "output.txt");
    const std::string hostLog = ReadText(tree_ / "host" / "connect_log.txt");
    const std::string guestLog = ReadText(tree_ / "guest" / "connect_log.txt");
    ASSERT_TRUE(launched) << hostOut << hostLog;
    EXPECT_EQ(hostStatus, 0) << hostOut;
    EXPECT_EQ(guestStatus, 0) << guestOut;
    for (const std::string* out : {&hostOut, &guestOut}) {
        EXPECT_EQ(out->find("ERROR: AddressSanitizer"), std::string::npos) << *out;
        EXPECT_EQ(out->find("runtime error:"), std::string::npos) << *out;
    }
    EXPECT_NE(hostLog.find("Net is open."), std::string::npos) << hostLog;
    EXPECT_NE(guestLog.find("Net is open."), std::string::npos) << guestLog;
    EXPECT_FALSE(fs::exists(tree_ / "host" / "errorlog.txt"));
    EXPECT_FALSE(fs::exists(tree_ / "guest" / "errorlog.txt"));

    // Each sees the other, and sees it move while its script walks and stand still after.
    struct Seen {
        const char* side;
        const char* other;
    };
    for (const Seen& s : {Seen{"host", "Guest"}, Seen{"guest", "Host"}}) {
        // Lines of the other once placed (a player is parked far away until its position comes).
        std::vector<TraceLine> lines;
        for (const TraceLine& t : ReadTrace(tree_ / s.side / "trace.txt")) {
            if (t.name == s.other && t.x < 900000.0f) {
                lines.push_back(t);
            }
        }
        ASSERT_GE(lines.size(), 4u) << s.side << "\n" << ReadText(tree_ / s.side / "trace.txt");
        float most = 0.0f;
        for (const TraceLine& t : lines) {
            most = std::max(most, Moved(lines.front(), t));
        }
        EXPECT_GT(most, 5.0f) << s.side << " never saw " << s.other << " walk\n" << ReadText(tree_ / s.side / "trace.txt");
        // The last two seconds the other stood (its walk had ended well before).
        const TraceLine& last = lines.back();
        const TraceLine& before = lines[lines.size() - 3];
        EXPECT_LT(Moved(before, last), 0.5f) << s.side << "\n" << ReadText(tree_ / s.side / "trace.txt");
        EXPECT_GT(last.received, 0);
        EXPECT_LE(last.applied, last.received);
    }

    // The host's pistol fires through its firing animation; the guest replays each of the host's
    // shots once, with its stamp and kind; the host sees none of its own come back.
    const std::vector<std::string> fired = ReadShots(tree_ / "host" / "trace.txt", false);
    const std::vector<std::string> replayed = ReadShots(tree_ / "guest" / "trace.txt", true);
    EXPECT_FALSE(fired.empty()) << ReadText(tree_ / "host" / "trace.txt");
    EXPECT_EQ(replayed, fired) << ReadText(tree_ / "guest" / "trace.txt");
    EXPECT_TRUE(ReadShots(tree_ / "host" / "trace.txt", true).empty());
    EXPECT_TRUE(ReadShots(tree_ / "guest" / "trace.txt", false).empty());
}

} // namespace
