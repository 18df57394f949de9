// server_idle_test.cpp -- ulmar2-server with nobody connected sleeps: over two seconds of idling
// it spends almost no processor time. The figure is processor time the kernel charged to the
// server's threads, so a busy machine delays the server without making it look busier.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/fake_server.h"
#include "net/net_harness.h"
#include "platform/kernel/kernel.h"
#include "support/child_process.h"
#include "support/test_addresses.h"

namespace {

// Nanoseconds of processor time charged to every thread of the process (-1 when unreadable).
int64_t ProcessCpuNs(pid_t pid)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    int64_t total = 0;
    bool any = false;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "schedstat");
        int64_t ns = 0;
        if (in >> ns) {
            total += ns;
            any = true;
        }
    }
    return any ? total : -1;
}

} // namespace

TEST(ServerIdle, AnIdleServerSleepsInsteadOfPolling)
{
    TestFolder folder("srvidle");
    // A loopback address of this test's own, on ports that were free there.
    const plat::Ipv4 address = TestLoopback(202, 1);
    const int32_t port = HoldFreeUdpPorts(address, 2).first;
    ASSERT_NE(port, 0);
    const pid_t server = StartChild(std::string(SERVER_PROGRAM) + " --bind " + plat::FormatIpv4(address) + " --port " +
                                        std::to_string(port) + " --log server.log",
                                    "server.txt", folder.path);
    ASSERT_GT(server, 0);
    bool listening = false;
    for (int32_t waited = 0; waited < 30000 && !listening; waited += 50) {
        listening = folder.Read("server.log").find("game server on") != std::string::npos;
        if (!listening) plat::Sleep(50);
    }
    ASSERT_TRUE(listening) << folder.Read("server.txt");
    // Past its start-up, which goes on a while after it listens on a slow machine (more so under a
    // sanitizer): until a fifth of a second passes with under a millisecond of its processor time,
    // for at most five seconds. A server that polls never gets there, and is measured all the same.
    for (int32_t waited = 0; waited < 5000; waited += 200) {
        const int64_t from = ProcessCpuNs(server);
        plat::Sleep(200);
        if (ProcessCpuNs(server) - from < 1'000'000) break;
    }

    const int64_t before = ProcessCpuNs(server);
    plat::Sleep(2000);
    const int64_t after = ProcessCpuNs(server);
    kill(server, SIGTERM);
    EXPECT_EQ(FinishChild(server, 20000), 0);

    ASSERT_GE(before, 0) << "no processor times for the server";
    ASSERT_GE(after, before);
    EXPECT_LT(after - before, 20'000'000) << "an idle server should sleep in its wait, not poll";
}
