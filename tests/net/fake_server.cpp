// fake_server.cpp -- the pumped loopback server of the network tests.
#include "net/fake_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "net/net_harness.h"
#include "support/test_addresses.h"

// Only forwards to TestLoopback, so the fake server's address follows the same suite and test
// numbering as the rest of the tests.
plat::Ipv4 TestAddress(int32_t suite, int32_t test)
{
    return TestLoopback(suite, test);
}

HeldUdpPorts HoldFreeUdpPorts(plat::Ipv4 address, int32_t count)
{
    // The system hands out a free port for port 0; the ports after it are tried in turn, and the
    // run is looked for again from another start when one of them is taken.
    for (int32_t attempt = 0; attempt < 64; ++attempt) {
        // A fresh run on each attempt: a failed attempt's sockets leave scope at the continue or
        // at the end of the loop body, so none of them reach the returned value.
        HeldUdpPorts run;
        run.sockets.emplace_back(plat::SocketKind::Datagram);
        plat::Ipv4 bound = 0;
        uint16_t first = 0;
        // The first port must leave room for count - 1 more below 65536. For example, with count 3
        // the first may be at most 65532, so the run is 65532 to 65534. A first of 0 means no port
        // was read back.
        if (!run.sockets.back().Bind(address, 0) || !run.sockets.back().LocalName(&bound, &first) || first == 0 ||
            first > 65535 - count) {
            continue;
        }
        bool held = true;
        // Binds first + 1 up to first + count - 1 in order and stops at the first port that is
        // taken. For example, count 3 with first 40000 tries 40001 and then 40002. The earlier
        // bound check keeps the cast from wrapping.
        for (int32_t i = 1; i < count && held; ++i) {
            run.sockets.emplace_back(plat::SocketKind::Datagram);
            held = run.sockets.back().Bind(address, static_cast<uint16_t>(first + i));
        }
        // Only a complete run is returned, and its sockets stay bound in run.sockets in port
        // order.
        if (held) {
            run.first = first;
            return run;
        }
    }
    // After 64 failed attempts the default value, whose first is 0, tells the caller that no run
    // was found.
    return {};
}

uint16_t FreeUdpPort(plat::Ipv4 address)
{
    // A run of one. The socket holding the port goes away with the temporary HeldUdpPorts, so
    // nothing keeps the port afterwards. The result is 0 when no port could be bound.
    return HoldFreeUdpPorts(address, 1).first;
}

// Three sockets share the address: the listener whose port Port() reports, the UDP socket whose
// port UdpPort() reports and that Inject sends from, and m_foreign, whose port is never reported
// and that InjectForeign sends from.
FakeServer::FakeServer(plat::Ipv4 address, Accept mode, int32_t lateAfterPumps)
    : m_listener(plat::SocketKind::Stream), m_udp(plat::SocketKind::Datagram),
      m_foreign(plat::SocketKind::Datagram), m_mode(mode), m_lateAfter(lateAfterPumps)
{
    plat::Ipv4 bound = 0;
    m_listener.SetReuseAddress(true);
    // A server that cannot bind fails its test with the reason; its pumps then find nobody.
    if (!m_listener.Bind(address, 0)) {
        ADD_FAILURE() << "the fake server cannot bind " << plat::FormatIpv4(address)
                      << ":0: " << std::strerror(plat::SocketLastError());
    }
    // Never: a backlog of 0 that one waiting connection fills, so later connects get no answer.
    m_listener.Listen(mode == Accept::Never ? 0 : 8);
    // Reads back the port the system chose for port 0. The bound address goes into a scratch
    // variable and is not used.
    m_listener.LocalName(&bound, &m_port);
    // Both UDP sockets take system-chosen ports, so m_udp and m_foreign never send from the same
    // port.
    m_udp.Bind(address, 0);
    m_udp.LocalName(&bound, &m_udpPort);
    m_foreign.Bind(address, 0);
    // The two fillers are kept in m_fillers rather than dropped at the end of each pass, so their
    // connections stay pending for as long as the server lives.
    if (mode == Accept::Never) {
        for (int32_t i = 0; i < 2; ++i) {
            plat::Socket filler(plat::SocketKind::Stream);
            filler.Connect(address, m_port);
            m_fillers.push_back(std::move(filler));
        }
    }
}

