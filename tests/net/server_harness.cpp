// server_harness.cpp -- the game server and its clients on one stepped clock.
#include "net/server_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "net/fake_server.h"
#include "support/test_addresses.h"

namespace {

// Reads the FakeTime passed as context. ms and local are separate counters: Step moves them
// together, while MessageWriter::Data sets local alone.
uint32_t ClockMs(void* context)
{
    return static_cast<FakeTime*>(context)->ms;
}

uint32_t LocalMs(void* context)
{
    return static_cast<FakeTime*>(context)->local;
}

// Returns whatever wall value the FakeTime holds; nothing here advances it.
void Wall(void* context, RtWallClock* out)
{
    *out = static_cast<FakeTime*>(context)->wall;
}

} // namespace

// The source keeps the pointer, so the FakeTime must outlive every engine or server given it; the
// harness and MessageWriter hold theirs as members.
RtTimeSource FakeSource(FakeTime* time)
{
    RtTimeSource t;
    t.clockMs = ClockMs;
    t.localMs = LocalMs;
    t.wallClock = Wall;
    t.context = time;
    return t;
}

namespace {

void ServerLine(void* context, const char* line)
{
    static_cast<ServerHarness*>(context)->serverLines.emplace_back(line);
}

// The line kind is dropped; Count searches only the text.
void ClientLine(void* context, RtLineKind, const char* text)
{
    static_cast<HarnessClient*>(context)->lines.emplace_back(text);
}

// Engines call this while they wait, with the harness as context. Each call steps the clock 1 ms
// and runs the server, so a blocking engine call can make progress in this one thread.
void Idle(void* context)
{
    ServerHarness* h = static_cast<ServerHarness*>(context);
    h->Step(1);
    // Null for an integrated harness until Host takes the server.
    if (h->server != nullptr) {
        GameServerRun(h->server);
    }
}

// Keeps the transmitted bytes in the writer's last and reports success; each MessageWriter method
// returns that copy.
int32_t Capture(void* context, RtLink*, const uint8_t* bytes, int32_t size)
{
    static_cast<MessageWriter*>(context)->last.assign(bytes, bytes + size);
    return 1;
}

} // namespace

