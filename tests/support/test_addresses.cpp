// test_addresses.cpp -- the per-process loopback range of the tests and its marker socket.
#include "support/test_addresses.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

TestRangeClaim ClaimTestRange(int32_t start)
{
    TestRangeClaim claim;
    // The ranges are tried in turn, starting just after start and ending with start itself. The
    // double modulo keeps the result between the first and last range even when start lies below
    // TEST_RANGE_FIRST: with ranges 10 to 19 and start 19, the first try is 10.
    constexpr int32_t COUNT = TEST_RANGE_LAST - TEST_RANGE_FIRST + 1;
    int lastError = 0;
    for (int32_t i = 1; i <= COUNT; ++i) {
        const int32_t range = TEST_RANGE_FIRST + ((start - TEST_RANGE_FIRST + i) % COUNT + COUNT) % COUNT;
        // Not close-on-exec: a program a test starts holds the range as long as it runs.
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0) {
            lastError = errno;
            // If no socket can be made at all, trying another range will not help, so the loop
            // stops here.
            break;
        }
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(TEST_RANGE_MARKER_PORT);
        // The marker is 127.range.TEST_RANGE_MARKER_BYTE.254. Its bind succeeds only while no
        // other process holds it, so the open socket claims the range.
        at.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(range) << 16 |
                                   static_cast<uint32_t>(TEST_RANGE_MARKER_BYTE) << 8 | 254u);
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) {
            claim.fd = fd;
            claim.range = range;
            return claim;
        }
        lastError = errno;
        ::close(fd);
    }
    // The message carries the errno of the last failed attempt.
    claim.error = "no free test address range 127.{" + std::to_string(TEST_RANGE_FIRST) + ".." +
                  std::to_string(TEST_RANGE_LAST) + "}.0.0/16: marker port " + std::to_string(TEST_RANGE_MARKER_PORT) +
                  ": " + std::strerror(lastError);
    return claim;
}

void ReleaseTestRange(TestRangeClaim* claim)
{
    // A range of 0 means that nothing is claimed, which is what TestRange checks for.
    if (claim->fd >= 0) ::close(claim->fd);
    claim->fd = -1;
    claim->range = 0;
}

int32_t TestRange()
{
    static std::once_flag once;
    static TestRangeClaim claim;
    // call_once makes threads that call this together claim a range only once. Without a range no
    // test address exists, so the process aborts.
    std::call_once(once, [] {
        // Started from the process id, so that processes starting together seldom try the same
        // ranges first.
        claim = ClaimTestRange(TEST_RANGE_FIRST + static_cast<int32_t>(::getpid() % (TEST_RANGE_LAST - TEST_RANGE_FIRST + 1)));
        if (claim.range == 0) {
            std::fprintf(stderr, "%s\n", claim.error.c_str());
            std::abort();
        }
    });
    return claim.range;
}

plat::Ipv4 TestLoopback(int32_t third, int32_t fourth)
{
    // third and fourth are cut to one byte each, so 300 becomes 44.
    return 0x7F000000u | static_cast<uint32_t>(TestRange()) << 16 | static_cast<uint32_t>(third & 0xFF) << 8 |
           static_cast<uint32_t>(fourth & 0xFF);
}

std::string TestLoopbackText(int32_t third, int32_t fourth) { return plat::FormatIpv4(TestLoopback(third, fourth)); }

std::string TestRangePrefix() { return "127." + std::to_string(TestRange()) + "."; }
