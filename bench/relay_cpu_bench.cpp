// relay_cpu_bench.cpp -- the processor time ulmar2-server spends per relayed datagram, as a
// program on loopback, against a plain UDP echo program carrying the same traffic: one client's
// DATA UPDATE datagrams, each sent on to the other clients. The traffic generator (this program)
// connects eight clients to the server, then sends the same paced stream of datagrams to the
// server and to the echo (this program again, started with --echo), in turns, round by round.
// The figure is processor time the kernel charged to each program over its stretch of traffic,
// so the machine's other work does not count. Target: the server at most twice the echo. The
// idle server's processor time over two seconds is printed as well.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_clients.h"
#include "bench_report.h"
#include "net/net.h"
#include "platform/kernel/kernel.h"
#include "platform/sockets/sockets.h"

extern char** environ;

namespace {

constexpr int32_t CLIENTS = 8;
constexpr int32_t ROUNDS = 7;
constexpr int32_t DATAGRAMS_PER_ROUND = 1500;
constexpr int32_t BURST = 1;                      // datagrams sent between short pauses
constexpr double TARGET_RATIO = 2.0;
constexpr plat::Ipv4 LOOPBACK = 0x7F000001u;

// Nanoseconds of processor time charged to every thread of a process.
int64_t ProcessCpuNs(pid_t pid)
{
    std::error_code error;
    int64_t total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        int64_t ns = 0;
        if (in >> ns) total += ns;
    }
    return total;
}

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The echo: every datagram that arrives is sent to each of the given ports on loopback.
int RunEcho(int argc, char** argv)
{
    plat::Socket socket(plat::SocketKind::Datagram);
    socket.SetBuffers(1 << 20, 1 << 20);
    if (!socket.Bind(LOOPBACK, static_cast<uint16_t>(std::atoi(argv[2])))) return 1;
    std::vector<uint16_t> ports;
    for (int i = 3; i < argc; ++i) ports.push_back(static_cast<uint16_t>(std::atoi(argv[i])));
    uint8_t buffer[2048];
    for (;;) {
        socket.WaitReadable(1000);
        plat::Ipv4 from = 0;
        uint16_t fromPort = 0;
        for (;;) {
            const int64_t got = socket.ReceiveFrom(buffer, sizeof buffer, &from, &fromPort);
            if (got <= 0) break;
            for (uint16_t port : ports) socket.SendTo(buffer, got, LOOPBACK, port);
        }
    }
}


struct Traffic {
    std::vector<std::unique_ptr<Client>> clients;

    bool Join(uint16_t serverPort)
    {
        for (int32_t i = 0; i < CLIENTS; ++i) {
            auto c = std::make_unique<Client>();
            c->udp.Bind(LOOPBACK, 0);
            c->udp.SetBuffers(1 << 20, 1 << 20);
            plat::Ipv4 bound = 0;
            c->udp.LocalName(&bound, &c->udpPort);
            int32_t connected = c->tcp.Connect(LOOPBACK, static_cast<uint16_t>(serverPort + 1));
            for (int32_t t = 0; connected == 0 && t < 2000; ++t) {
                plat::Sleep(1);
                connected = c->tcp.ConnectDone();
            }
            if (connected != 1) return false;
            RtMachineTypeMsg m{};
            m.machineType = 2;
            m.version[0] = 3;
            m.custom = c->udpPort;
            m.clientObjects = 16;
            m.serverObjects = 200;
            m.worldId = 140;
            std::snprintf(m.name, sizeof m.name, "gen%d", i);
            msg_SendMachineType(c->w.e, &c->w.e->client.control, m);
            c->tcp.Send(c->w.last.data(), static_cast<int64_t>(c->w.last.size()));
            const RtOpenChannelMsg open{1};
            msg_SendOpenChannel(c->w.e, &c->w.e->client.control, open);
            c->tcp.Send(c->w.last.data(), static_cast<int64_t>(c->w.last.size()));
            clients.push_back(std::move(c));
        }
        plat::Sleep(300);
        RtObjCreateMsg create{};
        create.objectId = 1;
        create.image.bytes[RT_OBJ_CLASS] = RT_CLASS_DATA;
        create.image.bytes[RT_OBJ_FLAGS] = 1;
        create.image.bytes[RT_OBJ_TRANSPORT] = 2;
        Client& owner = *clients[0];
        msg_SendObjCreate(owner.w.e, &owner.w.e->client.control, create);
        owner.tcp.Send(owner.w.last.data(), static_cast<int64_t>(owner.w.last.size()));
        // Updates until every other client has been shown the object and receives them (a busy
        // machine greets slowly).
        std::vector<bool> shown(clients.size(), false);
        for (int32_t tries = 0; tries < 500; ++tries) {
            const std::vector<uint8_t>& u = Update();
            owner.udp.SendTo(u.data(), static_cast<int64_t>(u.size()), LOOPBACK, serverPort);
            plat::Sleep(10);
            uint8_t buffer[2048];
            bool all = true;
            for (size_t i = 1; i < clients.size(); ++i) {
                Drain(clients[i]->tcp);
                while (clients[i]->udp.Receive(buffer, sizeof buffer) > 0) shown[i] = true;
                all = all && shown[i];
            }
            if (all) return true;
        }
        return false;
    }

