// server_fuzz_input.cpp -- the game server's receive check and relay under any input.
#include "net/server_fuzz_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "gameserver/gameserver.h"
#include "net/rt_message.h"

namespace {

// Client indices 0 to 2 come from an op's low two bits; the value 3 marks a clock record, so the
// input can address at most three clients.
constexpr int32_t CLIENTS = 3;
// The counts the first two connections greet with.
constexpr uint32_t CLIENT_OBJECTS = 16;
constexpr uint32_t SERVER_OBJECTS = 64;

// ServerFeedInput hands this clock as context to the server and, through the copied time setup, to
// every view, and advances it only on clock records.
struct Clock {
    uint32_t ms = 100000;
};

// Serves as both clockMs and localMs, so the two always read the same value.
uint32_t ReadClock(void* context)
{
    return static_cast<Clock*>(context)->ms;
}

void Wall(void*, RtWallClock* out)
{
    *out = RtWallClock{};
}

// Counts are cut before the int32_t casts, so a greeting count such as 0xFFFFFFFF becomes the
// engine maximum, not a negative number.
RtEngine* NewEngine(const RtInstanceSetup& time, uint32_t clientObjects, uint32_t serverObjects)
{
    RtInstanceSetup setup = time;
    setup.clientObjects = static_cast<int32_t>(std::min<uint32_t>(clientObjects, RT_MAX_CLIENT_OBJECTS));
    setup.serverObjects = static_cast<int32_t>(std::min<uint32_t>(serverObjects, RT_MAX_SERVER_OBJECTS));
    return rt_NewInstance(setup);
}

struct Client {
    int32_t handle = -1;
    ServerFuzzClient* view = nullptr;
};

// Stream bytes from the client; those the server takes are noted as the client's.
void Write(GameServer* server, const Client& c, const uint8_t* bytes, size_t length)
{
    // Bytes to a closed connection are dropped before NoteWritten, so they never count as the
    // client's first message.
    if (!GameServerPeerOpen(server, c.handle)) {
        return;
    }
    c.view->NoteWritten(std::span<const uint8_t>(bytes, length));
    GameServerPeerWrite(server, c.handle, bytes, static_cast<int32_t>(length));
}

// Everything the server sent the client must pass the client's own receive check.
void Drain(GameServer* server, const Client& c)
{
    // One read of up to 65536 bytes per drain; with nothing waiting, got stays 0 and the empty
    // span passes.
    std::vector<uint8_t> all(65536);
    int32_t got = 0;
    GameServerPeerRead(server, c.handle, all.data(), static_cast<int32_t>(all.size()), &got);
    // Aborting ends the run at the record whose effect broke the client's check.
    if (!c.view->Accepts(std::span<const uint8_t>(all.data(), static_cast<size_t>(got)))) {
        std::abort();
    }
}

} // namespace

// Starts with zero client and zero server objects, so until a valid greeting any object id the
// server shows this client fails the check.
ServerFuzzClient::ServerFuzzClient(const RtInstanceSetup& time) : time_(time), engine_(NewEngine(time, 0, 0)) {}

ServerFuzzClient::~ServerFuzzClient()
{
    rt_DeleteInstance(engine_);
}

// Gathers stream bytes until the first message, whose first byte is its size, is whole. Example: a
// 48-byte greeting written as 20 then 28 bytes returns at the size test after the first write and
// is checked after the second.
void ServerFuzzClient::NoteWritten(std::span<const uint8_t> bytes)
{
    // Only the first message sets the counts; later bytes, greeting or not, change nothing.
    if (firstSeen_ || bytes.empty()) {
        return;
    }
    firstBytes_.insert(firstBytes_.end(), bytes.begin(), bytes.end());
    const size_t size = firstBytes_[0];
    if (size < RT_MSG_HEADER_SIZE) {
        firstSeen_ = true;   // garbage: the server closes the connection
        return;
    }
    if (firstBytes_.size() < size) {
        return;
    }
    // Set before the checks, so a complete first message that fails them still ends the gathering
    // and keeps the zero-object engine.
    firstSeen_ = true;
    const std::span<const uint8_t> first(firstBytes_.data(), size);
    // Byte 3 is where ServerFuzzGreeting writes the message type.
    if (first[3] != RT_MSG_MACHINE_TYPE || msg_CheckFromClient(engine_, first) != 1) {
        return;
    }
    RtMachineTypeMsg greeting{};
    msg_RecvMachineType(&greeting, first);
    // The zero-object engine is replaced only when NewEngine returns an engine.
    if (RtEngine* greeted = NewEngine(time_, greeting.clientObjects, greeting.serverObjects)) {
        rt_DeleteInstance(engine_);
        engine_ = greeted;
    }
}