void FakeServer::Pump()
{
    ++m_pumps;
    // Only one peer is served at a time: an accept is tried only while no peer is held.
    if (!m_peer.Valid() && m_listener.Valid()) {
        // m_pumps is already 1 on the first pump. Late therefore accepts on the first pump whose
        // count exceeds lateAfterPumps. For example, lateAfterPumps 3 accepts on the fourth pump.
        const bool accept = m_mode == Accept::Now || (m_mode == Accept::Late && m_pumps > m_lateAfter);
        if (accept) {
            m_peer = m_listener.Accept();
            m_peer.SetNoDelay(true);   // each scripted chunk leaves at once, not batched
        }
    }
    if (!m_peer.Valid()) {
        return;
    }
    // While reading is stopped, the client's bytes stay in the socket and Answer does not run. No
    // MACHINE TYPE reply or new PING entry is made, but PING replies already due and scripted
    // chunks still go out.
    if (!m_stopReading) {
        uint8_t buffer[4096];
        // Drains the socket until Receive returns a negative value, which is taken as nothing more
        // to read for now; 0 means the client closed.
        for (;;) {
            const int64_t n = m_peer.Receive(buffer, sizeof buffer);
            if (n == 0) {
                // The client closed: the next pump accepts its next connection.
                m_peer = plat::Socket();
                // Moves the scan past every byte so far, so the next connection is parsed from its
                // own first message and the old connection's partial tail is never read as a
                // header.
                m_pingScan = received.size();
                return;
            }
            if (n < 0) {
                break;
            }
            // received keeps the bytes of every connection, appended in arrival order. Received
            // and CountReceived parse it from its start.
            received.insert(received.end(), buffer, buffer + n);
        }
        // Answer handles only whole messages, so a message split over two pumps is answered on the
        // pump that completes it.
        Answer();
    }
    // A PING queued at pump p with delay d is answered on the first pump whose count is at least p
    // + d. With d 0 that is the same pump, because Answer has just run.
    while (!m_pingsDue.empty() && m_pingsDue.front() <= m_pumps) {
        m_pingsDue.pop_front();
        // The second byte is 0 before Resign. serverTime goes out little-endian, so 0x1234 is sent
        // as 0x34 and then 0x12.
        std::vector<uint8_t> reply = {6, 0, 0, RT_MSG_PING, static_cast<uint8_t>(serverTime),
                                      static_cast<uint8_t>(serverTime >> 8)};
        Resign(reply);
        m_peer.Send(reply.data(), 6);
        ++pingsAnswered;
    }
    // At most one scripted chunk leaves per pump, so the client sees each cut as a separate
    // arrival.
    if (!m_chunks.empty()) {
        // Copied rather than referenced, because pop_front destroys the front element before Send
        // would read it.
        const std::vector<uint8_t> chunk = m_chunks.front();
        m_chunks.pop_front();
        m_peer.Send(chunk.data(), static_cast<int64_t>(chunk.size()));
    }
}

// Walks received from m_pingScan one message at a time, taking byte 0 as the size and byte 3 as
// the type. It stops at a size below 6 or at a message not yet wholly received, and leaves
// m_pingScan there so the next call resumes. For example, a 48-byte MACHINE TYPE followed by a
// 6-byte PING moves the scan 48 and then 6.
void FakeServer::Answer()
{
    while (m_pingScan + 6 <= received.size()) {
        const uint8_t size = received[m_pingScan];
        if (size < 6 || m_pingScan + size > received.size()) {
            break;
        }
        const uint8_t type = received[m_pingScan + 3];
        if (type == RT_MSG_PING && answerPings) {
            m_pingsDue.push_back(m_pumps + pingDelayPumps);
        } else if (type == RT_MSG_MACHINE_TYPE && verify) {
            std::vector<uint8_t> body(static_cast<size_t>(msg_sizeof(RT_MSG_VERIFICATION) - 6), 0);
            body[0] = 1;
            const std::vector<uint8_t> reply = ServerMessage(RT_MSG_VERIFICATION, body);
            m_peer.Send(reply.data(), static_cast<int64_t>(reply.size()));
        } else if (type == RT_MSG_MACHINE_TYPE && answerMachineType) {
            // replyUdpPort -1 announces m_udpPort. Any other value is announced as given.
            const uint32_t port = replyUdpPort < 0 ? m_udpPort : static_cast<uint32_t>(replyUdpPort);
            std::vector<uint8_t> body = {2, version[0], version[1], version[2]};
            // The port follows in four little-endian bytes, so 0x3201 becomes 01 32 00 00. The
            // body is then padded with zeros to the message size less its 6 header bytes.
            for (int32_t i = 0; i < 4; ++i) {
                body.push_back(static_cast<uint8_t>(port >> (8 * i)));
            }
            body.resize(static_cast<size_t>(msg_sizeof(RT_MSG_MACHINE_TYPE) - 6), 0);
            const std::vector<uint8_t> reply = ServerMessage(RT_MSG_MACHINE_TYPE, body);
            m_peer.Send(reply.data(), static_cast<int64_t>(reply.size()));
        }
        // Advances past the whole message, whether or not its type was answered.
        m_pingScan += size;
    }
}

