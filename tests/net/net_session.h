// net_session.h -- an engine instance made with rt_CreateEngine against the pumped server, with
// its own settings folder and mirror; every wait of the engine steps the clock 1 ms and pumps
// the server once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datagen/launcher_files.h"
#include "net/fake_server.h"
#include "net/net_harness.h"

struct Session {
    Session(int32_t suite, int32_t test, std::vector<datagen::IniEntry> settings = {}, int32_t clients = 16,
            int32_t servers = 32)
        : folder("s" + std::to_string(suite) + "-" + std::to_string(test)), address(TestAddress(suite, test)),
          server(address), clientObjects(clients), serverObjects(servers)
    {
        h.UseFolder(folder.path, std::to_string(suite) + "-" + std::to_string(test));
        folder.Write("ulmar2.ini", datagen::BuildIniFile(settings));
        h.engine->bindAddress = address;
        // The update link's port search runs over ports that were free on the test's address.
        h.engine->udpPortBase = HoldFreeUdpPorts(address, RT_UDP_PORTS).first;
        h.idleStepMs = 1;
        h.onIdle = [this] { server.Pump(); };
        server.answerMachineType = true;
        server.answerPings = true;
        text = plat::FormatIpv4(address);
    }
    int32_t Create() { return rt_CreateEngine(h.engine, clientObjects, serverObjects); }
    int32_t Connect() { return rt_Connect(h.engine, text.c_str(), server.Port() - 1, 7); }
    // Created and connected, with the traffic so far forgotten.
    bool Up()
    {
        const bool up = Create() == 1 && Connect() == 1;
        server.Pump();
        server.received.clear();
        server.Pump();
        h.sent.clear();
        h.sentLinks.clear();
        return up;
    }
    RtEngine* e() { return h.engine; }
    // A DATA or REAL object of this client, active.
    int32_t Object(uint8_t objectClass, int32_t transport = 2)
    {
        int32_t id = 0;
        EXPECT_EQ(rt_ObjectCreate(e(), &id, objectClass, 3, nullptr), 1);
        EXPECT_EQ(rt_ObjectSetTransport(e(), id, transport), 1);
        return id;
    }
    // Messages of the type the engine handed to its links since the last Up().
    int32_t Sent(uint8_t type) const
    {
        int32_t count = 0;
        for (const std::vector<uint8_t>& m : h.sent) {
            count += m.size() > 3 && m[3] == type ? 1 : 0;
        }
        return count;
    }

    TestFolder folder;
    plat::Ipv4 address;
    FakeServer server;
    NetHarness h;
    int32_t clientObjects;
    int32_t serverObjects;
    std::string text;
};

// A NAME RESULT for the object.
inline std::vector<uint8_t> NameResult(uint32_t id, uint8_t status)
{
    return ServerMessage(RT_MSG_NAME_RESULT, {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0, status,
                                              0, 0, 0, 0, 0});
}
