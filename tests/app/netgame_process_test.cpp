// netgame_process_test.cpp -- two copies of the program share one network game on loopback: a
// host (-Net -Server -LAN, a time limit of 2 minutes and levels 0 and 1) and a player who joins it
// from the command line; a scripted peer says once that Host killed it. The joiner asks the host
// for the world state, sees the host's frags in the host's info block, and follows the host to
// the second level when the time runs out, where both stay. A \status\ query to the hosting game
// lists the players in play by name, and a permission request to the full game is refused.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// The lines of a trace as "frame", "what", the rest; with the clock (ms) of the line.
struct TraceLine {
    int32_t frame = 0;
    uint64_t clock = 0;
    std::string what;
    std::string rest;
};

std::vector<TraceLine> ReadTrace(const fs::path& path)
{
    std::vector<TraceLine> lines;
    std::ifstream in(path);
    uint64_t clock = 0;
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        TraceLine l;
        if (!(words >> l.frame >> l.what)) continue;
        std::getline(words >> std::ws, l.rest);
        if (l.what == "clock") {
            clock = std::strtoull(l.rest.c_str(), nullptr, 10);
            continue;
        }
        l.clock = clock;
        lines.push_back(l);
    }
    return lines;
}

const TraceLine* FirstLog(const std::vector<TraceLine>& lines, const std::string& start)
{
    for (const TraceLine& l : lines) {
        if (l.what == "log" && l.rest.rfind(start, 0) == 0) return &l;
    }
    return nullptr;
}

int32_t CountLog(const std::vector<TraceLine>& lines, const std::string& start)
{
    int32_t n = 0;
    for (const TraceLine& l : lines) n += l.what == "log" && l.rest.rfind(start, 0) == 0 ? 1 : 0;
    return n;
}

// Sends one query to the Game Manager's port and gathers its answer up to "\final\" ("" when
// none came within two seconds; asked three times).
std::string Query(const std::string& from, const std::string& to, uint16_t port, const std::string& text)
{
    for (int32_t attempt = 0; attempt < 3; ++attempt) {
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return "";
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        ::inet_pton(AF_INET, to.c_str(), &peer.sin_addr);
        std::string answer;
        if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::sendto(s, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer) ==
                static_cast<ssize_t>(text.size())) {
            pollfd p{s, POLLIN, 0};
            while (answer.find("\\final\\") == std::string::npos && ::poll(&p, 1, 2000) == 1) {
                char buffer[2048];
                const ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                answer.append(buffer, static_cast<size_t>(n));
            }
        }
        ::close(s);
        if (answer.find("\\final\\") != std::string::npos) return answer;
    }
    return "";
}

class NetGame : public TwoPrograms {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 285;

    void SetUp() override
    {
        MakeTree("netgame", 77, RUN_LIMIT_SECONDS);
        if (HasFatalFailure()) return;
        std::filesystem::create_directories(tree_ / "peer");
        // The host's game: three players at most, no frag limit within reach, two minutes a level.
        WriteHostGame("Sample Vull Match", "Vull Match", "0 1", 3, 50, 2);
    }
};