// Counts lines, not occurrences. Example: the lines "a joined" and "b joined joined" with "joined"
// give 2.
int32_t HarnessClient::Count(const std::string& fragment) const
{
    int32_t n = 0;
    for (const std::string& line : lines) {
        n += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

ServerHarness::ServerHarness(int32_t testNumber, GameServerSetup setup, bool integratedServer)
    : folder("srv" + std::to_string(testNumber)), test(testNumber), integrated(integratedServer)
{
    // Example: test 3 serves on TestLoopback(103, 1).
    serverAddress = TestLoopback(HARNESS_RANGE_BYTE + testNumber, 1);
    // No server is created here; the hosting client starts it in Host, bound to the address set in
    // the environment.
    if (integrated) {
        ::setenv("ULMAR2_BIND_ADDRESS", plat::FormatIpv4(serverAddress).c_str(), 1);
        GameServerIntegratedSetup(ServerLine, this, FakeSource(&time));
        return;
    }
    // The caller's setup keeps its other fields; address, port, clock and logging are the
    // harness's.
    setup.address = serverAddress;
    setup.port = HARNESS_PORT;
    setup.time = FakeSource(&time);
    setup.log = ServerLine;
    setup.logContext = this;
    std::string error;
    server = GameServerCreate(setup, &error);
    if (server == nullptr) {
        // A test must not go on with no server (it would crash its whole shard): it fails with
        // the reason ("cannot bind <address>:<port>: <error>"), and the shard goes on with the
        // next test. GoogleTest fails the test that throws and carries on.
        throw std::runtime_error("the game server of test " + std::to_string(testNumber) +
                                 " cannot start: " + error);
    }
}

ServerHarness::~ServerHarness()
{
    // The engines go first, before the server they talk to.
    for (auto& c : clients) {
        rt_DeleteInstance(c->e);
    }
    if (integrated) {
        rt_IntServerDllExit();
        // Clears the integrated log and clock hooks, which point into this harness.
        GameServerIntegratedSetup(nullptr, nullptr, RtTimeSource{});
        ::unsetenv("ULMAR2_BIND_ADDRESS");
    } else {
        // Construction throws unless the server was made, so this is the server created there.
        GameServerDestroy(server);
    }
}

// Example: with the server on x.y.103.1, client 0 is on .2 and client 1 on .3.
plat::Ipv4 ServerHarness::ClientAddress(int32_t n) const
{
    return serverAddress + 1 + static_cast<uint32_t>(n);
}

HarnessClient& ServerHarness::Add(const std::string& name, int32_t clientObjects, int32_t serverObjects)
{
    auto c = std::make_unique<HarnessClient>();
    c->name = name;
    // The address follows the number of clients already added, so no two clients share one.
    c->address = ClientAddress(static_cast<int32_t>(clients.size()));
    RtInstanceSetup setup;
    setup.clientObjects = clientObjects;
    setup.serverObjects = serverObjects;
    setup.time = FakeSource(&time);
    setup.log = ClientLine;
    setup.logContext = c.get();
    setup.idle = Idle;
    setup.idleContext = this;
    setup.bindAddress = c->address;
    // The update link's port search runs over ports that were free on the client's address.
    setup.udpPortBase = HoldFreeUdpPorts(c->address, RT_UDP_PORTS).first;
    c->e = rt_NewInstance(setup);
    // Example: test 3's third client gets "3-2", which keeps each instance's mirror name apart.
    const std::string tag = std::to_string(test) + "-" + std::to_string(clients.size());
    // The profile and shared-memory configuration paths point into the test's own folder.
    c->e->diag.profilePath = folder.File("none.ini");
    c->e->diag.shmConfigPath = folder.File("none.txt");
    c->e->diag.mirrorName = TestMirrorName("srv" + tag);
    // A failure here fails the test without stopping it; the client is still kept and returned.
    EXPECT_EQ(rt_CreateEngine(c->e, clientObjects, serverObjects), 1);
    rt_SetClientName(c->e, name.c_str());
    clients.push_back(std::move(c));
    return *clients.back();
}

int32_t ServerHarness::Connect(HarnessClient& c, int32_t world, bool udp)
{
    const int32_t result = rt_Connect(c.e, Address().c_str(), HARNESS_PORT, world);
    // The switch to the update link happens only after a connection that succeeded.
    if (result == 1 && udp) {
        rt_SetNetProtocol(c.e, 1);
    }
    return result;
}

HarnessClient& ServerHarness::Join(const std::string& name, int32_t world, int32_t clientObjects,
                                   int32_t serverObjects)
{
    HarnessClient& c = Add(name, clientObjects, serverObjects);
    // A failed connect is recorded with the name, and the unconnected client is still returned.
    EXPECT_EQ(Connect(c, world), 1) << name;
    return c;
}

HarnessClient& ServerHarness::Host(const std::string& name, int32_t world)
{
    HarnessClient& c = Add(name);
    // The table must be in place before rt_IntServerInit. The server pointer is taken only
    // afterwards, and from then on Frame and Idle run it.
    c.e->intServer = GameServerIntegratedTable();
    EXPECT_EQ(rt_IntServerInit(c.e, 0, HARNESS_PORT), 1);
    server = GameServerIntegrated();
    EXPECT_EQ(Connect(c, world), 1);
    return c;
}

// Both counters move together and wrap as uint32_t.
void ServerHarness::Step(int32_t ms)
{
    time.ms += static_cast<uint32_t>(ms);
    time.local += static_cast<uint32_t>(ms);
}

// Example: Frame(3) advances the clock 78 ms and runs the server three times. Clients that are not
// connected, or have ticking false, are skipped along with their script; a hosting client runs its
// integrated server before its tick.
void ServerHarness::Frame(int32_t count)
{
    for (int32_t k = 0; k < count; ++k) {
        Step(HARNESS_FRAME_MS);
        if (server != nullptr) {
            GameServerRun(server);
        }
        for (auto& c : clients) {
            if (c->ticking && c->e->state == RT_STATE_CONNECTED) {
                if (c->e->intServerActive) {
                    rt_IntServerRun(c->e);
                }
                rt_Tick(c->e);
                if (c->script) {
                    c->script();
                }
            }
        }
    }
}

// Counts server log lines that hold the fragment, one per line.
int32_t ServerHarness::ServerCount(const std::string& fragment) const
{
    int32_t n = 0;
    for (const std::string& line : serverLines) {
        n += line.find(fragment) != std::string::npos ? 1 : 0;
    }
    return n;
}

// The engine is made with rt_NewInstance only and never connected; every send lands in Capture.
MessageWriter::MessageWriter(int32_t clientObjects, int32_t serverObjects)
{
    RtInstanceSetup setup;
    setup.clientObjects = clientObjects;
    setup.serverObjects = serverObjects;
    setup.time = FakeSource(&time);
    setup.transmit = Capture;
    setup.transmitContext = this;
    e = rt_NewInstance(setup);
    // Header times read the fake counter as it stands.
    e->clock.localStarted = true;
    e->clock.localOrigin = 0;
}

MessageWriter::~MessageWriter()
{
    rt_DeleteInstance(e);
}

// A null name builds the ping form, with zero object counts and no name.
std::vector<uint8_t> MessageWriter::MachineType(int32_t world, const char* name, uint32_t udpPort)
{
    RtMachineTypeMsg m{};
    m.machineType = 2;
    m.version[0] = 3;
    m.version[1] = 42;
    m.version[2] = 4;
    m.custom = udpPort;
    const bool ping = name == nullptr;
    m.clientObjects = ping ? 0 : static_cast<uint32_t>(e->clientObjects);
    m.serverObjects = ping ? 0 : static_cast<uint32_t>(e->serverObjects);
    m.worldId = static_cast<uint16_t>(world);
    if (!ping) {
        std::strncpy(m.name, name, RT_NAME_SIZE);
    }
    msg_SendMachineType(e, &e->client.control, m);
    return last;
}

std::vector<uint8_t> MessageWriter::Create(uint32_t id, uint8_t objectClass, uint8_t type, const uint8_t* payload,
                                           int32_t size)
{
    RtObjCreateMsg m{};
    m.objectId = id;
    uint8_t* image = m.image.bytes;
    image[RT_OBJ_CLASS] = objectClass;
    image[RT_OBJ_TYPE] = type;
    // The image's id byte holds only the low byte of the id, while objectId keeps the full id.
    // Example: id 300 puts 44 in the image.
    image[RT_OBJ_ID] = static_cast<uint8_t>(id);
    image[RT_OBJ_FLAGS] = 0x01;
    if (payload != nullptr) {
        // The payload size is stored in one byte.
        image[RT_OBJ_CLASS_DATA + RT_DATA_SIZE] = static_cast<uint8_t>(size);
        std::memcpy(image + RT_OBJ_CLASS_DATA + RT_DATA_PAYLOAD, payload, static_cast<size_t>(size));
    }
    msg_SendObjCreate(e, &e->client.control, m);
    return last;
}

std::vector<uint8_t> MessageWriter::Name(uint32_t id, const char* name)
{
    RtNameMsg m{};
    m.objectId = id;
    std::strncpy(m.name, name, RT_NAME_SIZE);
    msg_SendName(e, &e->client.control, m);
    return last;
}

std::vector<uint8_t> MessageWriter::Data(uint32_t id, uint16_t timestamp, const uint8_t* payload, int32_t size,
                                         uint16_t at)
{
    // Sets the fake local counter, which the constructor gave origin 0, so the header time reads
    // at.
    time.local = at;
    RtDataUpdateMsg m{};
    m.timestamp = timestamp;
    m.objectId = id;
    m.size = static_cast<uint8_t>(size);
    std::memcpy(m.payload, payload, static_cast<size_t>(size));
    msg_SendDataUpdate(e, &e->client.update, m);
    return last;
}

// Any type other than PING and NET TIME sends CLOSE CHANNEL.
std::vector<uint8_t> MessageWriter::Header(uint8_t type)
{
    if (type == RT_MSG_PING) {
        msg_SendPing(e, &e->client.control);
    } else if (type == RT_MSG_NET_TIME) {
        msg_SendNetTime(e, &e->client.control);
    } else {
        msg_SendCloseChannel(e, &e->client.control);
    }
    return last;
}

// Stops at a size byte below the header size or at a message that runs past the end, and drops the
// rest. Example: 30 bytes with sizes 12 then 20 give one message, since the second would end at
// 32.
std::vector<std::vector<uint8_t>> CutMessages(const std::vector<uint8_t>& stream)
{
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < stream.size() && stream[at] >= RT_MSG_HEADER_SIZE && at + stream[at] <= stream.size()) {
        out.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + stream[at]));
        at += stream[at];
    }
    return out;
}

// Reads until a read yields nothing, so everything queued is returned. Example: 5000 queued bytes
// with room 4096 take reads of 4096, 904, then 0.
std::vector<uint8_t> ReadAll(GameServer* server, int32_t handle, int32_t room)
{
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(static_cast<size_t>(room));
    for (;;) {
        int32_t got = 0;
        GameServerPeerRead(server, handle, buffer.data(), room, &got);
        if (got <= 0) {
            break;
        }
        all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    return all;
}
