// fake_server.h -- a game server the test pumps by hand over loopback: a TCP listener that
// accepts at once, late or never, sends scripted bytes split anywhere, can stop reading or
// close, answers MACHINE TYPE (any version and UDP port, or not at all) and PINGs (a chosen
// server time, after a chosen number of pumps), and a UDP injector that sends datagrams from the
// announced port or a foreign one.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/sockets/sockets.h"

// A server message: header (sequence, time, size and checksum) and body.
std::vector<uint8_t> ServerMessage(uint8_t type, const std::vector<uint8_t>& body, uint8_t sequence = 0,
                                   uint16_t time = 0);

// Each test binds its own loopback address, suite.test in the process's range (127.B.suite.test,
// support/test_addresses.h), so tests never share ports, nor do two runs side by side.
plat::Ipv4 TestAddress(int32_t suite, int32_t test);

// A run of consecutive UDP ports that were free on the address, each held by a socket of the test
// until it closes it. A program that binds every address (any other test program, or a game on
// this machine) may hold the port search's usual first ports on the test's address too, so tests
// of the search and of the update link take their numbers from here. first is 0 when no run was
// found.
struct HeldUdpPorts {
    uint16_t first = 0;
    std::vector<plat::Socket> sockets;   // sockets[i] holds first + i
    void Free(int32_t i) { sockets[static_cast<size_t>(i)].Close(); }
};
HeldUdpPorts HoldFreeUdpPorts(plat::Ipv4 address, int32_t count);
// One UDP port free on the address at the time of the call (bound as port 0 and read back).
uint16_t FreeUdpPort(plat::Ipv4 address);

class FakeServer {
public:
    enum class Accept { Now, Late, Never };

    explicit FakeServer(plat::Ipv4 address, Accept mode = Accept::Now, int32_t lateAfterPumps = 0);

    uint16_t Port() const { return m_port; }
    uint16_t UdpPort() const { return m_udpPort; }
    bool Connected() const { return m_peer.Valid(); }

    // Accepts when its mode allows, reads what the client sent (unless stopped), answers PINGs
    // when asked to, then sends the next scripted chunk.
    void Pump();
    // Queues bytes to send, one chunk per pump, cut before each of the given offsets.
    void Script(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts = {});
    void StopReading(bool stop) { m_stopReading = stop; }
    void Close();

    // Datagrams to the client's update link: from the announced UDP port, or from another.
    void Inject(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort);
    void InjectForeign(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort);

    // Messages of the type the client sent on the control link so far.
    int32_t CountReceived(uint8_t type) const;
    // The client's messages of the type, whole, in order.
    std::vector<std::vector<uint8_t>> Received(uint8_t type) const;
    // Datagrams the client sent to the server's UDP port.
    std::vector<std::vector<uint8_t>> ReadDatagrams();

    std::vector<uint8_t> received;
    int32_t pingsAnswered = 0;
    bool answerPings = false;
    uint16_t serverTime = 0x1234;   // the time a PING reply carries
    int32_t pingDelayPumps = 0;     // pumps between a PING and its reply
    bool answerMachineType = false;
    bool verify = false;            // answer MACHINE TYPE with VERIFICATION {1} (a ping server)
    uint8_t version[3] = {3, 0, 0};
    int32_t replyUdpPort = -1;      // -1: the server's own UDP port

private:
    void Answer();

    plat::Socket m_listener;
    plat::Socket m_peer;
    plat::Socket m_udp;
    plat::Socket m_foreign;
    std::vector<plat::Socket> m_fillers;   // connections that fill a never-accepting backlog
    std::deque<std::vector<uint8_t>> m_chunks;
    std::deque<int32_t> m_pingsDue;        // pump numbers at which PING replies go out
    Accept m_mode;
    int32_t m_lateAfter;
    int32_t m_pumps = 0;
    size_t m_pingScan = 0;
    bool m_stopReading = false;
    uint16_t m_port = 0;
    uint16_t m_udpPort = 0;
};
