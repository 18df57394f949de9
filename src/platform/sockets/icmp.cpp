// icmp.cpp -- echo requests over the host's ICMP datagram sockets (no privileges needed where
// the host's ping group allows them), else over a raw ICMP socket.
#include "platform/sockets/icmp.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<bool> s_Disabled{false};
std::atomic<uint16_t> s_Sequence{1};

uint64_t NowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The Internet checksum of an ICMP message (a raw socket's requests carry their own).
uint16_t Checksum(const uint8_t* bytes, size_t size)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < size; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (size % 2 != 0) {
        sum += static_cast<uint32_t>(bytes[size - 1] << 8);
    }
    while (sum >> 16 != 0) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

} // namespace

void IcmpDisable(bool off) { s_Disabled = off; }

int32_t IcmpEcho(Ipv4 target, const uint8_t* payload, int32_t size, uint32_t waitMs)
{
    if (s_Disabled) {
        return ICMP_NO_SUPPORT;
    }
    if (payload == nullptr || size < 0 || size > 1024) {
        return ICMP_TIMED_OUT;
    }
    // An ICMP datagram socket where the host's ping group allows it, else a raw one (a privileged
    // process); with neither there is no way to send an echo, and none is reported.
    bool raw = false;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        return ICMP_NO_SUPPORT;
    }
    uint8_t request[8 + 1024] = {};
    request[0] = ICMP_ECHO;
    const uint16_t sequence = s_Sequence.fetch_add(1);
    const uint16_t identifier = static_cast<uint16_t>(::getpid());
    request[6] = static_cast<uint8_t>(sequence >> 8);
    request[7] = static_cast<uint8_t>(sequence);
    std::memcpy(request + 8, payload, static_cast<size_t>(size));
    if (raw) {
        request[4] = static_cast<uint8_t>(identifier >> 8);
        request[5] = static_cast<uint8_t>(identifier);
        const uint16_t sum = Checksum(request, static_cast<size_t>(8 + size));
        request[2] = static_cast<uint8_t>(sum >> 8);
        request[3] = static_cast<uint8_t>(sum);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(target);
    // The kernel fills the identifier and the checksum of an ICMP datagram socket's requests.
    if (::sendto(fd, request, static_cast<size_t>(8 + size), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
        ::close(fd);
        return ICMP_TIMED_OUT;
    }
    const uint64_t deadline = NowMs() + waitMs;
    int32_t result = ICMP_TIMED_OUT;
    for (;;) {
        const uint64_t now = NowMs();
        if (now >= deadline) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(deadline - now));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        uint8_t packet[1500];
        const ssize_t received = ::recv(fd, packet, sizeof packet, 0);
        const uint8_t* reply = packet;
        ssize_t got = received;
        if (raw && received >= 20) {
            // A raw socket hands over the IP header too, and every ICMP message of the host.
            const ssize_t header = (packet[0] & 0x0F) * 4;
            reply = packet + header;
            got = received - header;
            if (got < 8 || reply[4] != request[4] || reply[5] != request[5] || reply[6] != request[6] ||
                reply[7] != request[7]) {
                continue;
            }
        }
        if (got < 8 || reply[0] != ICMP_ECHOREPLY) {
            continue;
        }
        if (got - 8 == size && std::memcmp(reply + 8, payload, static_cast<size_t>(size)) == 0) {
            result = size;
            break;
        }
    }
    ::close(fd);
    return result;
}

} // namespace plat
