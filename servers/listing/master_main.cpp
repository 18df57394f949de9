// master_main.cpp -- ulmar2-master: a game-listing master server for local runs. It logs each
// heartbeat, challenges the sending game's query port with "\basic\\secure\XXXXXX", checks the
// "\validate\" answer against the game key, and answers "\list\" with the validated games.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "listing/listing.h"
#include "multiplayer/gamemanager.h"

namespace {

const char USAGE[] =
    "usage: ulmar2-master [--bind ADDR] [--port P] [--key K] [--seed N]\n"
    "The game-listing master server: heartbeats and list requests on UDP port P (default 27900).\n"
    "  --bind ADDR   the address to listen on (default: ULMAR2_BIND_ADDRESS, else all)\n"
    "  --key K       the game key games answer challenges with (default: the game's own)\n"
    "  --seed N      seed of the challenges (default 1)\n"
    "Ends with 0 on SIGINT or SIGTERM; 2 for a bad option; 1 when the port cannot be bound.\n";

// The list cap: a heartbeat from a game not yet listed is dropped without a challenge once the
// list is full, while games already listed keep being challenged.
constexpr int32_t GAMES_MAX = LISTING_GAMES_MAX;
constexpr int32_t CHALLENGE_LENGTH = 6;

// Set only by the signal handler; the loop sees it within 100 ms, since each WaitReadable call
// waits at most that long.
volatile std::sig_atomic_t g_Stop = 0;

void OnSignal(int) { g_Stop = 1; }

// One entry per game, keyed by its address and the query port its heartbeat named, not the
// heartbeat's source port. Entries are never removed.
struct Game {
    ListingAddress query;
    // One byte past the six letters stays NUL, so the challenge can be appended and passed as a C
    // string.
    char challenge[CHALLENGE_LENGTH + 1] = {};
    bool validated = false;
};

// The challenge generator's state, shared by every challenge; the same --seed gives the same
// sequence of challenges in each run.
uint32_t s_Seed = 1;

char NextChallengeCharacter()
{
    constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // A linear congruential step that wraps modulo 2^32. Bits 16 and up pick the letter from the
    // 52. Example with seed 1: the new seed is 1103527590, shifted right by 16 that is 16838, and
    // 16838 % 52 = 42 gives 'q'.
    s_Seed = s_Seed * 1103515245u + 12345u;
    return LETTERS[(s_Seed >> 16) % (sizeof LETTERS - 1)];
}

// A linear search. The pointer it returns points into the vector and is used in the same pass,
// before any push_back could move the entries.
Game* FindGame(std::vector<Game>& games, plat::Ipv4 address, uint16_t port)
{
    for (Game& g : games) {
        if (g.query.address == address && g.query.port == port) {
            return &g;
        }
    }
    return nullptr;
}

// Returns 2, so each caller can end main with "return Usage(...)".
int Usage(const char* why)
{
    std::fprintf(stderr, "ulmar2-master: %s\n%s", why, USAGE);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    plat::Ipv4 bindAt = plat::DefaultBindAddress();
    long port = LISTING_MASTER_PORT;
    std::string key = GameManagerGameKey();
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Every option except --help takes the next argument as its value, even an unknown option,
        // which is refused only after its value is consumed.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (value == nullptr) {
            return Usage((option + " needs a value").c_str());
        }
        ++i;
        if (option == "--bind") {
            if (!plat::ParseIpv4(value, &bindAt)) {
                return Usage("--bind needs a dotted IPv4 address");
            }
        } else if (option == "--port") {
            // No end check: "12ab" reads as 12, and "abc" reads as 0, which the range check then
            // refuses.
            port = std::strtol(value, nullptr, 10);
            if (port < 1 || port > 65535) {
                return Usage("--port needs 1..65535");
            }
        } else if (option == "--key") {
            key = value;
            if (key.empty()) {
                return Usage("--key needs a text");
            }
        } else if (option == "--seed") {
            // Any text is taken; one that is not a number gives seed 0, which still produces
            // challenges, since the next step gives 12345.
            s_Seed = static_cast<uint32_t>(std::strtoul(value, nullptr, 10));
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    plat::Socket socket(plat::SocketKind::Datagram);
    if (!socket.Valid() || !socket.Bind(bindAt, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "ulmar2-master: cannot bind %s:%ld: %s\n", plat::FormatIpv4(bindAt).c_str(), port,
                     std::strerror(plat::SocketLastError()));
        return 1;
    }
    // The handlers are installed only after the bind, so a signal before that point ends the
    // process in the default way.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("master: listening on %s:%ld\n", plat::FormatIpv4(bindAt).c_str(), port);
    std::fflush(stdout);
    std::vector<Game> games;
    std::vector<char> buffer(LISTING_DATAGRAM_MAX + 1);
    while (g_Stop == 0) {
        if (socket.WaitReadable(100) <= 0) {
            continue;
        }
        plat::Ipv4 from = 0;
        uint16_t fromPort = 0;
        const int64_t n = socket.ReceiveFrom(buffer.data(), LISTING_DATAGRAM_MAX, &from, &fromPort);
        if (n <= 0) {
            continue;
        }
        const std::string datagram(buffer.data(), static_cast<size_t>(n));
        std::string gameName;
        // ParseHeartbeat returns the game's query port, and 0 means the datagram is not a
        // heartbeat; the entry is found or made for the sender address with that query port.
        if (const int32_t queryPort = ParseHeartbeat(datagram, &gameName); queryPort != 0) {
            std::printf("master: heartbeat from %s:%u for \"%s\", query port %d\n", plat::FormatIpv4(from).c_str(),
                        fromPort, gameName.c_str(), queryPort);
            Game* g = FindGame(games, from, static_cast<uint16_t>(queryPort));
            if (g == nullptr) {
                if (games.size() >= static_cast<size_t>(GAMES_MAX)) {
                    std::printf("master: the game list is full\n");
                    std::fflush(stdout);
                    continue;
                }
                games.push_back(Game{{from, static_cast<uint16_t>(queryPort)}});
                g = &games.back();
            }
            // Every heartbeat, from a new game or a known one, draws a fresh challenge over the
            // old one, so an answer to the earlier challenge is then checked against the new one.
            for (int32_t k = 0; k < CHALLENGE_LENGTH; ++k) {
                g->challenge[k] = NextChallengeCharacter();
            }
            const std::string challenge = std::string("\\basic\\\\secure\\") + g->challenge;
            socket.SendTo(challenge.data(), static_cast<int64_t>(challenge.size()), from, static_cast<uint16_t>(queryPort));
        } else if (const GmText answer = QueryGetValue(datagram, "validate")) {
            Game* g = FindGame(games, from, fromPort);
            // An answer is accepted only from an address and port that a challenge was sent to;
            // anything else is only logged.
            if (g == nullptr || g->challenge[0] == '\0') {
                std::printf("master: an answer from %s:%u that nobody asked for\n", plat::FormatIpv4(from).c_str(), fromPort);
            } else {
                // Each answer sets the flag again, so a wrong answer after a right one takes the
                // game out of later lists.
                g->validated = *answer == ChallengeAnswer(g->challenge, key.c_str());
                std::printf("master: %s:%u %s\n", plat::FormatIpv4(from).c_str(), fromPort,
                            g->validated ? "validated" : "failed validation");
            }
        } else if (datagram.find("\\list\\") != std::string::npos) {
            std::string reply;
            int32_t listed = 0;
            for (const Game& g : games) {
                if (!g.validated) {
                    continue;
                }
                const std::string item = "\\ip\\" + FormatListingAddress(g.query);
                // The 7 is the length of "\final\", which keeps room for the trailer. A full reply
                // goes out without it, and only the last datagram carries "\final\", which ends
                // the client's wait.
                if (reply.size() + item.size() + 7 > static_cast<size_t>(LISTING_DATAGRAM_MAX)) {
                    socket.SendTo(reply.data(), static_cast<int64_t>(reply.size()), from, fromPort);
                    reply.clear();
                }
                reply += item;
                ++listed;
            }
            // With no validated games the reply is "\final\" alone.
            reply += "\\final\\";
            socket.SendTo(reply.data(), static_cast<int64_t>(reply.size()), from, fromPort);
            std::printf("master: listed %d game(s) for %s:%u\n", listed, plat::FormatIpv4(from).c_str(), fromPort);
        }
        // Flushed on each pass so the log lines show up at once when stdout is a pipe or a file.
        std::fflush(stdout);
    }
    return 0;
}
