// netarena_process_test.cpp -- an Arena bout between two copies of the program on loopback: a
// host (-Net -Server -LAN, game type Arena on the sample arena alone) and a player who joins it
// from the command line. Both enter the arena queue, and both machines count the same bout down
// and fight it, the host's own player one of the two fighters. The host's pistol rounds strike the
// joiner on the joiner's machine (the hits the host's machine decided) until the joiner dies: both
// machines write the same obituary and decide the bout for the host. The traces show every new
// bout state ("arena") and the log lines.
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

// One "arena" line of a trace: a new bout state, the two fighters' names and the winning side.
struct ArenaLine {
    int32_t frame = 0;
    int32_t state = 0;
    std::string first;
    std::string second;
    int32_t winner = -1;
};

std::vector<ArenaLine> ReadArena(const fs::path& path)
{
    std::vector<ArenaLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::string what;
        ArenaLine l;
        if (words >> l.frame >> what && what == "arena" && words >> l.state >> l.first >> l.second >> l.winner) {
            lines.push_back(l);
        }
    }
    return lines;
}

const ArenaLine* FirstState(const std::vector<ArenaLine>& lines, int32_t state)
{
    for (const ArenaLine& l : lines) {
        if (l.state == state) return &l;
    }
    return nullptr;
}

class NetArena : public TwoPrograms {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 150;

    void SetUp() override
    {
        MakeTree("netarena", 78, RUN_LIMIT_SECONDS);
        if (HasFatalFailure()) return;
        // The host's game: Arena on the sample arena (level 1) alone, no limits.
        WriteHostGame("Sample Arena", "Arena", "1", 2, 0, 0);
    }
};

// The host plays 1400 frames (about 47 s at 30 a second) and fires a half-second burst every
// second from its frame 150 on; the guest starts once the host's Game Manager runs, steps forward
// now and then and quits after 1300 frames. The countdown takes 8 s once both are queued; the
// host's rounds (3 points each) bring the guest down within about 12 s of the fight.
TEST_F(NetArena, BothProgramsFightTheSameBoutToAKillAndBothDecideItForTheShooter)
{
    std::string fire = "# fires a burst every second\n";
    for (int32_t frame = 150; frame < 1350; frame += 30) {
        fire += std::to_string(frame) + " key 1D down\n" + std::to_string(frame + 15) + " key 1D up\n";
    }
    std::string steps = "# steps forward now and then\n";
    for (int32_t frame = 150; frame < 600; frame += 90) {
        steps += std::to_string(frame) + " key C8 down\n" + std::to_string(frame + 10) + " key C8 up\n";
    }
    const pid_t host = Start("host", 1, fire, "-SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30", 1400);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    if (launched) {
        guest = Start("guest", 2, steps, "-SkipConfig +connect " + net_ + "1:12888 -LAN +name Guest -MaxFramerate 30",
                      1300);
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
        // Both fight in the rotation's level, not in the level the program had before the session
        // (the start points of one level in the other's rooms).
        EXPECT_NE(out->find("\"sample arena\" loaded"), std::string::npos) << *out;
    }

    // Both machines count the same bout down and fight it, the host's own player among the
    // fighters (a host that never queued itself stayed waiting with one contender).
    const std::vector<ArenaLine> hostStates = ReadArena(tree_ / "host" / "trace.txt");
    const std::vector<ArenaLine> guestStates = ReadArena(tree_ / "guest" / "trace.txt");
    for (const std::vector<ArenaLine>* states : {&hostStates, &guestStates}) {
        const std::string& text = states == &hostStates ? hostText : guestText;
        const ArenaLine* countdown = FirstState(*states, 1);
        const ArenaLine* fight = FirstState(*states, 2);
        ASSERT_NE(countdown, nullptr) << text;
        ASSERT_NE(fight, nullptr) << text;
        EXPECT_LT(countdown->frame, fight->frame) << text;
        for (const ArenaLine* l : {countdown, fight}) {
            EXPECT_TRUE((l->first == "Host" && l->second == "Guest") || (l->first == "Guest" && l->second == "Host"))
                << text;
        }
    }

    // The guest dies of the host's rounds on its own machine, before it leaves: both machines
    // write the kill and decide the bout for the host (state 3, the winning side the host's).
    const std::string kill = "log Guest caught a bullet from Host.";
    const size_t left = hostText.find("log Guest disconnected.");
    for (const std::vector<ArenaLine>* states : {&hostStates, &guestStates}) {
        const std::string& text = states == &hostStates ? hostText : guestText;
        const size_t killed = text.find(kill);
        ASSERT_NE(killed, std::string::npos) << text;
        if (states == &hostStates) {
            EXPECT_LT(killed, left) << text;
        }
        const ArenaLine* decided = nullptr;
        for (const ArenaLine& l : *states) {
            if (l.state == 3 && l.winner >= 0) {
                decided = &l;
                break;
            }
        }
        ASSERT_NE(decided, nullptr) << text;
        EXPECT_EQ(decided->winner == 0 ? decided->first : decided->second, "Host") << text;
        EXPECT_EQ(std::stoi(text.substr(text.rfind('\n', killed) + 1)), decided->frame) << text;
    }
}

} // namespace
