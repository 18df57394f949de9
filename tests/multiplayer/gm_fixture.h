// gm_fixture.h -- a fresh working folder per test (the Game Manager writes its log, the flows read
// gspylite.cfg and integrated.cfg there), the Game Manager stopped at the end, and a UDP peer on
// a loopback address that plays client or Game Manager.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "multiplayer/gamemanager.h"
#include "multiplayer/netsettings.h"
#include "platform/kernel/kernel.h"
#include "platform/sockets/sockets.h"

class GmFolder : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/gm_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        home_ = here;
        ASSERT_EQ(chdir(folder_.c_str()), 0);
        GmClockUseStepped(1000000);
        GameManagerStop();   // a log left open by an earlier test
        ConnectLogClose();
    }
    void TearDown() override
    {
        GameManagerStop();
        GmClockUseHost();
        ConnectLogClose();
        GameManagerSetBindAddress(0);
        EXPECT_EQ(chdir(home_.c_str()), 0);
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name)
    {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    std::string folder_;
    std::string home_;
};

// A UDP socket on 127.0.0.N that sends and waits for datagrams.
struct UdpPeer {
    explicit UdpPeer(uint8_t last, uint16_t port = 0) : socket(plat::SocketKind::Datagram)
    {
        address = 0x7F000000u | last;
        EXPECT_TRUE(socket.Bind(address, port)) << "cannot bind " << plat::FormatIpv4(address) << ":" << port << ": "
                                                << std::strerror(plat::SocketLastError());
        plat::Ipv4 bound = 0;
        socket.LocalName(&bound, &this->port);
    }
    void Send(const std::string& text, plat::Ipv4 to, uint16_t toPort)
    {
        socket.SendTo(text.data(), static_cast<int64_t>(text.size()), to, toPort);
    }
    // The next datagram within the wait, "" when none came.
    std::string Receive(uint32_t waitMs = 3000, plat::Ipv4* from = nullptr, uint16_t* fromPort = nullptr)
    {
        if (socket.WaitReadable(waitMs) <= 0) {
            return "";
        }
        char buffer[2048];
        plat::Ipv4 f = 0;
        uint16_t p = 0;
        const int64_t n = socket.ReceiveFrom(buffer, sizeof buffer, &f, &p);
        if (from != nullptr) {
            *from = f;
        }
        if (fromPort != nullptr) {
            *fromPort = p;
        }
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    plat::Socket socket;
    plat::Ipv4 address = 0;
    uint16_t port = 0;
};
