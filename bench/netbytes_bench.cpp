// netbytes_bench.cpp -- the bytes that real programs put on the network in a network game: a host
// (-Net -Server, the integrated server) and joiners (+connect) on loopback, headless, each with a
// pad script that walks, turns, stands and fires in turns. Every program binds an address of its
// own (127.0.1.n), and this program reads every IPv4 packet that crosses the loopback device (a
// packet socket, so it must run as root in a network namespace of its own:
//   unshare -n bash -c 'ip link set lo up && build-bench/bench/netbytes_bench'
// ) and counts, per program, the UDP and TCP payload bytes it sends and receives per second over
// a stretch of steady play, for 2, 4 and 8 players, against the budget of 2,048 bytes per second
// per player for an Internet game (netplay_bench models the same traffic from its payloads
// alone). The joiners' mean is the figure per player: the host's program also serves everybody's
// relayed traffic. Each joiner's datagrams are also counted by size, its engine messages by type
// and its DATA UPDATEs by object, so a message sent more often than its rules allow shows.
//
// Arguments: the player counts (default 2 4 8). ULMAR2_NETBYTES_SECONDS sets the measured
// stretch (default 20 s); ULMAR2_NETBYTES_KEEP=1 keeps the program folders in /tmp;
// ULMAR2_NETBYTES_PAYLOADS=1 prints the last payload of each DATA object (first 16 bytes).
#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "datagen/input_files.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;

constexpr double BUDGET = 2048.0;   // bytes per second per player, Internet game
constexpr int32_t FRAMES_PER_SECOND = 30;

// What one address sent and received over the measured stretch.
struct Count {
    uint64_t sentBytes = 0;
    uint64_t sentDatagrams = 0;
    uint64_t receivedBytes = 0;
    uint64_t receivedDatagrams = 0;
    std::map<uint32_t, uint64_t> sentSizes;   // payload size -> datagrams (UDP only)
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> sentTypes;   // message type -> {messages, bytes} (UDP)
    std::map<uint32_t, std::pair<uint64_t, uint64_t>> sentData;    // DATA UPDATE object id -> {messages, bytes}
    std::map<uint32_t, std::string> lastPayload;                    // DATA UPDATE object id -> its last payload
};

// The engine's messages in a datagram: each starts with its size (byte 0) and type (byte 3).
void CountMessages(const uint8_t* payload, size_t size, Count* sender)
{
    for (size_t at = 0; at + 6 <= size;) {
        const size_t length = payload[at];
        if (length < 6 || at + length > size) break;
        auto& kind = sender->sentTypes[payload[at + 3]];
        kind.first += 1;
        kind.second += length;
        if (payload[at + 3] == 27 && length >= 13) {
            uint32_t id = 0;
            std::memcpy(&id, payload + at + 8, sizeof id);
            auto& object = sender->sentData[id];
            object.first += 1;
            object.second += length;
            std::string hex;
            for (size_t k = at + 13; k < at + length && k < at + 29; ++k) {
                char two[4];
                std::snprintf(two, sizeof two, "%02x", payload[k]);
                hex += two;
            }
            sender->lastPayload[id] = hex;
        }
        at += length;
    }
}

