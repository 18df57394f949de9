// netpeer_main.cpp -- ulmar2-netpeer: one scripted player against a game server, printing what it
// sees: its own join, the other players' points each second, their departures, what their event
// messages say (world-object changes, kills, chat lines, taunts, level changes, dropped weapons
// taken), the level it follows, and at its end the numbered event messages it received from each
// sender.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "net/net.h"
#include "netpeer/peer.h"
#include "platform/kernel/kernel.h"

namespace {

const char USAGE[] =
    "usage: ulmar2-netpeer --server ADDR:P --name N --script FILE [--world W] [--levels L] [--number K]\n"
    "One scripted player: connects to the game server at ADDR (TCP port P + 1), makes a player's\n"
    "five objects, moves as FILE says and prints what it sees of the others.\n"
    "W is the game world it asks for (default 140; a configured server takes only its own).\n"
    "L is the length of the game's level rotation (default 2): an announced end of a level leads\n"
    "to the rotation's next level when the switch comes.\n"
    "K (1..255) is the player number its numbered event messages carry; the others count what\n"
    "they receive by it, so each player of a game needs its own (default: one made from N, which\n"
    "two names may share).\n"
    "FILE lines: \"<seconds> move <vx> <vz>\", \"<seconds> stop\", \"<seconds> leave\",\n"
    "\"<seconds> die [killer NAME] cause N\", \"<seconds> chat TEXT\", \"<seconds> taunt N\",\n"
    "\"<seconds> wait NAME\" ('#' comments).\n"
    "A wait holds the script until a file NAME exists in the working folder; the later lines' times\n"
    "then count on from that moment.\n"
    "A death names its killer by player name (kind 1, a weapon's cause) or none (kind 4, its own).\n"
    "Ends with 0 after leaving, 1 when the server refuses or drops it, 2 for a bad option or script.\n";

// The main loop sleeps this long after each tick, so a peer steps at most about 38 times a second
// (1000 / 26), fewer when ticks take time.
constexpr uint32_t FRAME_MS = 26;

int Usage(const std::string& why)
{
    std::fprintf(stderr, "ulmar2-netpeer: %s\n%s", why.c_str(), USAGE);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string server;
    std::string name;
    std::string scriptPath;
    long world = 140;
    long levels = 2;
    long number = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // Every option except --help and -h needs a value after it.
        if (i + 1 >= argc) {
            return Usage(option + " needs a value");
        }
        const std::string value = argv[++i];
        if (option == "--server") {
            server = value;
        } else if (option == "--name") {
            name = value;
        } else if (option == "--script") {
            scriptPath = value;
        } else if (option == "--world") {
            char* end = nullptr;
            world = std::strtol(value.c_str(), &end, 10);
            // The end check refuses trailing text such as "140x", and an empty value is refused
            // before the parsed number is trusted.
            if (value.empty() || *end != '\0' || world < 0 || world > 65535) {
                return Usage("--world needs a number 0..65535");
            }
        } else if (option == "--number") {
            char* end = nullptr;
            number = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || number < 1 || number > 255) {
                return Usage("--number needs a number 1..255");
            }
        } else if (option == "--levels") {
            char* end = nullptr;
            levels = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || levels < 1 || levels > 256) {
                return Usage("--levels needs a number 1..256");
            }
        } else {
            return Usage("unknown option " + option);
        }
    }
    // The address and port are split at the last colon. The port tops out at 65534 because the TCP
    // connection goes to P + 1.
    const size_t colon = server.rfind(':');
    plat::Ipv4 address = 0;
    char* end = nullptr;
    // With no colon the port is -1 and end stays null; the colon test in the condition below comes
    // first, so end is not read in that case.
    const long port = colon == std::string::npos ? -1 : std::strtol(server.c_str() + colon + 1, &end, 10);
    if (colon == std::string::npos || !plat::ParseIpv4(server.substr(0, colon).c_str(), &address) || *end != '\0' ||
        port < 0 || port > 65534) {
        return Usage("--server needs ADDR:PORT");
    }
    // The name limit of 16 matches the limit ParsePeerScript puts on a killer's name, so any
    // player name here can be named as a killer.
    if (name.empty() || name.size() > 16 || scriptPath.empty()) {
        return Usage("--name (1 to 16 characters) and --script are needed");
    }
    std::ifstream in(scriptPath);
    if (!in) {
        return Usage("cannot read " + scriptPath);
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<PeerScriptLine> script;
    std::string error;
    if (!ParsePeerScript(text, &script, &error)) {
        return Usage(scriptPath + ": " + error);
    }
    // A rolling hash of the name, modulo 250 and then plus 1, gives 1..250, never 251..255.
    // Example "ab": (0*31 + 97) % 250 = 97, then (97*31 + 98) % 250 = 105, giving 106.
    if (number == 0) {
        for (char c : name) {
            number = (number * 31 + static_cast<unsigned char>(c)) % 250;
        }
        number += 1;
    }

    // Includes the process id, so peers running side by side on one machine get distinct names.
    // setup keeps mirror's c_str pointer, and mirror lives until main returns.
    const std::string mirror = "ulmar2-netpeer-" + std::to_string(::getpid());
    RtInstanceSetup setup;
    setup.mirrorName = mirror.c_str();
    RtEngine* e = rt_NewInstance(setup);
    const char* who = name.c_str();
    // The two counts size the engine's object table: local objects take ids
    // 1..PEER_CLIENT_OBJECTS, and remote ones follow, which is where ScriptedPeer searches.
    if (e == nullptr || rt_CreateEngine(e, PEER_CLIENT_OBJECTS, PEER_SERVER_OBJECTS) != 1) {
        std::printf("netpeer %s: no engine\n", who);
        return 1;
    }
    rt_SetClientName(e, name.c_str());
    const std::string host = server.substr(0, colon);
    // refused tells a refusal by the server apart from other connect failures, which are reported
    // with the engine's last error.
    if (rt_Connect(e, host.c_str(), static_cast<int32_t>(port), static_cast<int32_t>(world)) != 1) {
        if (!e->client.refused) {
            std::printf("netpeer %s: refused by %s (%s)\n", who, server.c_str(), rt_ErrorString(rt_GetLastError(e)));
        } else if (e->client.refusal == RT_REFUSED_FULL) {
            std::printf("netpeer %s: refused by %s (the game is full)\n", who, server.c_str());
        } else if (e->client.refusal == RT_REFUSED_WORLD) {
            std::printf("netpeer %s: refused by %s (%s: world %ld)\n", who, server.c_str(),
                        rt_RefusalText(e->client.refusal), world);
        } else {
            std::printf("netpeer %s: refused by %s (%s)\n", who, server.c_str(), rt_RefusalText(e->client.refusal));
        }
        rt_DeleteInstance(e);
        return 1;
    }
    // The name and the level count are set before Start: Start writes the name into the name
    // object, and event messages that announce a level end use the count as a modulus.
    ScriptedPeer peer(e, static_cast<int32_t>(number), script);
    peer.SetName(name);
    peer.SetLevelCount(static_cast<int32_t>(levels));
    // Start creates and names the five objects, chooses datagram or stream updates, shifts the
    // script's times to count from now, and sends the first full delta.
    if (peer.Start(rt_ClockMs(e)) != 1) {
        std::printf("netpeer %s: could not make its objects (%s)\n", who, rt_ErrorString(rt_GetLastError(e)));
        rt_DeleteInstance(e);
        return 1;
    }
    // All five objects share the suffix peer.Ticks(), which is how other peers group a player's
    // objects and how this one groups theirs.
    std::printf("netpeer %s: joined %s as player %d, objects \"0-%u\" .. \"4-%u\", updates by %s\n", who,
                server.c_str(), peer.Number(), peer.Ticks(), peer.Ticks(), peer.datagrams ? "datagram" : "stream");
    std::fflush(stdout);
    uint32_t lastReport = rt_ClockMs(e);
    std::set<uint32_t> seen;
    int status = 0;
    while (!peer.Left()) {
        // A failed tick ends the run only when the engine has also left the connected state; a
        // failed tick while still connected is let pass.
        if (rt_Tick(e) != 1 && e->state != RT_STATE_CONNECTED) {
            std::printf("netpeer %s: dropped by the server\n", who);
            status = 1;
            break;
        }
        const uint32_t now = rt_ClockMs(e);
        // Step moves the point, runs the script lines that are due, sends the delta and any
        // events, and takes up new remote objects; a leave line in it ends the loop.
        peer.Step(now);
        for (const std::string& line : peer.TakeHeard()) {
            std::printf("netpeer %s: heard %s\n", who, line.c_str());
            std::fflush(stdout);
        }
        // The unsigned difference stays correct when the millisecond clock wraps.
        if (now - lastReport >= 1000) {
            lastReport = now;
            std::set<uint32_t> present;
            // Points are keyed by name suffix, so there is one entry per player; a point is
            // printed only once a delta has given it a position.
            for (const auto& [suffix, point] : peer.Points()) {
                present.insert(suffix);
                if (point.known) {
                    std::printf("netpeer %s: sees player %u at (%.1f, %.1f)\n", who, suffix, point.x, point.z);
                }
            }
            // A player counts as gone when its suffix was present at the last report and is absent
            // now, so one that comes and goes within a second is never reported.
            for (uint32_t gone : seen) {
                if (present.count(gone) == 0) {
                    std::printf("netpeer %s: player %u left\n", who, gone);
                }
            }
            seen = present;
            std::fflush(stdout);
        }
        plat::Sleep(FRAME_MS);
    }
    // Taken after leaving, so the age of each arrival below is measured up to the moment of
    // departure.
    const uint32_t leftAt = rt_ClockMs(e);
    for (const auto& [sender, messages] : peer.Events()) {
        int32_t twice = 0;
        for (const auto& [seq, count] : messages) {
            // Counts distinct sequence numbers received more than once, not the number of extra
            // copies.
            twice += count > 1 ? 1 : 0;
        }
        // Numbered messages missing between the first one received and the last one received a
        // gap's life before leaving: a gap opened later may still have been in repair when this
        // player left, which a leaving player does not wait for.
        const uint32_t first = messages.empty() ? 0 : messages.begin()->first;
        const uint32_t last = messages.empty() ? 0 : messages.rbegin()->first;
        uint32_t settled = first;
        bool any = false;
        // ReadEventMessage records arrivals together with counts, so every sender in Events has an
        // entry here and at() finds it. settled becomes the highest sequence number that arrived
        // at least RT_GAP_GIVE_UP_MS before leaving.
        for (const auto& [seq, at] : peer.EventArrivals().at(sender)) {
            if (leftAt - at >= RT_GAP_GIVE_UP_MS) {
                settled = std::max(settled, seq);
                any = true;
            }
        }
        uint32_t missing = 0;
        // Gaps are counted only from first to settled; when no arrival is that old, any stays
        // false and missing stays 0. Example: numbers 0, 1, 3 and 4 received, with 3 old enough
        // and 4 too recent: settled is 3 and missing is 1, for number 2.
        for (uint32_t seq = first; any && seq <= settled; ++seq) {
            missing += messages.count(seq) == 0 ? 1 : 0;
        }
        std::printf("netpeer %s: %zu event messages from player %d, %d more than once, numbers %u to %u, %u missing\n",
                    who, messages.size(), sender, twice, first, last, missing);
    }
    // A number that more than one player's messages carried mixes their counts above: say so, so
    // that nobody takes them for one player's.
    for (const auto& [sender, players] : peer.NumberSenders()) {
        // NumberSenders holds, for each player number, the set of name suffixes whose messages
        // carried it; more than one suffix means distinct players shared the number.
        if (players.size() > 1) {
            std::printf("netpeer %s: player number %d was carried by %zu players' messages: its counts are theirs together\n",
                        who, sender, players.size());
        }
    }
    // What the repair of the datagram link did: a gap given up lost whatever its message said.
    if (peer.datagrams) {
        // The repair figures are copied from the engine's receive history when the script's leave
        // line runs.
        const ScriptedPeer::Repair& r = peer.repair;
        std::printf("netpeer %s: datagrams received: %d gaps filled late, %d given up, %d copies and %d stale dropped, "
                    "%d repair requests\n",
                    who, r.late, r.given, r.copies, r.stale, r.asked);
    }
    std::printf("netpeer %s: left after sending %d event messages\n", who, peer.EventsSent());
    // status is still 0 here when the loop ended by leaving, and 1 when the server dropped the
    // peer.
    rt_DeleteInstance(e);
    return status;
}