// Steps through the messages by their size bytes, and one failing message rejects the whole read.
// Example: messages of 12 and 20 bytes are checked at offsets 0 and 12, ending at 32.
bool ServerFuzzClient::Accepts(std::span<const uint8_t> bytes) const
{
    size_t at = 0;
    while (at < bytes.size()) {
        const std::span<const uint8_t> rest = bytes.subspan(at);
        if (msg_CheckReceived(engine_, rest) != 1) {
            return false;
        }
        at += rest[0];
    }
    return true;
}

// Bytes are set by hand. The checksum goes in last because it is computed over the 48 bytes as
// they stand. The name, cut to RT_NAME_SIZE, lands in zeroed bytes.
std::vector<uint8_t> ServerFuzzGreeting(const char* name, uint32_t clientObjects, uint32_t serverObjects)
{
    std::vector<uint8_t> m(48, 0);
    m[0] = 48;
    m[3] = RT_MSG_MACHINE_TYPE;
    m[6] = 2;
    m[7] = 3;
    m[8] = 42;
    m[9] = 4;
    m[10] = 0xDA;   // UDP port 2010
    m[11] = 0x07;
    PutU32(m.data() + 14, clientObjects);
    PutU32(m.data() + 18, serverObjects);
    m[22] = 140;
    std::memcpy(m.data() + 24, name, std::min<size_t>(std::strlen(name), RT_NAME_SIZE));
    m[1] = msg_ComputeChecksum(m, 48);
    return m;
}

// At most 255 data bytes are copied, the most one length byte can announce.
std::vector<uint8_t> ServerFuzzRecord(uint8_t op, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> r = {op, static_cast<uint8_t>(bytes.size())};
    r.insert(r.end(), bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 255));
    return r;
}

// Example records: {3, 0} runs the core with no clock step; op 7 steps 250 ms first; op 5 sends a
// datagram from client 1.
void ServerFeedInput(const uint8_t* data, size_t size)
{
    Clock clock;
    GameServerSetup setup;
    setup.listen = false;
    setup.time.clockMs = ReadClock;
    setup.time.localMs = ReadClock;
    setup.time.wallClock = Wall;
    setup.time.context = &clock;
    GameServer* server = GameServerCreate(setup, nullptr);
    RtInstanceSetup time;
    time.time = setup.time;
    ServerFuzzClient views[CLIENTS] = {ServerFuzzClient(time), ServerFuzzClient(time), ServerFuzzClient(time)};
    Client clients[CLIENTS];
    for (int32_t i = 0; i < CLIENTS; ++i) {
        Client& c = clients[i];
        c.handle = GameServerAttach(server, i == 0);
        c.view = &views[i];
        // Client 2 stays ungreeted, so its view has zero objects unless the input's first stream
        // bytes to it are a valid greeting.
        if (i < 2) {
            const std::vector<uint8_t> hello = ServerFuzzGreeting(i == 0 ? "one" : "two", CLIENT_OBJECTS, SERVER_OBJECTS);
            Write(server, c, hello.data(), hello.size());
        }
    }
    size_t at = 0;
    // A lone trailing op byte without its length byte is ignored.
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        // Example: size 10, at 6 and length byte 9 give length min(9, 2) = 2, and at becomes 10,
        // which ends the loop.
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        const int32_t client = op & 3;
        if (client == 3) {
            // op >> 2 runs from 0 to 63, so one record steps the clock by 0 to 15750 ms.
            clock.ms += static_cast<uint32_t>(op >> 2) * 250;
            GameServerRun(server);
            continue;
        }
        // An empty record to a client does nothing, not even a drain.
        if (length == 0) {
            continue;
        }
        if (op & 4) {
            GameServerPeerDatagram(server, clients[client].handle, bytes, static_cast<int32_t>(length));
        } else {
            Write(server, clients[client], bytes, length);
        }
        // Every client is drained, since bytes from one may reach the others through the server.
        for (const Client& c : clients) {
            Drain(server, c);
        }
    }
    // Runs the core once more after the last record, before the server is destroyed.
    GameServerRun(server);
    GameServerDestroy(server);
}