// Reads the loopback device's packets on a thread of its own; counts only while `counting`.
class LoopbackCounter {
public:
    bool Open()
    {
        fd_ = ::socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_IP));
        if (fd_ < 0) return false;
        sockaddr_ll address{};
        address.sll_family = AF_PACKET;
        address.sll_protocol = htons(ETH_P_IP);
        address.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
        if (address.sll_ifindex == 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Close()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    void Start()
    {
        std::lock_guard<std::mutex> hold(lock_);
        counts_.clear();
        counting_ = true;
    }
    std::map<uint32_t, Count> Stop()
    {
        std::lock_guard<std::mutex> hold(lock_);
        counting_ = false;
        return counts_;
    }

private:
    void Run()
    {
        uint8_t packet[70000];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            sockaddr_ll from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(fd_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            // The loopback device hands each packet to a packet socket once.
            if (n < static_cast<ssize_t>(sizeof(iphdr))) continue;
            iphdr ip;
            std::memcpy(&ip, packet, sizeof ip);
            const size_t header = ip.ihl * 4u;
            size_t payload = 0;
            bool datagram = false;
            if (ip.protocol == IPPROTO_UDP && static_cast<size_t>(n) >= header + sizeof(udphdr)) {
                payload = static_cast<size_t>(n) - header - sizeof(udphdr);
                datagram = true;
            } else if (ip.protocol == IPPROTO_TCP && static_cast<size_t>(n) >= header + sizeof(tcphdr)) {
                tcphdr tcp;
                std::memcpy(&tcp, packet + header, sizeof tcp);
                payload = static_cast<size_t>(n) - header - tcp.doff * 4u;
                if (payload == 0) continue;   // bare acknowledgements carry no game bytes
            } else {
                continue;
            }
            std::lock_guard<std::mutex> hold(lock_);
            if (!counting_) continue;
            Count& sender = counts_[ntohl(ip.saddr)];
            sender.sentBytes += payload;
            sender.sentDatagrams += 1;
            if (datagram) {
                sender.sentSizes[static_cast<uint32_t>(payload)] += 1;
                CountMessages(packet + header + sizeof(udphdr), payload, &sender);
            }
            Count& receiver = counts_[ntohl(ip.daddr)];
            receiver.receivedBytes += payload;
            receiver.receivedDatagrams += 1;
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    bool counting_ = false;
    std::map<uint32_t, Count> counts_;
};

fs::path BuildFolder() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

// A pad script for player n: over and over, walk (up arrow), walk and fire (left Ctrl), turn
// (left or right arrow), stand; the lengths differ a little from player to player.
std::string PadScript(int32_t n, int32_t frames)
{
    datagen::PadScriptWriter w;
    w.Comment("walk, fire, turn and stand in turns");
    constexpr uint8_t UP = 0xC8, LEFT = 0xCB, RIGHT = 0xCD, FIRE = 0x1D;
    int32_t f = 60 + 7 * n;
    while (f < frames) {
        const int32_t walk = 60 + 11 * n;
        w.Key(f, UP, true);
        w.Key(f + walk / 2, FIRE, true).Key(f + walk / 2 + 20, FIRE, false);
        w.Key(f + walk, UP, false);
        f += walk + 5;
        const uint8_t turn = n % 2 == 0 ? LEFT : RIGHT;
        w.Key(f, turn, true).Key(f + 25, turn, false);
        f += 30 + 45;   // stands a second and a half
    }
    return w.Text();
}

struct Program {
    std::string name;
    uint32_t address = 0;   // host order
    pid_t pid = -1;
    fs::path folder;
};

std::string Dotted(uint32_t address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, address >> 16 & 255, address >> 8 & 255, address & 255);
    return text;
}

pid_t StartGame(const Program& p, const std::string& arguments, int32_t frames)
{
    std::ofstream(p.folder / "pad.txt") << PadScript(static_cast<int32_t>(p.address & 255), frames);
    const std::string command = "env ULMAR2_VIDEO=headless ULMAR2_INSTANCE=-netbytes-" + p.name + "-" +
                                std::to_string(::getpid()) + " ULMAR2_BIND_ADDRESS=" + Dotted(p.address) +
                                " ULMAR2_FRAMES=" + std::to_string(frames) +
                                " ULMAR2_PAD_SCRIPT=pad.txt ULMAR2_NET_TRACE=trace.txt ./ulmar2 " + arguments;
    return StartChild(command, "output.txt", p.folder.string());
}

struct Result {
    bool ran = false;
    double joinerMean = 0.0;   // bytes per second, sent + received, mean of the joiners
    double hostRate = 0.0;
};

// One game of `players` programs; the figures of the measured stretch.
Result RunGame(LoopbackCounter& counter, int32_t players, int32_t seconds)
{
    Result result;
    const fs::path tree = fs::temp_directory_path() / ("ulmar-netbytes-" + std::to_string(::getpid()) + "-" + std::to_string(players));
    fs::remove_all(tree);
    const fs::path build = BuildFolder();
    const fs::path host = tree / "p1";
    const std::string make = (build / "tools" / "datagen" / "ulmar2-mkdata").string() + " " + host.string() + " >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::printf("  ulmar2-mkdata failed\n");
        return result;
    }
    fs::copy_file(build / "src" / "app" / "ulmar2", host / "ulmar2");
    fs::copy_file(build / "src" / "app" / "Video_Null.so", host / "Video_Null.so");
    // An Internet game (no -LAN) without the listing service; every level lasts longer than the run.
    std::ofstream(host / "integrated.cfg") << "[Config]\nHostName=Bytes Match\nHostPort=12888\nServerPort=12800\n"
                                              "GameType=Vull Match\nPassword=(none)\nLevelSet=Ombrivale\nLevels=0\n"
                                              "MaxPlayers="
                                           << std::max(players, 2) << "\nFragLimit=500\nTimeLimit=30\nNotifyGameSpy=FALSE\n";
    std::vector<Program> programs(static_cast<size_t>(players));
    for (int32_t i = 0; i < players; ++i) {
        Program& p = programs[static_cast<size_t>(i)];
        // A name of three characters or more. The number is appended: g++ 12 takes the copy in the
        // insert that "Player" + std::to_string(...) makes for an overlapping one (-Wrestrict), a
        // known false positive of the compiler that no pragma here silences (it is reported in the
        // library's header).
        p.name = "Player";
        p.name += std::to_string(i + 1);
        p.address = 0x7F000100u + static_cast<uint32_t>(i + 1);
        p.folder = tree / ("p" + std::to_string(i + 1));
        // The joiners share the data files with the host's folder (hard links): nothing writes them.
        if (i > 0) fs::copy(host, p.folder, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    }
    const int32_t settle = 10 + 2 * players;                       // seconds for the joins to end
    const int32_t frames = (settle + seconds + 30 + 4 * players) * FRAMES_PER_SECOND;
    programs[0].pid = StartGame(programs[0], "-SkipConfig -Net -Server +name Player1 -MaxFramerate 30", frames);
    bool ok = WaitForText(host / "connect_log.txt", "Launched Game Manager.", 60);
    for (int32_t i = 1; ok && i < players; ++i) {
        Program& p = programs[static_cast<size_t>(i)];
        p.pid = StartGame(p, "-SkipConfig +connect " + Dotted(programs[0].address) + ":12888 +name " + p.name + " -MaxFramerate 30",
                          frames);
        ok = WaitForText(p.folder / "connect_log.txt", "Net is open.", 60);
        if (!ok) std::printf("  %s did not open its net\n", p.name.c_str());
    }
    for (int32_t i = 1; ok && i < players; ++i)
        ok = WaitForText(host / "trace.txt", "found " + programs[static_cast<size_t>(i)].name, 60);
    if (ok) {
        ::sleep(static_cast<unsigned>(settle));
        counter.Start();
        const auto start = std::chrono::steady_clock::now();
        ::sleep(static_cast<unsigned>(seconds));
        std::map<uint32_t, Count> counts = counter.Stop();
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool alive = true;
        for (const Program& p : programs) alive = alive && ::waitpid(p.pid, nullptr, WNOHANG) == 0;
        if (!alive) std::printf("  a program ended during the measured stretch\n");
        double joiners = 0.0;
        for (const Program& p : programs) {
            const Count& c = counts[p.address];
            const double sent = static_cast<double>(c.sentBytes) / took;
            const double received = static_cast<double>(c.receivedBytes) / took;
            std::printf("  %-8s %s  sends %7.0f B/s in %6.1f datagrams/s, receives %7.0f B/s in %6.1f datagrams/s: "
                        "%7.0f B/s\n",
                        p.name.c_str(), p.address == programs[0].address ? "host  " : "joiner", sent,
                        static_cast<double>(c.sentDatagrams) / took, received,
                        static_cast<double>(c.receivedDatagrams) / took, sent + received);
            if (p.address == programs[0].address) {
                result.hostRate = sent + received;
            } else {
                joiners += sent + received;
                // The sizes the joiner sends most, with their rates.
                std::vector<std::pair<uint64_t, uint32_t>> sizes;
                for (const auto& [size, n] : c.sentSizes) sizes.push_back({n, size});
                std::sort(sizes.rbegin(), sizes.rend());
                std::string line;
                for (size_t k = 0; k < sizes.size() && k < 6; ++k) {
                    char part[48];
                    std::snprintf(part, sizeof part, " %u B x %.1f/s", sizes[k].second, static_cast<double>(sizes[k].first) / took);
                    line += part;
                }
                std::printf("        its datagrams by size:%s\n", line.c_str());
                line.clear();
                for (const auto& [type, kind] : c.sentTypes) {
                    char part[64];
                    std::snprintf(part, sizeof part, " type %u x %.1f/s (%.0f B/s)", type, static_cast<double>(kind.first) / took,
                                  static_cast<double>(kind.second) / took);
                    line += part;
                }
                std::printf("        its messages by type:%s\n", line.c_str());
                line.clear();
                for (const auto& [id, object] : c.sentData) {
                    char part[64];
                    std::snprintf(part, sizeof part, " object %u x %.1f/s (%.0f B/s)", id, static_cast<double>(object.first) / took,
                                  static_cast<double>(object.second) / took);
                    line += part;
                    if (std::getenv("ULMAR2_NETBYTES_PAYLOADS") != nullptr) line += " last " + c.lastPayload.at(id);
                }
                std::printf("        its DATA UPDATEs by object:%s\n", line.c_str());
            }
        }
        result.joinerMean = players > 1 ? joiners / (players - 1) : 0.0;
        result.ran = alive;
    }
    for (const Program& p : programs) {
        if (p.pid > 0) {
            ::kill(p.pid, SIGTERM);
            FinishChild(p.pid, 10000);
        }
    }
    if (!ok) std::printf("  the game did not come together: see %s\n", tree.c_str());
    const char* keep = std::getenv("ULMAR2_NETBYTES_KEEP");
    if (ok && (keep == nullptr || *keep != '1')) fs::remove_all(tree);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::vector<int32_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {2, 4, 8};
    const char* secondsText = std::getenv("ULMAR2_NETBYTES_SECONDS");
    const int32_t seconds = secondsText != nullptr ? std::max(5, std::atoi(secondsText)) : 20;
    LoopbackCounter counter;
    if (!counter.Open()) {
        std::printf("netbytes_bench: cannot read the loopback device; run it as root in a network namespace of its own:\n"
                    "  unshare -n bash -c 'ip link set lo up && %s'\n",
                    argv[0]);
        return 1;
    }
    bool pass = true;
    for (int32_t players : counts) {
        std::printf("%d players, %d s of steady play after the joins:\n", players, seconds);
        const Result r = RunGame(counter, players, seconds);
        if (!r.ran) {
            pass = false;
            continue;
        }
        const bool within = r.joinerMean <= BUDGET;
        std::printf("  per player (joiners' mean, sent + received): %.0f B/s = %.2f of the %.0f B/s budget %s; "
                    "the host's program: %.0f B/s\n",
                    r.joinerMean, r.joinerMean / BUDGET, BUDGET, within ? "ok" : "OVER", r.hostRate);
        pass = pass && within;
    }
    counter.Close();
    return ReportVerdict("netbytes_bench", pass);
}
