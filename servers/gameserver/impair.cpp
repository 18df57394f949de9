// impair.cpp -- the seeded datagram impairment of the game server's datagram paths.
#include "gameserver/impair.h"

#include <algorithm>
#include <span>

#include "net/rt_message.h"

namespace {

// Longest extra hold of a reordered datagram beyond its delay, in ms.
constexpr uint32_t REORDER_HOLD_MS = 60;
// Flips tried before a corrupted datagram is cut to its first byte instead.
constexpr int32_t FLIP_TRIES = 16;

// Whether the receive check would still take the message that holds the byte at flipped: the
// messages are cut from the start by their size bytes, as the receiver cuts them, and the one
// holding the byte passes when its size fits and its checksum holds. The checksum, a one's
// complement sum, cannot tell a byte 0x00 from 0xFF, and a flipped size byte frames another
// message whose checksum holds one time in 256: such damage would be delivered as a message of
// its own, which no receiver of this format can tell (a real network's datagram checksum drops
// those datagrams before they arrive).
bool StillPasses(const std::vector<uint8_t>& bytes, size_t flipped)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t size = bytes[at];
        if (size < static_cast<size_t>(RT_MSG_HEADER_SIZE) || at + size > bytes.size()) {
            return false;   // refused here, and the rest of the datagram with it
        }
        if (flipped < at + size) {
            const std::span<const uint8_t> message(bytes.data() + at, size);
            return msg_ComputeChecksum(message, static_cast<uint8_t>(size)) == bytes[at + 1];
        }
        at += size;
    }
    return false;
}

} // namespace

Impairer::Impairer(const GameServerImpairment& setup) : m_setup(setup), m_state(setup.seed * 0x9E3779B97F4A7C15ull + 1)
{
}

bool Impairer::Active() const
{
    const GameServerImpairment& s = m_setup;
    return s.lossPct > 0 || s.delayMs > 0 || s.jitterMs > 0 || s.reorderPct > 0 || s.dupPct > 0 || s.corruptPct > 0;
}

uint32_t Impairer::Next()
{
    // xorshift64*: the same seed gives the same run.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return static_cast<uint32_t>((m_state * 0x2545F4914F6CDD1Dull) >> 32);
}

bool Impairer::Roll(int32_t pct)
{
    return pct > 0 && static_cast<int32_t>(Next() % 100) < pct;
}

void Impairer::Submit(uint32_t now, const uint8_t* bytes, int32_t size, plat::Ipv4 address, uint16_t port)
{
    if (size <= 0) {
        return;
    }
    if (Roll(m_setup.lossPct)) {
        ++m_counts.lost;
        return;
    }
    const int32_t copies = Roll(m_setup.dupPct) ? 2 : 1;
    m_counts.duplicated += copies - 1;
    for (int32_t c = 0; c < copies; ++c) {
        ImpairedDatagram d;
        d.bytes.assign(bytes, bytes + size);
        d.address = address;
        d.port = port;
        if (Roll(m_setup.corruptPct)) {
            ++m_counts.corrupted;
            if ((Next() & 1) != 0 && size > 1) {
                d.bytes.resize(1 + Next() % static_cast<uint32_t>(size - 1));   // a cut tail
            } else {
                // A flipped byte the receive check sees: one it could not see is another flip.
                bool seen = false;
                for (int32_t t = 0; t < FLIP_TRIES && !seen; ++t) {
                    const size_t at = Next() % static_cast<uint32_t>(size);
                    d.bytes[at] ^= static_cast<uint8_t>(1 + Next() % 255);
                    seen = !StillPasses(d.bytes, at);
                    if (!seen) {
                        d.bytes[at] = bytes[at];
                    }
                }
                if (!seen) {
                    d.bytes.resize(1);
                }
            }
        }
        uint32_t delay = static_cast<uint32_t>(std::max(m_setup.delayMs, 0));
        if (m_setup.jitterMs > 0) {
            delay += Next() % static_cast<uint32_t>(m_setup.jitterMs + 1);
        }
        if (Roll(m_setup.reorderPct)) {
            ++m_counts.reordered;
            delay += 1 + Next() % REORDER_HOLD_MS;   // later datagrams pass it
        }
        d.due = now + delay;
        d.order = m_order++;
        m_held.push_back(std::move(d));
    }
}

void Impairer::Release(uint32_t now, std::vector<ImpairedDatagram>* out)
{
    auto due = [now](const ImpairedDatagram& d) { return static_cast<int32_t>(now - d.due) >= 0; };
    auto split = std::stable_partition(m_held.begin(), m_held.end(), [&](const ImpairedDatagram& d) { return !due(d); });
    std::vector<ImpairedDatagram> ready(std::make_move_iterator(split), std::make_move_iterator(m_held.end()));
    m_held.erase(split, m_held.end());
    std::sort(ready.begin(), ready.end(), [](const ImpairedDatagram& a, const ImpairedDatagram& b) {
        return a.due != b.due ? static_cast<int32_t>(a.due - b.due) < 0 : a.order < b.order;
    });
    for (ImpairedDatagram& d : ready) {
        out->push_back(std::move(d));
    }
}

bool Impairer::NextDue(uint32_t* due) const
{
    if (m_held.empty()) {
        return false;
    }
    uint32_t first = m_held.front().due;
    for (const ImpairedDatagram& d : m_held) {
        if (static_cast<int32_t>(d.due - first) < 0) {
            first = d.due;
        }
    }
    *due = first;
    return true;
}
