// server_bench.cpp -- the game server's relay cost: one DATA UPDATE from a client relayed to 31
// others by datagram (receive, check, sequence window, id translation, 31 sends), against a plain
// UDP echo of the same datagram (recvfrom, then sendto of the same bytes to the same 31 sockets)
// in the same run, in turns. Target: at most 2 times the echo. Then the relay latency, from the
// send to the last peer's receive, at 2, 8 and 32 clients: p50 and p99.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_clients.h"
#include "bench_report.h"
#include "gameserver/gameserver.h"
#include "platform/kernel/kernel.h"

namespace {

// MAX_CLIENTS sets the size of the throughput rig: client 0 sends, and the other 31 each expect
// one copy of every update.
constexpr int32_t MAX_CLIENTS = 32;
constexpr int32_t ROUNDS = 15;
constexpr int32_t UPDATES_PER_ROUND = 400;
constexpr int32_t LATENCY_SAMPLES = 2000;
constexpr double TARGET_RATIO = 2.0;
// Client i binds SERVER_ADDRESS + 1 + i, so with 32 clients the addresses run up to SERVER_ADDRESS
// + 32, all in the same loopback block.
constexpr plat::Ipv4 SERVER_ADDRESS = 0x7F27FA01u;   // 127.39.250.1; clients follow it


// Runs the server loop `runs` times with a 1 ms sleep after each, giving TCP connects and messages
// time to arrive; the result is always true.
bool Pump(GameServer* server, int32_t runs)
{
    for (int32_t i = 0; i < runs; ++i) {
        GameServerRun(server);
        plat::Sleep(1);
    }
    return true;
}

// A server with n greeted clients, all on datagrams, the first owning one DATA object.
struct Rig {
    // Stays null when GameServerCreate fails; main checks it and returns 1 before using the rig.
    GameServer* server = nullptr;
    std::vector<std::unique_ptr<Client>> clients;
    // The order matters: connect every client, pump, greet each over TCP and open its channel,
    // pump, let client 0 create the object, pump, then drain every socket so that timing starts
    // with empty queues.
    explicit Rig(int32_t n)
    {
        GameServerSetup setup;
        setup.address = SERVER_ADDRESS;
        setup.port = 12800;
        std::string error;
        server = GameServerCreate(setup, &error);
        if (server == nullptr) {
            std::printf("server_bench: %s\n", error.c_str());
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            auto c = std::make_unique<Client>();
            // Echo::Run uses the same SERVER_ADDRESS + 1 + i formula to reach peer i, so the two
            // must stay in step.
            const plat::Ipv4 address = SERVER_ADDRESS + 1 + static_cast<uint32_t>(i);
            c->tcp.Bind(address, 0);
            c->udp.Bind(address, 0);
            // 1 MiB socket buffers leave room for the datagrams that pile up between one Collect
            // and the next.
            c->udp.SetBuffers(1 << 20, 1 << 20);
            plat::Ipv4 bound = 0;
            c->udp.LocalName(&bound, &c->udpPort);
            c->tcp.Connect(SERVER_ADDRESS, GameServerTcpPort(server));
            clients.push_back(std::move(c));
        }
        Pump(server, 5);
        for (auto& c : clients) {
            RtMachineTypeMsg m{};
            m.machineType = 2;
            m.version[0] = 3;
            // custom carries this client's bound UDP port, read back by LocalName above.
            m.custom = c->udpPort;
            m.clientObjects = 16;
            m.serverObjects = 200;
            m.worldId = 140;
            std::snprintf(m.name, sizeof m.name, "bench%zu", clients.size());
            msg_SendMachineType(c->w.e, &c->w.e->client.control, m);
            // The message writer leaves the encoded bytes in c->w.last, and they are sent over the
            // client's TCP socket by hand.
            c->tcp.Send(c->w.last.data(), static_cast<int64_t>(c->w.last.size()));
            const RtOpenChannelMsg open{1};
            msg_SendOpenChannel(c->w.e, &c->w.e->client.control, open);
            c->tcp.Send(c->w.last.data(), static_cast<int64_t>(c->w.last.size()));
        }
        Pump(server, 5);
        RtObjCreateMsg create{};
        create.objectId = 1;
        create.image.bytes[RT_OBJ_CLASS] = RT_CLASS_DATA;
        create.image.bytes[RT_OBJ_FLAGS] = 1;
        create.image.bytes[RT_OBJ_TRANSPORT] = 2;
        Client& owner = *clients[0];
        msg_SendObjCreate(owner.w.e, &owner.w.e->client.control, create);
        owner.tcp.Send(owner.w.last.data(), static_cast<int64_t>(owner.w.last.size()));
        Pump(server, 10);
        for (auto& c : clients) {
            // Drain throws away the greeting replies and anything else queued, so that Collect
            // later counts only relayed updates.
            Drain(c->tcp);
            Drain(c->udp);
        }
    }
    ~Rig() { GameServerDestroy(server); }

