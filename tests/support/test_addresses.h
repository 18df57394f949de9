// test_addresses.h -- the loopback addresses a test process binds: 127.B.x.y, where B is chosen
// once per process among the ranges no other live process on the machine holds, so that two test
// runs side by side (two work trees, two CI jobs) never bind the same address and port. Each test
// keeps its own number inside the range (x and y), as it had on fixed addresses.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sockets/sockets.h"

// The lowest and highest second byte a range may take; 127.0.x.y is left to the host and the
// programs' defaults.
inline constexpr int32_t TEST_RANGE_FIRST = 128;
inline constexpr int32_t TEST_RANGE_LAST = 254;
// The third byte of the range's marker address (127.B.255.254); no test uses it.
inline constexpr int32_t TEST_RANGE_MARKER_BYTE = 255;
inline constexpr uint16_t TEST_RANGE_MARKER_PORT = 65431;

// A range held by a marker socket bound on 127.B.255.254: while it is open (in this process or a
// child that inherited it) no other chooser takes B.
struct TestRangeClaim {
    int fd = -1;
    int32_t range = 0;   // B, 0 when none could be claimed
    std::string error;   // why not, when none could be claimed
};

// Claims a free range, trying from the one after `start` (wrapping): the first whose marker
// binds. Close with ReleaseTestRange.
TestRangeClaim ClaimTestRange(int32_t start);
void ReleaseTestRange(TestRangeClaim* claim);

// This process's range, claimed on first use and held until the process (and every child started
// since) has ended. A process that cannot claim one stops with the reason.
int32_t TestRange();
// 127.B.third.fourth in this process's range.
plat::Ipv4 TestLoopback(int32_t third, int32_t fourth);
// The same as text ("127.B.third.fourth"), and the range's prefix for the third and fourth
// bytes a test appends ("127.B.").
std::string TestLoopbackText(int32_t third, int32_t fourth);
std::string TestRangePrefix();