int32_t FakeServer::CountReceived(uint8_t type) const
{
    // Counts by building the full list, so the cost grows with everything received.
    return static_cast<int32_t>(Received(type).size());
}

std::vector<std::vector<uint8_t>> FakeServer::Received(uint8_t type) const
{
    // Parses from offset 0 on every call, independent of m_pingScan, with the same size-and-type
    // walk as Answer, and copies each whole message of the asked type.
    std::vector<std::vector<uint8_t>> found;
    size_t at = 0;
    while (at + 6 <= received.size()) {
        const uint8_t size = received[at];
        if (size < 6 || at + size > received.size()) {
            break;
        }
        if (received[at + 3] == type) {
            found.emplace_back(received.begin() + static_cast<std::ptrdiff_t>(at),
                               received.begin() + static_cast<std::ptrdiff_t>(at + size));
        }
        at += size;
    }
    return found;
}

std::vector<std::vector<uint8_t>> FakeServer::ReadDatagrams()
{
    std::vector<std::vector<uint8_t>> datagrams;
    uint8_t buffer[4096];
    for (;;) {
        plat::Ipv4 from = 0;
        uint16_t port = 0;
        const int64_t n = m_udp.ReceiveFrom(buffer, sizeof buffer, &from, &port);
        // A zero-length datagram also ends the loop, like nothing to read. The sender's address
        // and port are read but not used.
        if (n <= 0) {
            break;
        }
        datagrams.emplace_back(buffer, buffer + n);
    }
    return datagrams;
}

void FakeServer::Script(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
{
    // A cut counts only if it lies past the previous cut and inside the bytes, so repeated,
    // unordered, zero or too-large cuts are skipped. For example, 10 bytes with cuts {3, 3, 7, 12}
    // queue the ranges [0,3), [3,7) and [7,10). The tail is always queued, even when it is empty.
    size_t from = 0;
    for (size_t cut : cuts) {
        if (cut > from && cut < bytes.size()) {
            m_chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            from = cut;
        }
    }
    m_chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
}

void FakeServer::Close()
{
    // Only the accepted connection is closed; the listener and both UDP sockets stay open.
    m_peer.Close();
}

std::vector<uint8_t> ServerMessage(uint8_t type, const std::vector<uint8_t>& body, uint8_t sequence,
                                   uint16_t time)
{
    // The size is 6 plus the body length, stored in one byte. Byte 1 stays 0 until Resign, and the
    // time goes in little-endian as bytes 4 and 5.
    std::vector<uint8_t> m = {static_cast<uint8_t>(6 + body.size()), 0, sequence, type, static_cast<uint8_t>(time),
                              static_cast<uint8_t>(time >> 8)};
    m.insert(m.end(), body.begin(), body.end());
    Resign(m);
    return m;
}

void FakeServer::Inject(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort)
{
    // Sent from m_udp, so the datagram's source port is the one UdpPort reports.
    m_udp.SendTo(datagram.data(), static_cast<int64_t>(datagram.size()), to, toPort);
}

void FakeServer::InjectForeign(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort)
{
    // Sent from m_foreign, whose port the client was never told.
    m_foreign.SendTo(datagram.data(), static_cast<int64_t>(datagram.size()), to, toPort);
}
