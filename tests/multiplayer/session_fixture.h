// session_fixture.h -- two (or more) sessions of this program in one process, each with its own
// session record, players and engine, against the game server on <100 + test>.1 of the process's
// loopback range (support/test_addresses.h), all on one stepped clock: every wait of an engine
// steps the clock 1 ms and runs the server. Each test has a number of its own, so that no two
// tests of a process share the server's address.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "gameserver/gameserver.h"
#include "base/framestate.h"
#include "gm_fixture.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "net/net.h"
#include "net_pool.h"
#include "player/player.h"
#include "support/test_addresses.h"

struct SessionClock {
    uint32_t ms = 500000;
    uint32_t local = 9000;
};

struct SessionSide {
    std::string name;
    std::unique_ptr<NetSessionState> state = std::make_unique<NetSessionState>();
    std::vector<PlayerRecord> records = std::vector<PlayerRecord>(8);
    PlayersManager players{};
    RtEngine* engine = nullptr;
    // The session words of this side while another side runs.
    int32_t open = 1, step = 1, joining = 1, broken = 0, hosting = 0;
    bool ticking = true;              // false: the side's update does not run (it falls silent)
    NetLevelState rules{};            // the side's own rules state, with separateRules
    std::vector<std::string> lines;   // the message lines printed while this side ran
};

// The third address bytes of the session tests' servers start here (test n on 100 + n).
inline constexpr int32_t SESSION_RANGE_BYTE = 100;

class SessionPair : public GmFolder {
protected:
    static uint32_t ClockMs(void* c) { return static_cast<SessionClock*>(c)->ms; }
    static uint32_t LocalMs(void* c) { return static_cast<SessionClock*>(c)->local; }
    static void Wall(void*, RtWallClock* out) { *out = RtWallClock{}; }
    static void Idle(void* c)
    {
        auto* self = static_cast<SessionPair*>(c);
        self->Step(1);
        if (self->server_ != nullptr) {
            GameServerRun(self->server_);
        }
    }
    RtTimeSource Time()
    {
        RtTimeSource t;
        t.clockMs = ClockMs;
        t.localMs = LocalMs;
        t.wallClock = Wall;
        t.context = &clock_;
        return t;
    }

    void StartServer(int32_t test, const GameServerImpairment& impairment = {})
    {
        GameServerSetup setup;
        setup.impairment = impairment;
        StartServer(test, setup);
    }

    // A server of the setup's limits and worlds; its address, port and clock are the test's.
    void StartServer(int32_t test, GameServerSetup setup)
    {
        // The server on <100 + test>.1 of the process's range, the sides on the addresses after it.
        serverAddress_ = TestLoopback(SESSION_RANGE_BYTE + test, 1);
        setup.address = serverAddress_;
        setup.port = 12800;
        setup.time = Time();
        std::string error;
        server_ = GameServerCreate(setup, &error);
        if (server_ == nullptr) {
            // A test must not go on with no server (it would crash its whole shard): it fails
            // with the reason ("cannot bind <address>:<port>: <error>"), and the shard goes on
            // with the next test. GoogleTest fails the test that throws and carries on.
            throw std::runtime_error("the game server of test " + std::to_string(test) + " cannot start: " + error);
        }
        g_NetGame.hasServerAddress = true;
        g_NetGame.serverAddress = plat::FormatIpv4(serverAddress_);
        g_NetGame.hasAltAddress = false;
        g_NetGame.altAddress.clear();
        g_NetGame.serverPort = 12800;
        g_NetGame.worldId = 140;
        g_NetGame.internet = 0;
        g_NetGame.fromConfigFile = 1;
        g_NetGame.levelCount = 0;
        g_NetGame.hostName = "Host";
    }

    SessionSide& AddSide(const std::string& name)
    {
        auto side = std::make_unique<SessionSide>();
        side->name = name;
        PlayersInitLists(&side->players);
        side->players.players = side->records.data();
        side->players.count = static_cast<int32_t>(side->records.size());
        for (PlayerRecord& r : side->records) {
            ListPushTail(&side->players.inactive, &r);
        }
        PlayerRecord* local = &side->records[0];
        ListRemove(&side->players.inactive, local);
        ListPushTail(&side->players.active, local);
        local->health = 100 * 256;
        side->players.ready = 1;
        side->state->players = &side->players;
        RtInstanceSetup setup;
        setup.clientObjects = 5;
        setup.serverObjects = 160;
        setup.time = Time();
        setup.idle = Idle;
        setup.idleContext = this;
        setup.bindAddress = serverAddress_ + 1 + static_cast<uint32_t>(sides_.size());
        const std::string ini = folder_ + "/none.ini";
        side->engine = rt_NewInstance(setup);
        side->engine->diag.profilePath = ini;
        side->engine->diag.shmConfigPath = folder_ + "/none.txt";
        side->engine->diag.mirrorName = "ulmar2-session-" + std::to_string(::getpid()) + "-" + name;
        sides_.push_back(std::move(side));
        return *sides_.back();
    }