    // The next DATA UPDATE of the first client, as a datagram.
    const std::vector<uint8_t>& Update()
    {
        Client& owner = *clients[0];
        RtDataUpdateMsg m{};
        m.objectId = 1;
        m.size = 24;
        std::memset(m.payload, 0x5A, m.size);
        // Each call writes a fresh message into owner.w.last, so the returned reference is
        // overwritten by the next call; main copies it into sample for that reason.
        msg_SendDataUpdate(owner.w.e, &owner.w.e->client.update, m);
        return owner.w.last;
    }
    void SendUpdate()
    {
        const std::vector<uint8_t>& u = Update();
        clients[0]->udp.SendTo(u.data(), static_cast<int64_t>(u.size()), SERVER_ADDRESS, GameServerUdpPort(server));
    }
    // Every other client's one datagram.
    int32_t Collect()
    {
        // Reads every waiting datagram on clients 1 to n-1 and skips the sender. After a full
        // relay to 32 clients the count is 31.
        uint8_t buffer[2048];
        int32_t got = 0;
        for (size_t i = 1; i < clients.size(); ++i) {
            while (clients[i]->udp.Receive(buffer, sizeof buffer) > 0) {
                ++got;
            }
        }
        return got;
    }
};

// The baseline: a bare datagram socket on the server address with an ephemeral port, read back
// into port.
struct Echo {
    plat::Socket socket{plat::SocketKind::Datagram};
    uint16_t port = 0;
    Echo()
    {
        socket.Bind(SERVER_ADDRESS, 0);
        plat::Ipv4 bound = 0;
        socket.LocalName(&bound, &port);
    }
    void Run(Rig& rig)
    {
        uint8_t buffer[2048];
        plat::Ipv4 from = 0;
        uint16_t fromPort = 0;
        // Reads one datagram per call. When nothing has arrived (got <= 0) no sends happen, so
        // echoed counts only what actually came through.
        const int64_t got = socket.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
        if (got <= 0) {
            return;
        }
        for (size_t i = 1; i < rig.clients.size(); ++i) {
            socket.SendTo(buffer, got, SERVER_ADDRESS + 1 + static_cast<uint32_t>(i), rig.clients[i]->udpPort);
        }
    }
};

// Sorts a copy and takes the index floor(p × (size − 1)). For 2000 samples, p 0.99 gives 1979.01,
// so index 1979, and p 0.5 gives 999.5, so index 999.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

} // namespace

int main()
{
    bool pass = true;
    {
        Rig rig(MAX_CLIENTS);
        if (rig.server == nullptr) {
            return 1;
        }
        Echo echo;
        // The echo sends one update's bytes again and again: the relay's own sequence stays whole.
        const std::vector<uint8_t> sample = rig.Update();
        // A warm-up update is sent, run and collected before timing, so first-use costs stay out
        // of the rounds.
        rig.SendUpdate();
        GameServerRun(rig.server);
        rig.Collect();
        int32_t relayed = 0;
        int32_t echoed = 0;
        // The two loops run in turns for ROUNDS rounds. best.first is the relay's time per round
        // and best.second the echo's; relayed and echoed add up over every round.
        const BestPair best = BestSecondsInTurns(
            ROUNDS,
            [&] {
                for (int32_t k = 0; k < UPDATES_PER_ROUND; ++k) {
                    rig.SendUpdate();
                    GameServerRun(rig.server);
                    relayed += rig.Collect();
                }
            },
            [&] {
                for (int32_t k = 0; k < UPDATES_PER_ROUND; ++k) {
                    rig.clients[0]->udp.SendTo(sample.data(), static_cast<int64_t>(sample.size()), SERVER_ADDRESS,
                                               echo.port);
                    echo.Run(rig);
                    echoed += rig.Collect();
                }
            });
        // Seconds per round become microseconds per update. For example, 0.02 s over 400 updates
        // gives 50 µs.
        const double relayUs = best.first * 1e6 / UPDATES_PER_ROUND;
        const double echoUs = best.second * 1e6 / UPDATES_PER_ROUND;
        const double ratio = relayUs / echoUs;
        std::printf("relay of one update to %d peers: %.1f us; UDP echo of the same: %.1f us; ratio %.2f (target <= %.1f)"
                    "; datagrams received: %d relayed, %d echoed\n",
                    MAX_CLIENTS - 1, relayUs, echoUs, ratio, TARGET_RATIO, relayed, echoed);
        // Requiring relayed > 0 keeps a server that relays nothing from passing on speed alone.
        pass = pass && ratio <= TARGET_RATIO && relayed > 0;
    }
    // Each client count gets a fresh server and clients. With n = 2 there is one peer, so a sample
    // covers one send, one server run and one receive.
    for (int32_t n : {2, 8, 32}) {
        Rig rig(n);
        if (rig.server == nullptr) {
            return 1;
        }
        std::vector<double> samples;
        for (int32_t k = 0; k < LATENCY_SAMPLES; ++k) {
            const auto start = std::chrono::steady_clock::now();
            rig.SendUpdate();
            GameServerRun(rig.server);
            rig.Collect();
            samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        std::printf("relay latency at %d clients: p50 %.1f us, p99 %.1f us\n", n, Percentile(samples, 0.5),
                    Percentile(samples, 0.99));
    }
    // The verdict comes from ReportVerdict; a failed server setup has already returned 1.
    return ReportVerdict("server_bench", pass);
}
