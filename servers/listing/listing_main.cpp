// listing_main.cpp -- ulmar2-listing: the game-listing client the launcher starts to pick a game.
// It asks the master server of ./listing.cfg for its list (or, with -lan, asks each LAN host for
// its status), picks a game (ULMAR2_LISTING_PICK: an index or "none"; else the first), writes
// "connect host:port" to gspylite.cfg and ends with 1; 2 when the master is silent for 5 s, 3
// when no LAN host answers, 0 when nothing was chosen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace {

// The whole list exchange shares this one deadline, counted from the request and not reset by each
// datagram, so a master that keeps sending slowly still ends the wait 5 s after asking.
constexpr uint32_t MASTER_WAIT_MS = 5000;
// One 2 s window for the answers of all LAN hosts together, not 2 s for each host.
constexpr uint32_t LAN_WAIT_MS = 2000;
// Exit statuses the launcher reads: 1 only after gspylite.cfg was written; 0 covers a "none" pick,
// an out-of-range pick, a socket failure and a failed write alike.
constexpr int EXIT_NONE = 0;
constexpr int EXIT_CHOSEN = 1;
constexpr int EXIT_MASTER_SILENT = 2;
constexpr int EXIT_NO_LAN_GAME = 3;

// Datagrams from peer until its list ends or the wait runs out; false when nothing came.
bool AskMaster(plat::Socket& socket, const ListingAddress& master, std::vector<ListingAddress>* games)
{
    // sizeof counts the terminating NUL, so the "- 1" on the next line sends only the characters
    // of the request.
    const char request[] = "\\list\\";
    socket.SendTo(request, sizeof request - 1, master.address, master.port);
    const uint64_t deadline = plat::TickMs() + MASTER_WAIT_MS;
    std::vector<char> buffer(LISTING_DATAGRAM_MAX + 1);
    bool heard = false;
    for (;;) {
        const uint64_t now = plat::TickMs();
        // The remaining time is worked out again on each pass, so the waits shrink toward the
        // deadline; it is below MASTER_WAIT_MS here and fits uint32_t. A timeout or a wait error
        // ends the exchange with whatever was heard.
        if (now >= deadline || socket.WaitReadable(static_cast<uint32_t>(deadline - now)) <= 0) {
            return heard;
        }
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        const int64_t n = socket.ReceiveFrom(buffer.data(), LISTING_DATAGRAM_MAX, &from, &port);
        // Only datagrams from the master's exact address and port are read; anything else is
        // dropped and does not count as an answer.
        if (n <= 0 || from != master.address || port != master.port) {
            continue;
        }
        heard = true;
        // The items of each datagram are appended to games. A true return from ParseListReply ends
        // the wait early; otherwise collecting goes on until the deadline, and because heard is
        // already set, any datagram from the master counts as an answer even when its list never
        // ends.
        if (ParseListReply(std::string(buffer.data(), static_cast<size_t>(n)), games)) {
            return true;
        }
    }
}

// Sends one status request to every configured host, then keeps the addresses that answer, in
// order of answer, so pick 0 is the quickest host. Stops when each listed host has answered or
// when the 2 s window closes.
void AskLan(plat::Socket& socket, const std::vector<ListingAddress>& hosts, std::vector<ListingAddress>* games)
{
    const char request[] = "\\status\\";
    for (const ListingAddress& h : hosts) {
        socket.SendTo(request, sizeof request - 1, h.address, h.port);
    }
    const uint64_t deadline = plat::TickMs() + LAN_WAIT_MS;
    std::vector<char> buffer(LISTING_DATAGRAM_MAX + 1);
    // games gains only distinct listed hosts, so reaching hosts.size() means each of them
    // answered; with no hosts configured the loop never runs and games stays empty.
    while (games->size() < hosts.size()) {
        const uint64_t now = plat::TickMs();
        if (now >= deadline || socket.WaitReadable(static_cast<uint32_t>(deadline - now)) <= 0) {
            return;
        }
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        if (socket.ReceiveFrom(buffer.data(), LISTING_DATAGRAM_MAX, &from, &port) <= 0) {
            continue;
        }
        bool asked = false;
        bool known = false;
        for (const ListingAddress& h : hosts) {
            // The reply's content is not read: any datagram from a host that was asked counts as a
            // game.
            asked |= h.address == from && h.port == port;
        }
        for (const ListingAddress& g : *games) {
            known |= g.address == from && g.port == port;
        }
        // A second answer from the same host is skipped, so each host appears once in games.
        if (asked && !known) {
            games->push_back({from, port});
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool lan = false;
    for (int i = 1; i < argc; ++i) {
        lan |= std::strcmp(argv[i], "-lan") == 0;
    }
    std::string text;
    // Reads at most 64 KiB; each problem line ParseListingConfig reports is printed, and the run
    // goes on with whatever configuration it returned.
    plat::FileReadText(plat::ResolvePath("listing.cfg"), 1 << 16, text);
    const ListingConfig config = ParseListingConfig(text);
    for (const std::string& p : config.problems) {
        std::fprintf(stderr, "listing: cannot read the line \"%s\" of listing.cfg\n", p.c_str());
    }
    plat::Socket socket(plat::SocketKind::Datagram);
    // Bound to port 0, so the system picks a free local port, and the replies come back to it.
    if (!socket.Valid() || !socket.Bind(plat::DefaultBindAddress(), 0)) {
        std::fprintf(stderr, "listing: no socket: %s\n", std::strerror(plat::SocketLastError()));
        return EXIT_NONE;
    }
    std::vector<ListingAddress> games;
    // "-lan" may stand anywhere among the arguments; every other argument is ignored.
    if (lan) {
        AskLan(socket, config.lan, &games);
        if (games.empty()) {
            std::printf("listing: no game server answered on the LAN\n");
            return EXIT_NO_LAN_GAME;
        }
    } else if (!AskMaster(socket, config.master, &games)) {
        std::printf("listing: the master server %s did not answer\n", FormatListingAddress(config.master).c_str());
        return EXIT_MASTER_SILENT;
    }
    for (size_t i = 0; i < games.size(); ++i) {
        std::printf("listing: game %zu: %s\n", i, FormatListingAddress(games[i]).c_str());
    }
    const char* pick = std::getenv("ULMAR2_LISTING_PICK");
    size_t chosen = 0;
    // An empty variable behaves like an unset one and picks the first game.
    if (pick != nullptr && *pick != '\0') {
        if (std::strcmp(pick, "none") == 0) {
            std::printf("listing: nothing chosen\n");
            return EXIT_NONE;
        }
        // strtoul reads a text that is not a number as 0, so "abc" picks game 0; "-1" wraps to a
        // huge index, and "5" with three games also fails the check below and ends with nothing
        // chosen.
        chosen = static_cast<size_t>(std::strtoul(pick, nullptr, 10));
    }
    if (chosen >= games.size()) {
        std::printf("listing: nothing chosen\n");
        return EXIT_NONE;
    }
    const std::string line = "connect " + FormatListingAddress(games[chosen]) + "\n";
    // The whole file is replaced by the single connect line; a failed write ends with 0, not 1.
    if (!plat::FileReplace(plat::ResolvePath("gspylite.cfg"), line)) {
        std::fprintf(stderr, "listing: cannot write gspylite.cfg\n");
        return EXIT_NONE;
    }
    std::printf("listing: chose %s\n", FormatListingAddress(games[chosen]).c_str());
    return EXIT_CHOSEN;
}
