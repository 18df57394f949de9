// impair.h -- seeded impairment of a datagram path: loss, duplication, reordering, delay and
// jitter, and corruption (a cut tail or a flipped byte that the receive check sees). Datagrams are
// held until due and handed back in due order.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sockets/sockets.h"

struct GameServerImpairment {
    int32_t lossPct = 0;
    int32_t delayMs = 0;
    int32_t jitterMs = 0;
    int32_t reorderPct = 0;
    int32_t dupPct = 0;
    int32_t corruptPct = 0;
    uint32_t seed = 1;
};

struct ImpairedDatagram {
    std::vector<uint8_t> bytes;
    plat::Ipv4 address = 0;    // the far end: where it goes, or where it came from
    uint16_t port = 0;
    uint32_t due = 0;          // millisecond clock
    uint64_t order = 0;        // submission order, for equal due times
};

struct ImpairCounts {
    int32_t lost = 0;
    int32_t duplicated = 0;
    int32_t reordered = 0;
    int32_t corrupted = 0;
};

class Impairer {
public:
    explicit Impairer(const GameServerImpairment& setup = {});
    bool Active() const;
    // Takes a datagram at time now; it comes back from Release once due (at once without
    // impairment), perhaps twice, changed or never.
    void Submit(uint32_t now, const uint8_t* bytes, int32_t size, plat::Ipv4 address, uint16_t port);
    // The datagrams due at now, in due order.
    void Release(uint32_t now, std::vector<ImpairedDatagram>* out);
    // The due time of the datagram held longest to come: false when none is held.
    bool NextDue(uint32_t* due) const;
    const ImpairCounts& Counts() const { return m_counts; }

private:
    uint32_t Next();
    bool Roll(int32_t pct);

    GameServerImpairment m_setup;
    uint64_t m_state;
    uint64_t m_order = 0;
    std::vector<ImpairedDatagram> m_held;
    ImpairCounts m_counts;
};
