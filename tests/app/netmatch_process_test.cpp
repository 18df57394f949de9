// netmatch_process_test.cpp -- a scripted Vull Match on loopback: a host (-Net -Server -LAN, its
// frag limit 3 and levels 0 and 1 from the sample's integrated.cfg), a player who joins it from
// the command line, and a scripted peer whose event messages say three times that Host killed it
// with a bullet. The host's frags reach the limit, the level ends and 20 s later the next level
// of the rotation starts on every machine. The traces copy every message-log line, so they show
// the obituaries, the limit and the switch; both programs quit by themselves with status 0.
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

// The message-log lines of a trace ("frame log text"): frame and text.
struct LogLine {
    int32_t frame = 0;
    std::string text;
};

std::vector<LogLine> ReadLogLines(const fs::path& path)
{
    std::vector<LogLine> lines;
    std::ifstream in(path);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        LogLine l;
        std::string what;
        if (words >> l.frame >> what && what == "log") {
            std::getline(words >> std::ws, l.text);
            lines.push_back(l);
        }
    }
    return lines;
}

int32_t Count(const std::vector<LogLine>& lines, const std::string& text)
{
    int32_t n = 0;
    for (const LogLine& l : lines) n += l.text == text ? 1 : 0;
    return n;
}

// The first line that starts with the text, or null.
const LogLine* First(const std::vector<LogLine>& lines, const std::string& start)
{
    for (const LogLine& l : lines) {
        if (l.text.rfind(start, 0) == 0) return &l;
    }
    return nullptr;
}

class NetMatch : public TwoPrograms {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 150;

    void SetUp() override
    {
        MakeTree("netmatch", 75, RUN_LIMIT_SECONDS);
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(tree_ / "peer");
    }
};

// The host plays 1800 frames (60 s at 30 frames a second), the guest 1500 from its start. The
// peer joins once the guest's net is open; it dies at 6 s, 8.5 s and 11 s of its own, killed by
// Host with a bullet (cause 5), and leaves once it has followed the host to the next level, which
// comes 20 s past the third kill (its log says so; a slow machine only makes that later).
TEST_F(NetMatch, ThreeKillsByTheHostEndTheLevelAndEveryMachineSwitchesToTheNext)
{
    const pid_t host = Start("host", 1, "# stands\n", "-SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30", 1800);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    pid_t peer = -1;
    bool guestIn = false;
    if (launched) {
        guest = Start("guest", 2, "# stands\n", "-SkipConfig +connect " + net_ + "1:12888 -LAN +name Guest -MaxFramerate 30", 1500);
        guestIn = WaitForText(tree_ / "guest" / "connect_log.txt", "Net is open.", 60);
        peer = StartVera("6 die killer Host cause 5\n8.5 die killer Host cause 5\n11 die killer Host cause 5\n"
                         "12 wait followed\n12 leave\n");
        WaitForText(tree_ / "peer" / "vera.log", " to level index 1\n", RUN_LIMIT_SECONDS);
    }
    Signal("followed");
    const int hostStatus = FinishChild(host, (RUN_LIMIT_SECONDS + 10) * 1000);
    const int guestStatus = guest > 0 ? FinishChild(guest, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const int peerStatus = peer > 0 ? FinishChild(peer, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const std::string hostOut = ReadText(tree_ / "host" / "output.txt");
    const std::string guestOut = ReadText(tree_ / "guest" / "output.txt");
    const std::string peerLog = ReadText(tree_ / "peer" / "vera.log");
    const std::string hostText = ReadText(tree_ / "host" / "trace.txt");
    const std::string guestText = ReadText(tree_ / "guest" / "trace.txt");
    ASSERT_TRUE(launched) << hostOut << ReadText(tree_ / "host" / "connect_log.txt");
    ASSERT_TRUE(guestIn) << guestOut << ReadText(tree_ / "guest" / "connect_log.txt");
    EXPECT_EQ(hostStatus, 0) << hostOut;
    EXPECT_EQ(guestStatus, 0) << guestOut;
    EXPECT_EQ(peerStatus, 0) << peerLog;
    for (const std::string* out : {&hostOut, &guestOut}) {
        EXPECT_EQ(out->find("ERROR: AddressSanitizer"), std::string::npos) << *out;
        EXPECT_EQ(out->find("runtime error:"), std::string::npos) << *out;
    }
    EXPECT_FALSE(fs::exists(tree_ / "host" / "errorlog.txt"));
    EXPECT_FALSE(fs::exists(tree_ / "guest" / "errorlog.txt"));

    // Both programs print each kill once, the host's limit once, and the switch to the
    // rotation's second level (the sample's arena) about 20 s after the limit.
    const std::vector<LogLine> hostLog = ReadLogLines(tree_ / "host" / "trace.txt");
    const std::vector<LogLine> guestLog = ReadLogLines(tree_ / "guest" / "trace.txt");
    EXPECT_EQ(Count(hostLog, "Vera caught a bullet from Host."), 3) << hostText;
    EXPECT_EQ(Count(guestLog, "Vera caught a bullet from Host."), 3) << guestText;
    EXPECT_EQ(Count(hostLog, "Frag limit hit."), 1) << hostText;
    const LogLine* limit = First(hostLog, "Frag limit hit.");
    const LogLine* hostSwitch = First(hostLog, "Switching to level 2: ");
    ASSERT_NE(limit, nullptr) << hostText;
    ASSERT_NE(hostSwitch, nullptr) << hostText;
    EXPECT_GT(hostSwitch->text.size(), std::string("Switching to level 2: ").size()) << hostText;
    // The switch waits 20 s of the clock; frames run at most 30 a second, fewer on a busy machine.
    EXPECT_GT(hostSwitch->frame, limit->frame) << hostText;
    EXPECT_LE(hostSwitch->frame - limit->frame, 25 * 30) << hostText;
    const LogLine* guestSwitch = First(guestLog, "Switching to level 2: ");
    ASSERT_NE(guestSwitch, nullptr) << guestText;
    EXPECT_EQ(guestSwitch->text, hostSwitch->text);

    // The peer hears the host announce the level's end with the switch 20 s ahead (less the
    // moments the message took), and follows the host to the second level.
    EXPECT_NE(peerLog.find("heard level Host 0 in "), std::string::npos) << peerLog;
    const size_t announced = peerLog.find("heard level Host 0 in ");
    if (announced != std::string::npos) {
        const int32_t ms = std::atoi(peerLog.c_str() + announced + std::string("heard level Host 0 in ").size());
        EXPECT_GT(ms, 15000) << peerLog;
        EXPECT_LE(ms, 20000) << peerLog;
    }
    EXPECT_NE(peerLog.find(" to level index 1\n"), std::string::npos) << peerLog;
}

} // namespace
