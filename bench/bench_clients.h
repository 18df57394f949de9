// bench_clients.h -- the game server benchmarks' clients: a stream and a datagram socket each,
// with a network engine whose writers build the messages they send.
#pragma once

#include <cstdint>
#include <vector>

#include "net/net.h"
#include "platform/sockets/sockets.h"

// Builds a client's messages with an engine's writers; the bytes of the last one.
struct Writer {
    RtEngine* e = nullptr;
    std::vector<uint8_t> last;
    Writer()
    {
        RtInstanceSetup setup;
        setup.clientObjects = 16;
        setup.serverObjects = 200;
        setup.transmit = [](void* context, RtLink*, const uint8_t* bytes, int32_t size) {
            static_cast<Writer*>(context)->last.assign(bytes, bytes + size);
            return 1;
        };
        setup.transmitContext = this;
        e = rt_NewInstance(setup);
    }
    ~Writer() { rt_DeleteInstance(e); }
};

struct Client {
    plat::Socket tcp{plat::SocketKind::Stream};
    plat::Socket udp{plat::SocketKind::Datagram};
    uint16_t udpPort = 0;
    Writer w;
};

void Drain(plat::Socket& s)
{
    uint8_t buffer[4096];
    while (s.Receive(buffer, sizeof buffer) > 0) {
    }
}
