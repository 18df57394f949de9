// netarena_process_test.cpp -- an Arena bout between two copies of the program on loopback: a
// host (-Net -Server -LAN, game type Arena on the sample arena alone) and a player who joins it
// from the command line. Both wait in the arena queue, the bout counts down and both are placed
// on the arena's two start points, which face each other. The host keeps firing; the joiner
// stands. The bout ends with a kill, and both programs agree on its winner: the winner's info
// block carries a won bout, the loser's a lost one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// One "info" line of a trace: what a program read from another player's info block.
struct InfoLine {
    std::string name;
    int32_t frags = 0;
    int32_t points = 0;
    int32_t deaths = 0;
    int32_t wins = 0;
    int32_t losses = 0;
};

std::vector<InfoLine> ReadInfo(const fs::path& path)
{
    std::vector<InfoLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        int32_t frame = 0, team = 0, character = 0, colour = 0, minutes = 0;
        std::string what;
        InfoLine l;
        if (words >> frame >> what && what == "info" &&
            words >> l.name >> team >> character >> colour >> l.frags >> l.points >> l.deaths >> minutes >> l.wins >>
                l.losses) {
            lines.push_back(l);
        }
    }
    return lines;
}

// The first info line of a player that shows a decided bout (a win or a loss), or null.
const InfoLine* FirstBout(const std::vector<InfoLine>& lines, const std::string& name)
{
    for (const InfoLine& l : lines) {
        if (l.name == name && (l.wins > 0 || l.losses > 0)) return &l;
    }
    return nullptr;
}

class NetArena : public ::testing::Test {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 200;

    void SetUp() override
    {
        tree_ = fs::temp_directory_path() / ("ulmar-netarena-" + std::to_string(::getpid()));
        fs::remove_all(tree_);
        const fs::path build = BuildFolder();
        const std::string make =
            (build / "tools" / "datagen" / "ulmar2-mkdata").string() + " " + (tree_ / "host").string() + " >/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0);
        fs::copy_file(build / "src" / "app" / "ulmar2", tree_ / "host" / "ulmar2");
        fs::copy_file(build / "src" / "app" / "Video_Null.so", tree_ / "host" / "Video_Null.so");
        fs::copy(tree_ / "host", tree_ / "guest", fs::copy_options::recursive);
        // The host's game: Arena on the sample arena (level 1) alone, no limits.
        std::ofstream(tree_ / "host" / "integrated.cfg")
            << "[Config]\nHostName=Sample Arena\nHostPort=12888\nServerPort=12800\nGameType=Arena\n"
               "Password=(none)\nLevelSet=Ombrivale\nLevels=1\nMaxPlayers=2\nFragLimit=0\nTimeLimit=0\n"
               "NotifyGameSpy=FALSE\n";
        // Loopback addresses of this test's own: copies of it in other work trees do not meet on
        // the game's fixed ports.
        net_ = "127.78." + std::to_string(::getpid() % 250 + 1) + ".";
    }
    void TearDown() override
    {
        if (!HasFailure()) {
            fs::remove_all(tree_);
        }
    }

    pid_t Start(const std::string& side, int32_t host, const std::string& script, const std::string& arguments,
                int32_t frames)
    {
        std::ofstream(tree_ / side / "pad.txt") << script;
        const std::string command = "env ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-netarena-" + side + "-" +
                                    std::to_string(::getpid()) + " ULMAR2_BIND_ADDRESS=" + net_ + std::to_string(host) +
                                    " ULMAR2_FRAMES=" + std::to_string(frames) +
                                    " ULMAR2_PAD_SCRIPT=pad.txt ULMAR2_NET_TRACE=trace.txt timeout -k 5 " +
                                    std::to_string(RUN_LIMIT_SECONDS) + " ./ulmar2 " + arguments;
        return StartChild(command, "output.txt", (tree_ / side).string());
    }

    fs::path tree_;
    std::string net_;
};

// The host plays 2400 frames (80 s at 30 a second) and fires a half-second burst every second
// from its frame 150 on; the guest starts once the host's Game Manager runs and plays 2100
// frames, standing. The bout's countdown takes 8 s once both are queued.
TEST_F(NetArena, AFightToAKillDecidesTheBoutAlikeOnBothPrograms)
{
    std::string fire = "# fires a burst every second\n";
    for (int32_t frame = 150; frame < 2350; frame += 30) {
        fire += std::to_string(frame) + " key 1D down\n" + std::to_string(frame + 15) + " key 1D up\n";
    }
    const pid_t host = Start("host", 1, fire, "-SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30", 2400);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    if (launched) {
        guest = Start("guest", 2, "# stands\n", "-SkipConfig +connect " + net_ + "1:12888 -LAN +name Guest -MaxFramerate 30",
                      2100);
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
    }

    // Each program reads the other's side of the first bout from its info block: the host, who
    // fired, won it; the guest lost it.
    const std::vector<InfoLine> hostSees = ReadInfo(tree_ / "host" / "trace.txt");
    const std::vector<InfoLine> guestSees = ReadInfo(tree_ / "guest" / "trace.txt");
    const InfoLine* guestBout = FirstBout(hostSees, "Guest");
    const InfoLine* hostBout = FirstBout(guestSees, "Host");
    ASSERT_NE(guestBout, nullptr) << hostText;
    ASSERT_NE(hostBout, nullptr) << guestText;
    EXPECT_EQ(hostBout->wins, 1) << guestText;
    EXPECT_EQ(hostBout->losses, 0) << guestText;
    EXPECT_EQ(guestBout->wins, 0) << hostText;
    EXPECT_EQ(guestBout->losses, 1) << hostText;
    // The kill is the host's frag on both programs.
    EXPECT_GE(hostBout->frags, 1) << guestText;
    EXPECT_GE(guestBout->deaths, 1) << hostText;
}

} // namespace
