// icmp.h -- ICMP echo requests over an unprivileged ICMP datagram socket.
#pragma once

#include <cstdint>

#include "platform/sockets/sockets.h"

namespace plat {

inline constexpr int32_t ICMP_NO_SUPPORT = -2;
inline constexpr int32_t ICMP_TIMED_OUT = -3;

// Sends one echo request carrying the payload (at most 1024 bytes) and waits up to waitMs for a
// reply whose payload equals it. Answers the payload size when it came back, ICMP_TIMED_OUT when
// none came in time, ICMP_NO_SUPPORT when the host allows no ICMP socket (neither a datagram one
// nor a raw one): no echo is ever reported that did not come back.
int32_t IcmpEcho(Ipv4 target, const uint8_t* payload, int32_t size, uint32_t waitMs);
// Tests: act as a host without ICMP support (every echo answers ICMP_NO_SUPPORT).
void IcmpDisable(bool off);

} // namespace plat
