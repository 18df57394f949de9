// sockets.cpp -- the BSD sockets behind plat::Socket.
#include "platform/sockets/sockets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

// Per thread, so each thread reads the outcome of its own last call through SocketLastError.
thread_local int t_lastError = 0;

// Must run right after the call it judges, before anything else can overwrite errno; success
// records 0.
bool Note(bool ok)
{
    t_lastError = ok ? 0 : errno;
    return ok;
}

sockaddr_in Endpoint(Ipv4 address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

bool SetInt(int fd, int level, int name, int value)
{
    return Note(setsockopt(fd, level, name, &value, sizeof value) == 0);
}

} // namespace

Ipv4 DefaultBindAddress()
{
    // An environment override; when it is missing or does not parse as a dotted address, the
    // any-address is used.
    const char* text = std::getenv("ULMAR2_BIND_ADDRESS");
    Ipv4 address = IPV4_ANY;
    if (text != nullptr && ParseIpv4(text, &address)) {
        return address;
    }
    return IPV4_ANY;
}

bool ParseIpv4(const char* text, Ipv4* out)
{
    in_addr a{};
    // Only a dotted four-part address parses; on failure *out is left untouched.
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) {
        return false;
    }
    *out = ntohl(a.s_addr);
    return true;
}

std::string FormatIpv4(Ipv4 address)
{
    in_addr a{};
    a.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ResolveIpv4(const char* host, Ipv4* out)
{
    // A literal address skips the resolver; for a name only the first IPv4 result is kept.
    if (ParseIpv4(host, out)) {
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (host == nullptr || getaddrinfo(host, nullptr, &hints, &list) != 0 || list == nullptr) {
        return false;
    }
    *out = ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(list);
    return true;
}

bool FirstInterfaceIpv4(Ipv4* out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    // Stops at the first up, non-loopback IPv4 interface in the order getifaddrs lists them;
    // entries without an address are skipped.
    for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || (i->ifa_flags & IFF_UP) == 0 ||
            (i->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        *out = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

int SocketLastError()
{
    return t_lastError;
}

Socket::Socket(SocketKind kind) : m_kind(kind)
{
    // Every socket is non-blocking, so Connect, Accept and Receive return at once and callers wait
    // with WaitReadable or WaitSockets.
    const int type = (kind == SocketKind::Datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    m_fd = socket(AF_INET, type, 0);
    Note(m_fd >= 0);
}

Socket::~Socket()
{
    Close();
}

// The source is left with -1 so its destructor closes nothing.
Socket::Socket(Socket&& other) noexcept : m_fd(other.m_fd), m_kind(other.m_kind)
{
    other.m_fd = -1;
}

Socket& Socket::operator=(Socket&& other) noexcept
{
    // Without this check a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_kind = other.m_kind;
        other.m_fd = -1;
    }
    return *this;
}

void Socket::Close()
{
    if (m_fd >= 0) {
        // Both directions are shut before the descriptor is released; setting -1 makes a second
        // Close do nothing.
        shutdown(m_fd, SHUT_RDWR);
        close(m_fd);
        m_fd = -1;
    }
}

bool Socket::SetReuseAddress(bool on)
{
    return SetInt(m_fd, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

bool Socket::SetBroadcast(bool on)
{
    return SetInt(m_fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

bool Socket::SetNoDelay(bool on)
{
    return SetInt(m_fd, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool Socket::SetBuffers(int32_t receiveBytes, int32_t sendBytes)
{
    // The send buffer is attempted only when the receive buffer was set, so a failure reports the
    // first error.
    return SetInt(m_fd, SOL_SOCKET, SO_RCVBUF, receiveBytes) && SetInt(m_fd, SOL_SOCKET, SO_SNDBUF, sendBytes);
}

bool Socket::Bind(Ipv4 address, uint16_t port)
{
    const sockaddr_in a = Endpoint(address, port);
    return Note(bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0);
}

bool Socket::Listen(int32_t backlog)
{
    return Note(listen(m_fd, backlog) == 0);
}

bool Socket::LocalName(Ipv4* address, uint16_t* port) const
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!Note(getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)) {
        return false;
    }
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return true;
}

bool Socket::PeerName(Ipv4* address, uint16_t* port) const
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (!Note(getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)) {
        return false;
    }
    *address = ntohl(a.sin_addr.s_addr);
    *port = ntohs(a.sin_port);
    return true;
}

// Answers 1 when connected at once, 0 while still connecting (poll for writability, then call
// ConnectDone), -1 on failure.
int32_t Socket::Connect(Ipv4 address, uint16_t port)
{
    const sockaddr_in a = Endpoint(address, port);
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) {
        t_lastError = 0;
        return 1;
    }
    t_lastError = errno;
    return (errno == EINPROGRESS || errno == EAGAIN) ? 0 : -1;
}

int32_t Socket::ConnectDone()
{
    // A connected stream has a peer; one still connecting has none and no pending error.
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears the pending error, so a failure is reported once.
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        t_lastError = errno;
        return -1;
    }
    if (error != 0) {
        t_lastError = error;
        return -1;
    }
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) {
        t_lastError = 0;
        return 1;
    }
    // ENOTCONN means the handshake has not finished: answered as 0 with EINPROGRESS recorded.
    t_lastError = errno == ENOTCONN ? EINPROGRESS : errno;
    return errno == ENOTCONN ? 0 : -1;
}

Socket Socket::Accept()
{
    Socket accepted;
    accepted.m_kind = SocketKind::Stream;
    // The result is always a non-blocking stream; with nothing pending its descriptor is negative
    // and the error is EAGAIN.
    accepted.m_fd = accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    Note(accepted.m_fd >= 0);
    return accepted;
}

int64_t Socket::Receive(void* buffer, int64_t size)
{
    // For a stream, 0 means the peer closed; -1 with EAGAIN means nothing is waiting yet.
    const ssize_t n = recv(m_fd, buffer, static_cast<size_t>(size), 0);
    Note(n >= 0);
    return n;
}

int64_t Socket::ReceiveFrom(void* buffer, int64_t size, Ipv4* from, uint16_t* fromPort)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    const ssize_t n = recvfrom(m_fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&a), &length);
    // from and fromPort are written only on success and must not be null.
    if (Note(n >= 0)) {
        *from = ntohl(a.sin_addr.s_addr);
        *fromPort = ntohs(a.sin_port);
    }
    return n;
}

int32_t Socket::WaitReadable(uint32_t timeoutMs)
{
    pollfd p{};
    p.fd = m_fd;
    p.events = POLLIN;
    // poll takes an int, so the timeout is capped: 0xFFFFFFFF becomes 2147483647 ms rather than
    // poll's infinite -1.
    const int n = poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
    if (!Note(n >= 0)) {
        return -1;
    }
    return n > 0 ? 1 : 0;
}

int32_t WaitSockets(SocketWait* waits, int32_t count, uint32_t timeoutMs)
{
    // At most 256 sockets are polled; which maps each poll slot back to its index in waits.
    constexpr int32_t MOST = 256;
    pollfd fds[MOST];
    int32_t which[MOST];
    nfds_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        waits[i].readable = false;
        waits[i].writable = false;
        // Null, invalid and overflow entries are skipped with both flags false, so they never
        // count as ready.
        if (waits[i].socket == nullptr || !waits[i].socket->Valid() || n == MOST) {
            continue;
        }
        fds[n].fd = waits[i].socket->m_fd;
        fds[n].events = static_cast<short>(POLLIN | (waits[i].wantWrite ? POLLOUT : 0));
        fds[n].revents = 0;
        which[n] = i;
        ++n;
    }
    const int got = poll(fds, n, static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF)));
    if (got < 0) {
        // An interrupted wait answers 0 like a timeout and records no error.
        Note(errno == EINTR);
        return errno == EINTR ? 0 : -1;
    }
    Note(true);
    int32_t ready = 0;
    for (nfds_t k = 0; k < n; ++k) {
        SocketWait& w = waits[which[k]];
        // Hang-up, error and invalid descriptor count as readable so the caller's next Receive
        // reports the condition.
        w.readable = (fds[k].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        w.writable = (fds[k].revents & POLLOUT) != 0;
        ready += (w.readable || w.writable) ? 1 : 0;
    }
    return ready;
}

int64_t Socket::Send(const void* bytes, int64_t size)
{
    // MSG_NOSIGNAL turns a write to a closed stream into an EPIPE error instead of a signal; fewer
    // bytes than asked may be sent.
    const ssize_t n = send(m_fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL);
    Note(n >= 0);
    return n;
}

int64_t Socket::SendTo(const void* bytes, int64_t size, Ipv4 to, uint16_t toPort)
{
    const sockaddr_in a = Endpoint(to, toPort);
    const ssize_t n = sendto(m_fd, bytes, static_cast<size_t>(size), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    Note(n >= 0);
    return n;
}

} // namespace plat
