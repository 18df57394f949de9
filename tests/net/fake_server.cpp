// fake_server.cpp -- the pumped loopback server of the network tests.
#include "net/fake_server.h"

#include <cerrno>

#include "net/net_harness.h"

plat::Ipv4 TestAddress(int32_t suite, int32_t test)
{
    return 0x7F000000u | (static_cast<uint32_t>(suite & 0xFF) << 8) | static_cast<uint32_t>(test & 0xFF);
}

FakeServer::FakeServer(plat::Ipv4 address, Accept mode, int32_t lateAfterPumps)
    : m_listener(plat::SocketKind::Stream), m_udp(plat::SocketKind::Datagram),
      m_foreign(plat::SocketKind::Datagram), m_mode(mode), m_lateAfter(lateAfterPumps)
{
    plat::Ipv4 bound = 0;
    m_listener.SetReuseAddress(true);
    m_listener.Bind(address, 0);
    // Never: a backlog of 0 that one waiting connection fills, so later connects get no answer.
    m_listener.Listen(mode == Accept::Never ? 0 : 8);
    m_listener.LocalName(&bound, &m_port);
    m_udp.Bind(address, 0);
    m_udp.LocalName(&bound, &m_udpPort);
    m_foreign.Bind(address, 0);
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
    if (!m_peer.Valid() && m_listener.Valid()) {
        const bool accept = m_mode == Accept::Now || (m_mode == Accept::Late && m_pumps > m_lateAfter);
        if (accept) {
            m_peer = m_listener.Accept();
        }
    }
    if (!m_peer.Valid()) {
        return;
    }
    if (!m_stopReading) {
        uint8_t buffer[4096];
        for (;;) {
            const int64_t n = m_peer.Receive(buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            received.insert(received.end(), buffer, buffer + n);
        }
        if (answerPings) {
            AnswerPings();
        }
    }
    if (!m_chunks.empty()) {
        const std::vector<uint8_t> chunk = m_chunks.front();
        m_chunks.pop_front();
        m_peer.Send(chunk.data(), static_cast<int64_t>(chunk.size()));
    }
}

void FakeServer::AnswerPings()
{
    while (m_pingScan + 6 <= received.size()) {
        const uint8_t size = received[m_pingScan];
        if (size < 6 || m_pingScan + size > received.size()) {
            break;
        }
        if (received[m_pingScan + 3] == RT_MSG_PING) {
            std::vector<uint8_t> reply = {6, 0, 0, RT_MSG_PING, static_cast<uint8_t>(serverTime),
                                          static_cast<uint8_t>(serverTime >> 8)};
            Resign(reply);
            m_peer.Send(reply.data(), 6);
            ++pingsAnswered;
        }
        m_pingScan += size;
    }
}

void FakeServer::Script(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
{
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
    m_peer.Close();
}

void FakeServer::Inject(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort)
{
    m_udp.SendTo(datagram.data(), static_cast<int64_t>(datagram.size()), to, toPort);
}

void FakeServer::InjectForeign(const std::vector<uint8_t>& datagram, plat::Ipv4 to, uint16_t toPort)
{
    m_foreign.SendTo(datagram.data(), static_cast<int64_t>(datagram.size()), to, toPort);
}
