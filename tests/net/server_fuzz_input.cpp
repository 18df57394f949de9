// server_fuzz_input.cpp -- the game server's receive check and relay under any input.
#include "net/server_fuzz_input.h"

#include <cstdlib>
#include <cstring>

#include "gameserver/gameserver.h"

namespace {

constexpr int32_t CLIENTS = 3;
constexpr uint32_t CLIENT_OBJECTS = 16;
constexpr uint32_t SERVER_OBJECTS = 64;

struct Clock {
    uint32_t ms = 100000;
};

uint32_t ReadClock(void* context)
{
    return static_cast<Clock*>(context)->ms;
}

void Wall(void*, RtWallClock* out)
{
    *out = RtWallClock{};
}

std::vector<uint8_t> Greeting(const char* name)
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
    m[14] = static_cast<uint8_t>(CLIENT_OBJECTS);
    m[18] = static_cast<uint8_t>(SERVER_OBJECTS);
    m[22] = 140;
    std::memcpy(m.data() + 24, name, std::strlen(name));
    m[1] = msg_ComputeChecksum(m, 48);
    return m;
}

// Everything the server sent the client must pass the client's own receive check.
void Drain(GameServer* server, int32_t handle, RtEngine* checker)
{
    std::vector<uint8_t> all(65536);
    int32_t got = 0;
    GameServerPeerRead(server, handle, all.data(), static_cast<int32_t>(all.size()), &got);
    int32_t at = 0;
    while (at < got) {
        const std::span<const uint8_t> rest(all.data() + at, static_cast<size_t>(got - at));
        if (msg_CheckReceived(checker, rest) != 1) {
            std::abort();
        }
        at += rest[0];
    }
}

} // namespace

std::vector<uint8_t> ServerFuzzRecord(uint8_t op, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> r = {op, static_cast<uint8_t>(bytes.size())};
    r.insert(r.end(), bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 255));
    return r;
}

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
    RtInstanceSetup checking;
    checking.clientObjects = CLIENT_OBJECTS;
    checking.serverObjects = SERVER_OBJECTS;
    checking.time = setup.time;
    RtEngine* checker = rt_NewInstance(checking);
    int32_t handles[CLIENTS];
    for (int32_t i = 0; i < CLIENTS; ++i) {
        handles[i] = GameServerAttach(server, i == 0);
        if (i < 2) {
            const std::vector<uint8_t> hello = Greeting(i == 0 ? "one" : "two");
            GameServerPeerWrite(server, handles[i], hello.data(), static_cast<int32_t>(hello.size()));
        }
    }
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t op = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const uint8_t* bytes = data + at + 2;
        at += 2 + length;
        const int32_t client = op & 3;
        if (client == 3) {
            clock.ms += static_cast<uint32_t>(op >> 2) * 250;
            GameServerRun(server);
            continue;
        }
        if (length == 0) {
            continue;
        }
        if (op & 4) {
            GameServerPeerDatagram(server, handles[client], bytes, static_cast<int32_t>(length));
        } else {
            GameServerPeerWrite(server, handles[client], bytes, static_cast<int32_t>(length));
        }
        for (int32_t i = 0; i < CLIENTS; ++i) {
            Drain(server, handles[i], checker);
        }
    }
    GameServerRun(server);
    GameServerDestroy(server);
    rt_DeleteInstance(checker);
}