    // Makes the side the running session: its record, engine, name and words.
    void Use(SessionSide& side)
    {
        if (separateRules && current_ != nullptr) {
            current_->rules = g_NetLevel;
        }
        if (separateRules) {
            g_NetLevel = side.rules;
        }
        if (current_ != nullptr) {
            current_->open = g_NetSessionOpen;
            current_->step = g_NetConnectStep;
            current_->joining = g_NetJoining;
            current_->broken = g_NetConnectionBroken;
            current_->hosting = g_NetHosting;
        }
        current_ = &side;
        g_Net = side.state.get();
        NetUseEngine(side.engine);
        std::snprintf(g_NetPlayerName, sizeof g_NetPlayerName, "%s", side.name.c_str());
        g_NetSessionOpen = side.open;
        g_NetConnectStep = side.step;
        g_NetJoining = side.joining;
        g_NetConnectionBroken = side.broken;
        g_NetHosting = side.hosting;
    }

    // Runs the side's connection sequence to its end: 1 when it opened.
    int32_t Connect(SessionSide& side, int32_t frames = 400)
    {
        Use(side);
        int32_t result = 0;
        for (int32_t i = 0; i < frames && g_NetConnectStep != 0; ++i) {
            const int32_t before = MessageLogCount();
            const bool ok = NetConnectStep() != 0;
            for (int32_t k = MessageLogCount() < before ? 0 : before; k < MessageLogCount(); ++k) {
                side.lines.emplace_back(MessageLogLine(k));
            }
            if (!ok) {
                result = -1;
                break;
            }
            Step(26);
            GameServerRun(server_);
        }
        return result == 0 && g_NetConnectStep == 0 ? 1 : 0;
    }

    // Starts the server for `test`, adds the sides Anna and Bert and connects both, then runs
    // `frames` frames (120: long enough for each to find the other). False when a side did not
    // open; Side("Anna") and Side("Bert") are the two sides.
    bool ConnectAnnaAndBert(int32_t test, int32_t frames = 120)
    {
        StartServer(test);
        if (HasFatalFailure()) {
            return false;
        }
        SessionSide& anna = AddSide("Anna");
        SessionSide& bert = AddSide("Bert");
        for (SessionSide* side : {&anna, &bert}) {
            const int32_t opened = Connect(*side);
            EXPECT_EQ(opened, 1) << side->name;
            if (opened != 1) {
                return false;
            }
        }
        if (frames > 0) {
            Frame(frames);
        }
        return true;
    }

    // The side added under `name`.
    SessionSide& Side(const std::string& name)
    {
        for (auto& side : sides_) {
            if (side->name == name) {
                return *side;
            }
        }
        ADD_FAILURE() << "no side " << name;
        return *sides_.front();
    }

    // One frame of 26 ms: the server, then each side's update and its script.
    void Frame(int32_t count = 1)
    {
        g_FrameTicks = 26.0f * 15.0f / 1000.0f;
        for (int32_t k = 0; k < count; ++k) {
            Step(26);
            GameServerRun(server_);
            for (auto& side : sides_) {
                if (!side->ticking) {
                    continue;
                }
                Use(*side);
                const int32_t before = MessageLogCount();
                NetFrameUpdate();
                for (int32_t i = before; i < MessageLogCount(); ++i) {
                    side->lines.emplace_back(MessageLogLine(i));
                }
                if (script) {
                    script(*side);
                }
            }
        }
    }

    void Step(int32_t ms)
    {
        clock_.ms += static_cast<uint32_t>(ms);
        clock_.local += static_cast<uint32_t>(ms);
    }

    void SetUp() override
    {
        ProgramSession();
        GmFolder::SetUp();
        char here[4096];
        folder_ = getcwd(here, sizeof here) != nullptr ? here : ".";
        MessageLogReset(112, 60.0f);
    }

    void TearDown() override
    {
        for (auto& side : sides_) {
            Use(*side);
            NetClose();
            rt_DeleteInstance(side->engine);
        }
        current_ = nullptr;
        if (separateRules) {
            g_NetLevel = NetLevelState{};
        }
        g_Net = ProgramSession();
        NetUseEngine(nullptr);
        net_pool::ResetSession();
        if (server_ != nullptr) {
            GameServerDestroy(server_);
        }
        GmFolder::TearDown();
    }

    static NetSessionState* ProgramSession()
    {
        static NetSessionState* const first = g_Net;
        return first;
    }

    static bool Has(const SessionSide& side, const std::string& fragment)
    {
        for (const std::string& l : side.lines) {
            if (l.find(fragment) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    SessionClock clock_;
    GameServer* server_ = nullptr;
    plat::Ipv4 serverAddress_ = 0;
    std::vector<std::unique_ptr<SessionSide>> sides_;
    SessionSide* current_ = nullptr;
    std::string folder_;
    std::function<void(SessionSide&)> script;
    // Each side keeps its own rules state (its level clock, info repeats) as a program of its own
    // does; off, the sides share the process's one.
    bool separateRules = false;
};
