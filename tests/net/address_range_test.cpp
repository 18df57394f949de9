// address_range_test.cpp -- the tests' per-process loopback range: two choosers alive at once
// never hold the same range, a range comes free when its holder ends, and this process's
// addresses lie in its own range.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/sockets/sockets.h"
#include "support/test_addresses.h"

TEST(TestAddressRange, ChoosersAliveAtOnceHoldDifferentRanges)
{
    const int32_t own = TestRange();
    ASSERT_GE(own, TEST_RANGE_FIRST);
    ASSERT_LE(own, TEST_RANGE_LAST);
    // Two more choosers that start where this process's started: each takes a range of its own.
    TestRangeClaim a = ClaimTestRange(own - 1);
    TestRangeClaim b = ClaimTestRange(own - 1);
    ASSERT_NE(a.range, 0) << a.error;
    ASSERT_NE(b.range, 0) << b.error;
    EXPECT_NE(a.range, own);
    EXPECT_NE(b.range, own);
    EXPECT_NE(a.range, b.range);

    // A chooser in another process, while these live, takes none of them either.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TestRangeClaim c = ClaimTestRange(own - 1);
        const int32_t range = c.range;
        const ssize_t written = ::write(pipeEnds[1], &range, sizeof range);
        ::_exit(written == sizeof range ? 0 : 1);
    }
    int32_t theirs = 0;
    EXPECT_EQ(::read(pipeEnds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_NE(theirs, 0);
    EXPECT_NE(theirs, own);
    EXPECT_NE(theirs, a.range);
    EXPECT_NE(theirs, b.range);

    // A released range is free again; the process's own stays held.
    const int32_t released = a.range;
    ReleaseTestRange(&a);
    TestRangeClaim again = ClaimTestRange(released - 1);
    EXPECT_EQ(again.range, released);
    ReleaseTestRange(&again);
    ReleaseTestRange(&b);
    TestRangeClaim mine = ClaimTestRange(own - 1);
    EXPECT_NE(mine.range, own);
    ReleaseTestRange(&mine);
}

TEST(TestAddressRange, AddressesLieInTheProcesssRange)
{
    const uint32_t range = static_cast<uint32_t>(TestRange());
    EXPECT_EQ(TestLoopback(12, 7), 0x7F000000u | range << 16 | 12u << 8 | 7u);
    EXPECT_EQ(TestLoopbackText(201, 2), "127." + std::to_string(range) + ".201.2");
    EXPECT_EQ(TestRangePrefix(), "127." + std::to_string(range) + ".");
    // An address of the range binds: the loopback answers for the whole of 127.0.0.0/8.
    plat::Socket socket(plat::SocketKind::Datagram);
    EXPECT_TRUE(socket.Bind(TestLoopback(250, 1), 0));
}