// The host steps off its start point over the pickups there (frames 5-125) before the guest
// comes; it plays 7440 frames (245 s of its clock at 33 ms a frame): its first level ends after two minutes, the
// second starts 20 s later and is played for more than 90 s. The guest starts once the host's
// Game Manager runs and plays 7340 frames of 33 ms (so it still plays the second level 90 s after
// the switch, however soon it started); the peer joins once the guest's net is open, dies at
// 6 s of its own (Host's frag) and leaves once the host's Game Manager has been asked about the
// three players and the host has scored the death (not at a fixed time, which a slow machine
// could reach first).
TEST_F(NetGame, AJoinerSeesTheHostsScoreTakesItsWorldStateAndStaysWithItOnTheNextLevel)
{
    const pid_t host =
        Start("host", 1, "# steps off the start point\n5 key C8 down\n125 key C8 up\n",
              "-SkipConfig -Net -Server -LAN +name Host -MaxFramerate 30", 7440);
    const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
    pid_t guest = -1;
    pid_t peer = -1;
    bool guestIn = false;
    bool peerSeen = false;
    std::string status;
    std::string permission;
    if (launched) {
        guest = Start("guest", 2, "# stands\n", "-SkipConfig +connect " + net_ + "1:12888 -LAN +name Guest -MaxFramerate 30",
                      7340);
        guestIn = WaitForText(tree_ / "guest" / "connect_log.txt", "Net is open.", 60);
        peer = StartVera("6 die killer Host cause 5\n8 wait asked\n8 leave\n");
        // While all three play: the hosting game's Game Manager lists them and is full.
        peerSeen = WaitForText(tree_ / "host" / "trace.txt", "found Vera", 60) &&
                   WaitForText(tree_ / "host" / "trace.txt", "found Guest", 30);
        if (peerSeen) {
            for (int32_t i = 0; i < 10 && status.find("\\player_2\\") == std::string::npos; ++i) {
                ::sleep(1);   // the Game Manager reads the players from the snapshot of the host's next tick
                status = Query(net_ + "9", net_ + "1", 12888, "\\status\\");
            }
            permission = Query(net_ + "9", net_ + "1", 12888, "\\gm_permission\\");
            // Vera stays until the host has scored her death, too.
            WaitForText(tree_ / "host" / "trace.txt", "Vera caught a bullet from Host.", 60);
        }
    }
    Signal("asked");
    const int hostStatus = FinishChild(host, (RUN_LIMIT_SECONDS + 10) * 1000);
    const int guestStatus = guest > 0 ? FinishChild(guest, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const int peerStatus = peer > 0 ? FinishChild(peer, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
    const std::string hostOut = ReadText(tree_ / "host" / "output.txt");
    const std::string guestOut = ReadText(tree_ / "guest" / "output.txt");
    const std::string hostText = ReadText(tree_ / "host" / "trace.txt");
    const std::string guestText = ReadText(tree_ / "guest" / "trace.txt");
    ASSERT_TRUE(launched) << hostOut << ReadText(tree_ / "host" / "connect_log.txt");
    ASSERT_TRUE(guestIn) << guestOut << ReadText(tree_ / "guest" / "connect_log.txt");
    EXPECT_EQ(hostStatus, 0) << hostOut;
    EXPECT_EQ(guestStatus, 0) << guestOut;
    EXPECT_EQ(peerStatus, 0) << ReadText(tree_ / "peer" / "vera.log");
    for (const std::string* out : {&hostOut, &guestOut}) {
        EXPECT_EQ(out->find("ERROR: AddressSanitizer"), std::string::npos) << *out;
        EXPECT_EQ(out->find("runtime error:"), std::string::npos) << *out;
    }
    const std::vector<TraceLine> hostLines = ReadTrace(tree_ / "host" / "trace.txt");
    const std::vector<TraceLine> guestLines = ReadTrace(tree_ / "guest" / "trace.txt");

    // The \status\ answer names the three players in play; the full game refuses a fourth.
    ASSERT_TRUE(peerSeen) << hostText;
    EXPECT_NE(status.find("\\numplayers\\3"), std::string::npos) << status;
    for (const char* name : {"Host", "Guest", "Vera"}) {
        EXPECT_NE(status.find(std::string("\\") + name + "\\frags_"), std::string::npos) << name << "\n" << status;
    }
    EXPECT_NE(permission.find("ERROR: Game full."), std::string::npos) << permission;

    // The host scores Vera's death; the guest reads the frag from the host's info block.
    EXPECT_NE(FirstLog(hostLines, "Vera caught a bullet from Host."), nullptr) << hostText;
    bool fragSeen = false;
    for (const TraceLine& l : guestLines) {
        std::istringstream words(l.rest);
        std::string name;
        int32_t team = 0, character = 0, colour = 0, frags = 0;
        if (l.what == "info" && words >> name >> team >> character >> colour >> frags && name == "Host" && frags >= 1) {
            fragSeen = true;
        }
    }
    EXPECT_TRUE(fragSeen) << guestText;

    // The guest asks the host for the world state and gets it whole; no pickup the host took
    // before that is taken again by the guest while it stands where it was placed.
    const TraceLine* asked = FirstLog(guestLines, "Requested world state from Host.");
    const TraceLine* received = FirstLog(guestLines, "Received complete world state.");
    ASSERT_NE(asked, nullptr) << guestText;
    ASSERT_NE(received, nullptr) << guestText;
    EXPECT_EQ(CountLog(guestLines, "Ignoring world state."), 0) << guestText;
    std::vector<std::string> hostTook;
    for (const TraceLine& l : hostLines) {
        if (l.what == "took" && l.clock <= received->clock) hostTook.push_back(l.rest);
    }
    for (const TraceLine& l : guestLines) {
        if (l.what != "took" || l.clock > received->clock + 10000) continue;
        for (const std::string& entry : hostTook) {
            EXPECT_NE(l.rest, entry) << "the guest took entry " << entry << " again\n" << guestText;
        }
    }

    // The time runs out on the first level; both switch to the second once and play it for more
    // than 90 s of the clock without going back.
    const TraceLine* limit = FirstLog(hostLines, "Time limit hit.");
    ASSERT_NE(limit, nullptr) << hostText;
    for (const std::vector<TraceLine>* lines : {&hostLines, &guestLines}) {
        const std::string& text = lines == &hostLines ? hostText : guestText;
        EXPECT_EQ(CountLog(*lines, "Switching to level 2: "), 1) << text;
        EXPECT_EQ(CountLog(*lines, "Switching to level 1: "), 0) << text;
        EXPECT_EQ(CountLog(*lines, "Catching up to new level."), 0) << text;
        const TraceLine* next = FirstLog(*lines, "Switching to level 2: ");
        ASSERT_NE(next, nullptr) << text;
        ASSERT_FALSE(lines->empty());
        EXPECT_GE(lines->back().clock, next->clock + 90000) << text;
    }
}

} // namespace
