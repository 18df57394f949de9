// netctf_process_test.cpp -- a Capture the Flag round between two copies of the program on
// loopback: a host (-Net -Server -LAN, Capture the Flag on the sample flag field alone) and a
// player who joins it from the command line. Each is asked to join a team or observe once it
// plays and picks its side through the menu pages with the keys a player would press: the host
// red, the guest blue. When both teams have a player the round starts on both machines; the red
// player, placed on his team's start point facing the blue base, walks onto the blue flag, takes
// it and gets its bonus points, then walks backwards home with it and scores while his own flag
// is at its base: the blue flag goes home and the guest's machine reads both bonuses in the host's
// info block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "two_programs.h"

namespace {

namespace fs = std::filesystem;

// The trace lines of one kind ("frame kind rest"): frame and the rest of the line.
struct TraceLine {
    int32_t frame = 0;
    std::string rest;
};

std::vector<TraceLine> ReadKind(const fs::path& path, const std::string& kind)
{
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        TraceLine l;
        std::string what;
        if (words >> l.frame >> what && what == kind) {
            std::getline(words >> std::ws, l.rest);
            lines.push_back(l);
        }
    }
    return lines;
}

const TraceLine* First(const std::vector<TraceLine>& lines, const std::string& start)
{
    for (const TraceLine& l : lines) {
        if (l.rest.rfind(start, 0) == 0) return &l;
    }
    return nullptr;
}

// The points of a player's last info block in a trace ("info NAME team character colour frags
// points ..."), or -1 when none came.
int32_t LastPoints(const std::vector<TraceLine>& infos, const std::string& name)
{
    int32_t points = -1;
    for (const TraceLine& l : infos) {
        std::istringstream words(l.rest);
        std::string who;
        int32_t team = 0, character = 0, colour = 0, frags = 0, p = 0;
        if (words >> who >> team >> character >> colour >> frags >> p && who == name) points = p;
    }
    return points;
}

// The team of a player's last info block, or -1.
int32_t LastTeam(const std::vector<TraceLine>& infos, const std::string& name)
{
    int32_t team = -1;
    for (const TraceLine& l : infos) {
        std::istringstream words(l.rest);
        std::string who;
        int32_t t = 0;
        if (words >> who >> t && who == name) team = t;
    }
    return team;
}

class NetCtf : public TwoPrograms {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 150;

    void SetUp() override
    {
        MakeTree("netctf", 76, RUN_LIMIT_SECONDS);
        if (HasFatalFailure()) return;
        // The host's game: Capture the Flag on the sample flag field (level 2) alone, no limits.
        WriteHostGame("Sample Flags", "CTF", "2", 2, 0, 0);
    }
};

// The join-or-observe page opens once a player plays and waits for an answer, so each side
// answers it well after it surely opened: keypad Enter picks "join team" and, on the team page,
// the side it points at (red first); the down key moves to blue. The host (1500 frames) picks red
// at its frames 300-330, walks forward from frame 800 for 100 frames, long after the guest (1600
// frames, started once the host's Game Manager runs) picked blue at its frames 500-560, and walks
// backwards to its base from frame 930 for 300 frames (the field's end wall stops it there).
TEST_F(NetCtf, BothProgramsPickTeamsThroughTheMenusAndTheRedPlayerScoresWithTheBlueFlag)
{
    const std::string red = "# join team, red team; walk onto the blue flag, then back home with it\n"
                            "300 key 9C down\n305 key 9C up\n330 key 9C down\n335 key 9C up\n"
                            "800 key C8 down\n900 key C8 up\n930 key D0 down\n1230 key D0 up\n";
    const std::string blue = "# join team, down to blue team, pick it\n"
                             "500 key 9C down\n505 key 9C up\n530 key D0 down\n535 key D0 up\n"
                             "560 key 9C down\n565 key 9C up\n";
    const pid_t host = Start("host", 1, red, "-SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30", 1500);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    if (launched) {
        guest = Start("guest", 2, blue, "-SkipConfig +connect " + net_ + "1:12888 -LAN +name Guest -MaxFramerate 30",
                      1600);
    }
    const int hostStatus = FinishChild(host, (RUN_LIMIT_SECONDS + 10) * 1000);
    const int guestStatus = guest > 0 ? FinishChild(guest, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const std::string hostOut = ReadText(tree_ / "host" / "output.txt");
    const std::string guestOut = ReadText(tree_ / "guest" / "output.txt");
    const std::string hostText = ReadText(tree_ / "host" / "trace.txt");
    const std::string guestText = ReadText(tree_ / "guest" / "trace.txt");
    ASSERT_TRUE(launched) << hostOut << ReadText(tree_ / "host" / "connect_log.txt");
    EXPECT_EQ(hostStatus, 0) << hostOut;
    EXPECT_EQ(guestStatus, 0) << guestOut;
    for (const std::string* out : {&hostOut, &guestOut}) {
        EXPECT_EQ(out->find("ERROR: AddressSanitizer"), std::string::npos) << *out;
        EXPECT_EQ(out->find("runtime error:"), std::string::npos) << *out;
        // Both play the rotation's level, not the level the program had before the session.
        EXPECT_NE(out->find("\"sample flag field\" loaded"), std::string::npos) << *out;
    }

    // Each picked its side on the pages, and the other machine knows it.
    const std::vector<TraceLine> hostLog = ReadKind(tree_ / "host" / "trace.txt", "log");
    const std::vector<TraceLine> guestLog = ReadKind(tree_ / "guest" / "trace.txt", "log");
    ASSERT_NE(First(hostLog, "You have joined red team."), nullptr) << hostText;
    ASSERT_NE(First(guestLog, "You have joined blue team."), nullptr) << guestText;
    const std::vector<TraceLine> hostInfos = ReadKind(tree_ / "host" / "trace.txt", "info");
    const std::vector<TraceLine> guestInfos = ReadKind(tree_ / "guest" / "trace.txt", "info");
    EXPECT_EQ(LastTeam(hostInfos, "Guest"), 1) << hostText;
    EXPECT_EQ(LastTeam(guestInfos, "Host"), 0) << guestText;

    // With a player on each team the round starts on both machines.
    for (const std::string* text : {&hostText, &guestText}) {
        EXPECT_NE(text->find(" arena 2 "), std::string::npos) << *text;
    }

    // The red player takes the blue flag: his bonus on his machine, the carrier and the points on
    // the other.
    const TraceLine* picked = First(hostLog, "Picked up flag: 5 points.");
    ASSERT_NE(picked, nullptr) << hostText;
    EXPECT_NE(First(hostLog, "YOU ARE CARRYING THE BLUE FLAG"), nullptr) << hostText;
    EXPECT_NE(First(guestLog, "Host IS CARRYING THE BLUE FLAG"), nullptr) << guestText;

    // Back home with his own flag at its base he scores: the capture bonus after the pickup on his
    // machine, and both bonuses (5 + 20) in his points on the other.
    const TraceLine* scored = First(hostLog, "Scored flag: 20 points.");
    ASSERT_NE(scored, nullptr) << hostText;
    EXPECT_GT(scored->frame, picked->frame) << hostText;
    EXPECT_EQ(LastPoints(guestInfos, "Host"), 25) << guestText;
}

} // namespace
