// icmp_test.cpp -- echo requests: a loopback echo is answered only through a real ICMP socket;
// a process the host allows none gets "no support", never an echo that did not come back.
#include <gtest/gtest.h>

#include <cstdint>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sockets/icmp.h"

namespace {

bool CanOpenIcmpSocket()
{
    for (const int kind : {SOCK_DGRAM, SOCK_RAW}) {
        const int fd = ::socket(AF_INET, kind | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

// What IcmpEcho answers to a loopback echo, checked against the sockets this process may open:
// 0 when it held, else a code naming the fault.
int CheckLoopbackEcho()
{
    const uint8_t payload[32] = {1, 2, 3, 4, 5};
    const int32_t echoed = plat::IcmpEcho(plat::IPV4_LOOPBACK, payload, 32, 2000);
    if (CanOpenIcmpSocket()) {
        return echoed == 32 ? 0 : 1;
    }
    return echoed == plat::ICMP_NO_SUPPORT ? 0 : 2;
}

} // namespace

TEST(Icmp, LoopbackEchoIsAnsweredOnlyThroughASocket)
{
    EXPECT_EQ(CheckLoopbackEcho(), 0);
}

// A child without the privileges for a raw socket (root gives them up, as a player's account
// never has them): with the host's ping group closed to it, the echo fails as "no support".
TEST(Icmp, WithoutAnIcmpSocketNoEchoIsReported)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        ::_exit(CheckLoopbackEcho());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no echo through a socket, 2: an echo reported without a socket";
}

TEST(Icmp, DisabledSupportAnswersNoSupport)
{
    const uint8_t payload[8] = {};
    plat::IcmpDisable(true);
    EXPECT_EQ(plat::IcmpEcho(plat::IPV4_LOOPBACK, payload, 8, 100), plat::ICMP_NO_SUPPORT);
    plat::IcmpDisable(false);
}
