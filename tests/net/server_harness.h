// server_harness.h -- the game server's relay core and engine instances in one thread on one
// stepped fake clock: each client on its own loopback address <100 + test>.<n> in the process's
// range (support/test_addresses.h), the server on <100 + test>.1. A frame of 26 ms runs the server, then each client's rt_Tick and script; every
// wait of an engine steps the clock 1 ms and runs the server.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gameserver/gameserver.h"
#include "net/net_harness.h"

inline constexpr int32_t HARNESS_FRAME_MS = 26;
inline constexpr int32_t HARNESS_PORT = 12800;
// The harness's third address bytes start here (test n on 100 + n), above the suites' addresses.
inline constexpr int32_t HARNESS_RANGE_BYTE = 100;

struct HarnessClient {
    RtEngine* e = nullptr;
    plat::Ipv4 address = 0;
    std::string name;
    std::vector<std::string> lines;
    bool ticking = true;
    std::function<void()> script;          // run after each rt_Tick
    int32_t Count(const std::string& fragment) const;
};

class ServerHarness {
public:
    // integrated: no server yet; the first client hosts it (Host()). A server that cannot start
    // throws, failing the test with the reason.
    explicit ServerHarness(int32_t test, GameServerSetup setup = {}, bool integrated = false);
    ~ServerHarness();
    ServerHarness(const ServerHarness&) = delete;
    ServerHarness& operator=(const ServerHarness&) = delete;

    // A client engine made with rt_CreateEngine (not yet connected).
    HarnessClient& Add(const std::string& name, int32_t clientObjects = 16, int32_t serverObjects = 200);
    // Connects it: rt_Connect's result; on success the update link is made the default.
    int32_t Connect(HarnessClient& c, int32_t world = 140, bool udp = true);
    // A connected client in one call.
    HarnessClient& Join(const std::string& name, int32_t world = 140, int32_t clientObjects = 16,
                        int32_t serverObjects = 200);
    // The hosting client of an integrated server: starts it through the engine and connects.
    HarnessClient& Host(const std::string& name, int32_t world = 140);
    void Frame(int32_t count = 1);
    void Step(int32_t ms);
    int32_t ServerCount(const std::string& fragment) const;
    std::string Address() const { return plat::FormatIpv4(serverAddress); }
    plat::Ipv4 ClientAddress(int32_t n) const;

    FakeTime time;
    GameServer* server = nullptr;
    plat::Ipv4 serverAddress = 0;
    std::vector<std::string> serverLines;
    std::vector<std::unique_ptr<HarnessClient>> clients;
    TestFolder folder;
    int32_t test;
    bool integrated;
};

// Builds client messages with an engine instance's writers, as a client would send them.
class MessageWriter {
public:
    MessageWriter(int32_t clientObjects = 16, int32_t serverObjects = 200);
    ~MessageWriter();
    MessageWriter(const MessageWriter&) = delete;
    MessageWriter& operator=(const MessageWriter&) = delete;
    std::vector<uint8_t> MachineType(int32_t world, const char* name, uint32_t udpPort = 0);
    std::vector<uint8_t> Create(uint32_t id, uint8_t objectClass, uint8_t type, const uint8_t* payload = nullptr,
                                int32_t size = 0);
    std::vector<uint8_t> Name(uint32_t id, const char* name);
    std::vector<uint8_t> Data(uint32_t id, uint16_t timestamp, const uint8_t* payload, int32_t size, uint16_t time);
    std::vector<uint8_t> Header(uint8_t type);   // PING, NET TIME, CLOSE CHANNEL
    std::vector<uint8_t> last;
    RtEngine* e = nullptr;
    FakeTime time;
};

// The clocks of an instance or a server read from the fake time.
RtTimeSource FakeSource(FakeTime* time);
// Whole messages of a byte stream, cut by their size bytes.
std::vector<std::vector<uint8_t>> CutMessages(const std::vector<uint8_t>& stream);
// What the server sent an attached client so far, read in rooms of the given size.
std::vector<uint8_t> ReadAll(GameServer* server, int32_t handle, int32_t room = 4096);
