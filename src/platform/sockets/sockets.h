// sockets.h -- TCP and UDP over the host's BSD sockets: owned stream and datagram sockets, the
// options, binds, connects, reads and writes the network engine asks for, and address texts.
// Every call leaves the host's error number in SocketLastError(); nothing here blocks but
// WaitReadable.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// An IPv4 address in host byte order.
using Ipv4 = uint32_t;
inline constexpr Ipv4 IPV4_ANY = 0;
inline constexpr Ipv4 IPV4_LOOPBACK = 0x7F000001u;

// The address sockets bind to when their owner names none: ULMAR2_BIND_ADDRESS when it holds a
// dotted address, else all interfaces.
Ipv4 DefaultBindAddress();

bool ParseIpv4(const char* text, Ipv4* out);       // dotted form only
std::string FormatIpv4(Ipv4 address);
bool ResolveIpv4(const char* host, Ipv4* out);     // dotted form or a name
// The first IPv4 address of an interface that is up and not loopback.
bool FirstInterfaceIpv4(Ipv4* out);

// The host's error number of the last failed call on this thread (0 after a success).
int SocketLastError();

enum class SocketKind { Stream, Datagram };

struct SocketWait;

// An owned socket; closed when destroyed. Created non-blocking, never raising SIGPIPE.
class Socket {
public:
    Socket() = default;
    explicit Socket(SocketKind kind);
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool Valid() const { return m_fd >= 0; }
    SocketKind Kind() const { return m_kind; }
    void Close();   // shuts both directions down first

    bool SetReuseAddress(bool on);
    bool SetBroadcast(bool on);
    bool SetNoDelay(bool on);
    bool SetBuffers(int32_t receiveBytes, int32_t sendBytes);
    bool Bind(Ipv4 address, uint16_t port);
    bool Listen(int32_t backlog);
    bool LocalName(Ipv4* address, uint16_t* port) const;
    bool PeerName(Ipv4* address, uint16_t* port) const;   // the far end of a connected stream

    // 1 connected, 0 under way (see ConnectDone), -1 refused or failed.
    int32_t Connect(Ipv4 address, uint16_t port);
    // Without waiting: 1 connected, 0 still under way, -1 failed (error number kept).
    int32_t ConnectDone();
    // A connection waiting on a listener, or an invalid socket when none is waiting.
    Socket Accept();

    // Bytes moved, 0 for a stream the peer closed, -1 on an error (would-block included).
    int64_t Receive(void* buffer, int64_t size);
    int64_t ReceiveFrom(void* buffer, int64_t size, Ipv4* from, uint16_t* fromPort);
    int64_t Send(const void* bytes, int64_t size);
    int64_t SendTo(const void* bytes, int64_t size, Ipv4 to, uint16_t toPort);
    // Waits at most timeoutMs for something to read: 1 readable, 0 timed out, -1 failed.
    int32_t WaitReadable(uint32_t timeoutMs);

private:
    friend int32_t WaitSockets(SocketWait* waits, int32_t count, uint32_t timeoutMs);

    int m_fd = -1;
    SocketKind m_kind = SocketKind::Stream;
};

// One socket of a wait: readable is always watched, writable when asked. The ready words tell
// what the wait found.
struct SocketWait {
    const Socket* socket = nullptr;   // null or invalid: skipped
    bool wantWrite = false;
    bool readable = false;            // data, a connection, the far end closing or an error
    bool writable = false;
};

// Sleeps until one of the sockets is ready or timeoutMs has passed (a signal ends it early):
// the number of sockets ready, 0 when none is, -1 on a failure.
int32_t WaitSockets(SocketWait* waits, int32_t count, uint32_t timeoutMs);

} // namespace plat