    const std::vector<uint8_t>& Update()
    {
        Client& owner = *clients[0];
        RtDataUpdateMsg m{};
        m.objectId = 1;
        m.size = 24;
        std::memset(m.payload, 0x5A, m.size);
        msg_SendDataUpdate(owner.w.e, &owner.w.e->client.update, m);
        return owner.w.last;
    }

    // A ping from every client on its stream: the server keeps clients it hears from.
    void KeepAlive()
    {
        for (auto& c : clients) {
            msg_SendPing(c->w.e, &c->w.e->client.control);
            c->tcp.Send(c->w.last.data(), static_cast<int64_t>(c->w.last.size()));
        }
        plat::Sleep(50);
        for (auto& c : clients) Drain(c->tcp);
    }

    // The messages the other clients received (a datagram may pack several).
    int32_t Collect()
    {
        uint8_t buffer[2048];
        int32_t got = 0;
        for (size_t i = 1; i < clients.size(); ++i) {
            for (int64_t n; (n = clients[i]->udp.Receive(buffer, sizeof buffer)) > 0;) {
                for (int64_t at = 0; at < n && buffer[at] >= RT_MSG_HEADER_SIZE; at += buffer[at]) ++got;
            }
        }
        for (auto& c : clients) Drain(c->tcp);
        return got;
    }

    // Sends the round's datagrams to a port, fresh updates or one sample again and again; the
    // processor time the program at pid spent meanwhile, and the datagrams the others received.
    int64_t Round(pid_t pid, uint16_t port, const std::vector<uint8_t>* sample, int32_t* received)
    {
        const int64_t before = ProcessCpuNs(pid);
        for (int32_t k = 0; k < DATAGRAMS_PER_ROUND; ++k) {
            const std::vector<uint8_t>& bytes = sample != nullptr ? *sample : Update();
            clients[0]->udp.SendTo(bytes.data(), static_cast<int64_t>(bytes.size()), LOOPBACK, port);
            if (k % BURST == BURST - 1) {
                plat::Sleep(1);
                *received += Collect();
            }
        }
        plat::Sleep(50);
        *received += Collect();
        return ProcessCpuNs(pid) - before;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--echo") == 0) return RunEcho(argc, argv);
    const uint16_t serverPort = static_cast<uint16_t>(20000 + getpid() % 20000);
    const uint16_t echoPort = static_cast<uint16_t>(serverPort + 2);
    // ULMAR2_SERVER_PROGRAM names another build of the server to measure.
    const char* program = std::getenv("ULMAR2_SERVER_PROGRAM");
    const pid_t server = Spawn({program != nullptr ? program : SERVER_PROGRAM, "--bind", "127.0.0.1", "--port", std::to_string(serverPort), "--log",
                                std::getenv("E1LOG") ? std::getenv("E1LOG") : "/dev/null"});
    plat::Sleep(500);
    Traffic traffic;
    if (server <= 0 || !traffic.Join(serverPort)) {
        std::printf("relay_cpu_bench: the server did not take the clients\n");
        Stop(server);
        return 1;
    }
    std::vector<std::string> echoArgs = {"/proc/self/exe", "--echo", std::to_string(echoPort)};
    echoArgs[0] = std::filesystem::read_symlink("/proc/self/exe").string();
    for (size_t i = 1; i < traffic.clients.size(); ++i) echoArgs.push_back(std::to_string(traffic.clients[i]->udpPort));
    const pid_t echo = Spawn(echoArgs);
    plat::Sleep(300);

    // Idle: nothing is sent for two seconds.
    const int64_t idleBefore = ProcessCpuNs(server);
    plat::Sleep(2000);
    const double idleMs = static_cast<double>(ProcessCpuNs(server) - idleBefore) / 1e6;

    const std::vector<uint8_t> sample = traffic.Update();
    std::vector<double> ratios;
    std::vector<double> relayUs;
    std::vector<double> echoUs;
    int32_t relayed = 0;
    int32_t echoed = 0;
    for (int32_t r = 0; r < ROUNDS; ++r) {
        traffic.KeepAlive();
        const int64_t relayNs = traffic.Round(server, serverPort, nullptr, &relayed);
        const int64_t echoNs = traffic.Round(echo, echoPort, &sample, &echoed);
        relayUs.push_back(static_cast<double>(relayNs) / 1e3 / DATAGRAMS_PER_ROUND);
        echoUs.push_back(static_cast<double>(echoNs) / 1e3 / DATAGRAMS_PER_ROUND);
        ratios.push_back(static_cast<double>(relayNs) / static_cast<double>(std::max<int64_t>(echoNs, 1)));
    }
    Stop(echo);
    Stop(server);
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double ratio = median(ratios);
    std::printf("server idle: %.1f ms of processor time over 2 s (%.2f%% of a core)\n", idleMs, idleMs / 20.0);
    std::printf("processor time per datagram from one client to %d others: server %.1f us, UDP echo %.1f us; "
                "ratio %.2f (median of %d rounds; target <= %.1f); messages received: %d relayed, %d echoed\n",
                CLIENTS - 1, median(relayUs), median(echoUs), ratio, ROUNDS, TARGET_RATIO, relayed, echoed);
    return ReportVerdict("relay_cpu_bench", ratio <= TARGET_RATIO && relayed > 0 && idleMs / 20.0 < 0.5);
}
